#pragma once
// The control panel: its data exchange, message map and handlers. It works
// on a dialog model; the window that shows the model is not its concern.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "archive/archive.h"
#include "grab/captured_frame.h"
#include "grab/cycle_state.h"
#include "grab/publish_hours.h"
#include "grab/scheduler.h"
#include "grab/change_watch.h"
#include "imagefile/changes_jpeg.h"
#include "grab/screen_watch.h"
#include "imagefile/image_writer.h"
#include "platform/autostart.h"
#include "pixels/bitmap.h"
#include "process/clock.h"
#include "dialog/data_exchange.h"
#include "dialog/dialog_model.h"
#include "platform/file_chooser.h"
#include "platform/lock_watch.h"
#include "platform/desktop/status_board.h"
#include "platform/message_box.h"
#include "platform/notifier.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/secret_store.h"
#include "platform/window_host.h"
#include "publish/pinger.h"
#include "publish/address_names.h"
#include "publish/probe.h"
#include "publish/upload_result.h"
#include "publish/upload_settings.h"
#include "res/dialog_template.h"
#include "settings/grab_settings.h"
#include "settings/privacy_settings.h"
#include "settings/schedule_settings.h"
#include "settings/settings_store.h"
#include "settings/watch_settings.h"
#include "webpage/status_file.h"

namespace publish {
class FleetKeeper;
class UploadWorker;
}

namespace app {

constexpr unsigned kGrabTimerId = 1;
constexpr unsigned kGrabTimerPeriodMs = 1000;
// While a capture is prepared off the interface thread, its step is looked
// at this often, so that the picture is written as soon as it is ready.
constexpr unsigned kCaptureWaitTimerId = 2;
constexpr unsigned kCaptureWaitPeriodMs = 50;
// How often a screen that gives nothing is asked for anew while keeping on.
constexpr int64_t kSessionRetrySeconds = 60;

// The services the control panel calls, each a real backend or a fake.
struct Services {
    platform::DialogModel& dialog;
    platform::MessageBoxes& boxes;
    platform::Timer& timer;
    platform::Clock& clock;
    platform::Screen& screen;
    platform::FileChooser& chooser;
    platform::Registry& registry;
    platform::WindowHost& window;
    // Optional: without them no notifications, and "Start at login" stays off.
    platform::Notifier* notifier = nullptr;
    platform::Autostart* autostart = nullptr;
    // Publishes each written image and page elsewhere; none: no uploads.
    publish::UploadWorker* uploads = nullptr;
    // Keeps the page of all PCs when the settings ask for one; none: never.
    publish::FleetKeeper* fleet = nullptr;
    // The upload dialog's: where typed passwords go (none: no keyring), and its Test.
    platform::SecretStore* keyring = nullptr;
    std::function<publish::ProbeOutcome(const publish::UploadSettings&, const std::string& password,
                                        const std::atomic<bool>& abandon)>
        probe = nullptr;
    // The desktop's lockers; none: only the display's own screen saver counts.
    platform::LockWatch* locks = nullptr;
    // Opens an address in the desktop's browser; none: "Open page" does nothing.
    std::function<bool(const std::string& address)> openInBrowser = nullptr;
    // Pings the uptime monitor after each cycle; none: no pings.
    publish::Pinger* pinger = nullptr;
    // The monitoring dialog's Test: one ping, off the interface thread.
    std::function<publish::PingResult(const std::string& address, const std::atomic<bool>& abandon)> pingTest =
        nullptr;
};

// The program-wide values kept beside the dialog: one instance per run.
struct ProgramValues {
    settings::GrabSettings settings;
    grab::GrabCycleState cycle;
    settings::StoreState store;
    platform::Palette palette{};
    std::string portalToken;  // the desktop's screen-cast grant, empty for none
    publish::UploadSettings upload;
    bool uploadStored = false;  // the settings file has upload values
    settings::PrivacySettings privacy;
    bool privacyStored = false;  // the settings file has privacy values
    std::string screenArea;      // "Screen area": "" the whole screen
    bool screenAreaChosen = false;  // in the settings file, or chosen since: written at Close
    int32_t changesOnly = 0;      // "Encode changes only"
    bool changesOnlyStored = false;  // the settings file has that value
    settings::ScheduleSettings schedule;  // publishing hours and the archive
    bool scheduleStored = false;  // the settings file has schedule values
    bool pauseRequested = false;  // --pause until --resume
    // Not empty while cycles publish the paused frame: its words.
    std::string pausedWords;
    int lastFrameWidth = 0;  // of the last frame written, for a paused one
    int lastFrameHeight = 0;
    webpage::PublishStatus publish;  // what the status file says, with the live page
    settings::WatchSettings watch;
    bool watchStored = false;  // the settings file has watching values
    grab::ScreenWatch screen;  // what the published pictures show
};

// What a captured frame tells the changes-only encoder.
imagefile::FrameChanges ChangesOf(const grab::FrameDamage& damage);

// Fills a dialog model with the controls of the control panel's template.
void BuildGrabDialogModel(platform::DialogModel& model);
// ... or of any template.
void BuildDialogModel(const res::DialogTemplate& t, platform::DialogModel& model);

class CGrabDlg : private grab::CycleHost, private imagefile::ImageWriteHost {
public:
    // Sets the construction values and opens the settings store. `homeDir`
    // ends with "/".
    CGrabDlg(const Services& services, ProgramValues& values, const std::string& homeDir);

    // Window lifecycle.
    bool OnInitDialog();
    void OnCommand(int id, platform::Notification notification);  // the message map
    void OnSysCommand(unsigned commandId);
    void OnOK();
    void OnCancel();
    // SIGTERM, SIGHUP or the X display gone: the settings stored as Close
    // stores them (no box is shown), grabbing stopped and the status file
    // saying so. No call reaches the screen or a window. The caller ends
    // the program after it.
    void OnSessionEnd(const std::string& why);
    bool UpdateData(bool saveAndValidate);
    void DoDataExchange(platform::DataExchange& dx);

    // Grab scheduler.
    void OnStartStop();
    void OnTimer(unsigned timerId);
    void OnCaptureWait();

    // Update-rate rules.
    void ValidateUpdateRate();
    void OnKillfocusRate();
    void OnSelchangeRateUnit();

    // Control states and field handlers.
    void UpdateControlStates();
    void OnAddText();
    void OnAddDatestamp();
    void OnSelchangeFormat();
    void OnSelchangeImageSize();
    void OnKillfocusTitle();
    void OnKillfocusCaption();
    void OnBrowse();
    void OnUpload();
    void OnPrivacy();
    void OnMonitoring();
    void OnSchedule();
    void OnSelchangePageStyle();
    void OnOpenPage();
    void OnGrabMode();
    void OnSelchangeScreenArea();
    // A new screen area: kept, and used from the next Start on.
    void SetScreenArea(const std::string& value);
    void OnChangesOnly();

    // The status file beside the image (webpage/status_file.h), written
    // with the live page only. Sets the state (its `since` moves only when
    // it changes) and rewrites the file at once. Start, Stop, Close and the
    // image and page writes set grabbing, stopped and failing; each image
    // written sets paused or grabbing by whether its frame was a paused one.
    void SetPublishState(webpage::PublishState state);

    // Unattended operation.
    void OnKeepGoing();
    void OnStartAtLogin();
    // The status line, the log and the notifications, for every subsystem.
    platform::StatusReport& status() { return status_; }
    const std::string& statusText() const { return status_.text(); }

    // The work of one cycle.
    int CaptureFrame(grab::CapturedFrame& frame) override;
    int WriteImageFile(const std::string& imagePath, const grab::CapturedFrame& frame) override;
    int WriteWebPage(const std::string& pagePath) override;

    // Settings store.
    void OpenSettingsKey();
    int32_t LoadSettings();
    void SaveSettings();
    void SetFactoryDefaults();
    // New upload settings: kept, and used from the next file on.
    void SetUploadSettings(const publish::UploadSettings& upload);
    // New privacy settings: kept, and used from the next cycle on.
    void SetPrivacySettings(const settings::PrivacySettings& privacy);
    // New hours and archive values: kept, and used from the next Start on.
    void SetScheduleSettings(const settings::ScheduleSettings& schedule);
    // --pause and --resume: the paused frame from the next cycle on, or the screen.
    void RequestPause(bool pause);
    // New watching settings: kept, and used from the next cycle on.
    void SetWatchSettings(const settings::WatchSettings& watch);

    ProgramValues& values() { return values_; }
    settings::GrabSettings& settings() { return values_.settings; }
    grab::GrabCycleState& cycle() { return values_.cycle; }

private:
    // "Open page" and the status line name the folder the page is written into.
    void ShowPageFolder();
    std::string homeDir_;

    // CycleHost and ImageWriteHost.
    void ShowMessage(const std::string& text) override;
    std::string PagePath() override;
    std::string ImagePath() override;
    bool RetryFailedPage() override { return values_.settings.keepGoing != 0; }
    void StopGrabbing() override;
    int JpegQuality() override;
    void WriteFailed(const std::string& imagePath, const std::string& cause) override;

    void StoreAndCloseSettings(platform::MessageBoxes& boxes);
    void FillList(int id, const char* const* items, int count, int selection);
    int SelectedUnit() const;
    void DeriveInterval();
    void HandleGrabEvents();
    void ScreenSilent(const std::string& text);
    platform::GrabRequest GrabRequestNow();
    void HandToUploads(bool page, const std::string& path);
    void TakeUploadResults();
    std::string PausedWordsNow();
    // "Pause while locked" is on and the lockers have not all answered yet.
    bool LockStateUnknown() const;
    // Some locker, or the display's screen saver, can tell of a lock here.
    bool LocksHeard();
    void NotePaused(const std::string& words);
    std::string GuardNote();
    void FillScreenAreaList();
    void UpdateScreenAreaState();
    bool ScreenAreaAcceptable();
    grab::ScreenArea ScreenAreaNow();
    void NoteScreenArea(const grab::CapturedFrame& frame);
    // Publishing hours and the archive (app/grab_dlg_schedule.cpp).
    bool StartSchedule();
    std::string HoursWordsNow();
    bool SkipCycleOutsideHours(const std::string& pausedWords);
    std::string ArchiveLink();
    void ArchiveImage(const std::string& imagePath, const grab::CapturedFrame& frame);
    void RetainArchive();
    void ArchiveFailed(const std::string& failure);
    // The archive's copy at the upload destination.
    bool RemoteArchiveOn();
    void HandToRemoteArchive(const std::vector<std::string>& relatives);
    void WriteStatusFile();
    void ImagePublished(const std::string& imagePath, const grab::CapturedFrame& frame, uint64_t bytes);
    // The small copy beside the image that the page of all PCs shows.
    void WriteSmallPicture(const std::string& imagePath, const grab::CapturedFrame& frame);
    // The page's path and folder with "%h" and "%u" filled in for this PC.
    std::string UsedPagePath() const;
    std::string UsedFolder() const;

    // Watching (app/grab_dlg_watch.cpp).
    grab::WatchRules WatchRulesNow() const;
    grab::LookRequest LookRequestNow() const;
    // What the frame of an image just written showed: told when it changed.
    void WatchFrame(const grab::CapturedFrame& frame);
    // After the image's status: the ping, unless it waits for the upload.
    void WatchImageWritten();
    // A cycle that published nothing: counted, and pinged as a failure.
    void WatchCycleFailed(const std::string& reason);
    void WatchUploadResult(const publish::UploadResult& result);
    void TakePingResults();
    void PingNow();
    void Ping(bool failure, const std::string& reason);
    std::string WarningWords() const;
    bool PublishingOk() const;
    void FillWatchFields(webpage::PublishStatus& p);
    void WriteMetricsFile();
    void NoteRefusedWatchValues();

    Services services_;
    ProgramValues& values_;
    platform::DialogModel& dialog_;
    platform::desktop::StatusBoard status_;
    bool writeFailed_ = false;   // the current image write has told its cause
    bool lockWasUnknown_ = false;  // the lockers had not all answered at the last tick
    int64_t captureStartMs_ = 0;  // steady clock, for the cycle's duration
    bool captureWaiting_ = false;  // the last capture answered kCapturePending
    bool statusFileFailed_ = false;  // the last status file write failed (logged once)
    bool statusFileStarted_ = false;  // written once this run: only grabbing starts it
    int64_t sessionBegun_ = 0;    // when the screen's session was last asked for
    int64_t retryAt_ = 0;         // a new session for a screen that gave nothing; 0 none
    std::vector<std::string> areaItems_;  // the "Screen:" list's values, by item
    std::string areaClippedTold_;          // told once while it stays so
    std::string areaPausedTold_;
    // Watching.
    int64_t lastCycleMs_ = 0;       // capture and write of the last image
    uint64_t imageFailures_ = 0;    // since the start, for the metrics
    uint64_t uploadFailures_ = 0;
    bool uploadsFailing_ = false;   // the newest image or page upload failed
    bool pingAfterUpload_ = false;  // the image's ping waits for its upload
    bool screenWarned_ = false;     // a warning was told; its end will be
    bool metricsFailed_ = false;    // the last metrics write failed (logged once)
    bool pingUsable_ = false;       // the ping address was checked and taken
    const publish::AddressNames names_ = publish::ThisPcNames();
    // Encoding only what changed: the last file's rows and what the screen
    // did since; empty while the option is off.
    bool ChangesOnlyNow() const;
    void ForgetChanges();
    grab::ChangeWatch changeWatch_;
    imagefile::ChangesJpegEncoder changesEncoder_;
    grab::PublishHours hours_;    // as read at Start
    int64_t hoursOpening_ = 0;    // outside the hours: when they open again
    std::string lastPausedWords_;  // of the last frame written; empty: the screen
    bool archivePagePending_ = false;
    archive::Archive archive_;
};

}  // namespace app
