// The grab scheduler's handlers and the work of one cycle: the page, the
// capture and the image file, each handed plain values.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/grab_dlg.h"
#include "grab/capture.h"
#include "imagefile/changes_jpeg_file.h"
#include "process/log.h"
#include "publish/fleet_keeper.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "settings/portal_token.h"
#include "webpage/live_page.h"
#include "webpage/page_writer.h"

namespace app {

using namespace res;

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

void CGrabDlg::OnStartStop() {
    bool stopping = values_.cycle.grabbing;
    // A screen area that cannot be used publishes nothing: told, no start.
    if (!stopping && !ScreenAreaAcceptable()) return;
    const settings::GrabSettings& s = values_.settings;
    bool textOrStamp = s.addText || s.addDateStamp;
    dialog_.Enable(IDC_BROWSE, stopping);
    dialog_.Enable(IDC_ADD_DATESTAMP, stopping);
    dialog_.Enable(IDC_IMAGE_SIZE, stopping);
    dialog_.Enable(IDC_TEXT_POSITION, stopping && textOrStamp);
    dialog_.Enable(IDC_RATE_UNIT, stopping);
    dialog_.Enable(IDC_RATE, stopping);
    dialog_.Enable(IDC_CAPTION, stopping && s.addText);
    dialog_.Enable(IDC_TITLE, stopping);
    dialog_.Enable(IDC_ADD_TEXT, stopping);
    dialog_.Enable(IDC_GRAB_FOREGROUND, stopping);
    dialog_.Enable(IDC_GRAB_SCREEN, stopping);
    dialog_.Enable(IDOK, stopping);
    dialog_.Enable(IDC_PAGE_STYLE, stopping);
    if (dialog_.Has(IDC_SCREEN_AREA)) dialog_.Enable(IDC_SCREEN_AREA, stopping && dialog_.IsChecked(IDC_GRAB_SCREEN));
    areaClippedTold_.clear();
    areaPausedTold_.clear();
    if (dialog_.Has(IDC_SCHEDULE)) dialog_.Enable(IDC_SCHEDULE, stopping);
    if (stopping) {
        dialog_.SetText(IDC_START_STOP, "Start &grabbing");
        grab::Stop(values_.cycle);
        services_.timer.Kill(kGrabTimerId);
        services_.timer.Kill(kCaptureWaitTimerId);
        captureWaiting_ = false;
        retryAt_ = 0;
        services_.screen.EndGrabbing();
        values_.pausedWords.clear();
        ForgetChanges();
        values_.screen.Reset();
        screenWarned_ = false;
        pingAfterUpload_ = false;
        status_.GrabbingStopped(services_.clock.Now());
        SetPublishState(webpage::PublishState::Stopped);
        // A stopped program need not hold a frame's worth of memory.
        services_.screen.ReleaseCaptureMemory();
        // Monitors may have come and gone while grabbing.
        FillScreenAreaList();
    } else {
        // Hours that cannot be read start nothing: the message names the part.
        if (!StartSchedule()) return;
        dialog_.SetText(IDC_START_STOP, "Stop &grabbing");
        grab::Start(values_.cycle, services_.clock.Now());
        ForgetChanges();
        values_.screen.Reset();
        screenWarned_ = false;
        services_.timer.Set(kGrabTimerId, kGrabTimerPeriodMs);
        sessionBegun_ = services_.clock.Now();
        services_.screen.BeginGrabbing(GrabRequestNow());
        status_.SetGuards(GuardNote());
        lockWasUnknown_ = LockStateUnknown();
        status_.GrabbingStarted(values_.cycle.lastGrabTime);
        SetPublishState(webpage::PublishState::Grabbing);
    }
}

platform::GrabRequest CGrabDlg::GrabRequestNow() {
    platform::GrabRequest request;
    request.foreground = dialog_.IsChecked(IDC_GRAB_FOREGROUND);
    request.restoreToken = values_.portalToken;
    request.intervalSeconds = static_cast<int>(values_.cycle.intervalSeconds);
    return request;
}

void CGrabDlg::OnTimer(unsigned timerId) {
    if (timerId == kCaptureWaitTimerId) return OnCaptureWait();
    // Not while an earlier tick's message box is open: that tick is not done.
    if (!values_.cycle.tickInProgress) HandleGrabEvents();
    if (retryAt_ != 0 && values_.cycle.grabbing && services_.clock.Now() >= retryAt_) {
        // A session of its own may get pictures where the last one got none.
        retryAt_ = 0;
        platform::LogLine("asking the desktop to share the screen anew");
        sessionBegun_ = services_.clock.Now();
        services_.screen.EndGrabbing();
        services_.screen.BeginGrabbing(GrabRequestNow());
    }
    // A screen that was locked before we listened is not known to be
    // unlocked until its locker has said so: no picture before that.
    const bool lockUnknown = LockStateUnknown();
    // Once the lockers have answered it is known whether any can be heard.
    if (lockWasUnknown_ && !lockUnknown) status_.SetGuards(GuardNote());
    lockWasUnknown_ = lockUnknown;
    if (!lockUnknown) grab::Tick(values_.cycle, services_.clock.Now(), *this);
    RetainArchive();
    TakeUploadResults();
    TakePingResults();
}

// Only the waiting capture step: the rest of a tick keeps its second.
void CGrabDlg::OnCaptureWait() {
    if (!values_.cycle.tickInProgress && values_.cycle.grabbing && values_.cycle.cycleStep == grab::kStepCapture &&
        !LockStateUnknown())
        grab::Tick(values_.cycle, services_.clock.Now(), *this);
    if (!values_.cycle.grabbing || values_.cycle.cycleStep != grab::kStepCapture)
        services_.timer.Kill(kCaptureWaitTimerId);
}

void CGrabDlg::HandleGrabEvents() {
    platform::GrabEvents events = services_.screen.TakeGrabEvents();
    if (events.tokenChanged && events.restoreToken != values_.portalToken) {
        values_.portalToken = events.restoreToken;
        // Grabbing goes on with the grant in memory; only the next start
        // would have to ask the desktop again, and the user should know why.
        if (values_.store.settingsKeyOpen &&
            !settings::StorePortalToken(services_.registry, values_.store.key, values_.portalToken))
            status_.GrantNotStored(services_.clock.Now());
    }
    if (!events.notice.empty() && values_.cycle.grabbing) status_.Told(services_.clock.Now(), events.notice);
    if (!events.silent.empty() && values_.cycle.grabbing) ScreenSilent(events.silent);
    if (events.failure.empty() || !values_.cycle.grabbing) return;
    // Stopped first, so that no tick runs while the message is open. Told
    // even when keeping on after errors: without the screen nothing goes on.
    OnStartStop();
    platform::LogLine(events.failure);
    services_.boxes.Show(events.failure, platform::MB_OK);
}

// Told like a failed write: on the status line and in the log, and either
// one message and a stop, or, while keeping on after errors, a notification
// and a new session a minute after the last was asked for.
void CGrabDlg::ScreenSilent(const std::string& text) {
    int64_t now = services_.clock.Now();
    WatchCycleFailed(text);
    if (values_.settings.keepGoing) {
        status_.ScreenFailed(now, text);
        retryAt_ = std::max(now, sessionBegun_ + kSessionRetrySeconds);
        return;
    }
    OnStartStop();
    status_.ScreenFailed(now, text);
    services_.boxes.Show(text, platform::MB_OK);
}

// The upload thread reads the file when its turn comes; nothing here waits
// on the network.
void CGrabDlg::HandToUploads(bool page, const std::string& path) {
    if (!services_.uploads) return;
    services_.uploads->SetUpdateInterval(values_.cycle.intervalSeconds);
    services_.uploads->Hand(page ? publish::FileKind::Page : publish::FileKind::Image, path);
}

// Results come over on the interface thread, one tick after they happen.
void CGrabDlg::TakeUploadResults() {
    if (!services_.uploads) return;
    for (const publish::UploadResult& r : services_.uploads->TakeResults()) {
        if (r.kind == publish::FileKind::Archive) {
            // Only its changes come over: a failure once per run of them.
            if (r.ok) platform::LogLine("the archive at " + r.address + " is kept again");
            else status_.Told(r.finishedAt, "The archive at " + r.address + ": " + r.error, true);
            continue;
        }
        WatchUploadResult(r);
        // The line tells of the image; the page, the status file and the
        // small copy only when they fail.
        if (r.ok && r.kind != publish::FileKind::Image) continue;
        if (r.ok)
            status_.Uploaded(r.finishedAt, r.address, r.bytes, static_cast<int64_t>(r.seconds * 1000 + 0.5));
        else
            status_.UploadFailed(r.finishedAt, r.address, r.error);
    }
}

std::string CGrabDlg::PagePath() { return UsedPagePath(); }

std::string CGrabDlg::ImagePath() {
    settings::GrabSettings used = values_.settings;
    used.outputDir = UsedFolder();
    return settings::ImageFilePath(used);
}

std::string CGrabDlg::UsedPagePath() const { return publish::ExpandAddress(values_.settings.pagePath, names_); }

std::string CGrabDlg::UsedFolder() const { return settings::DirectoryPart(UsedPagePath()); }

void CGrabDlg::ShowMessage(const std::string& text) {
    // With "Keep grabbing after errors" the cause went to the status line.
    if (values_.settings.keepGoing) return;
    services_.boxes.Show(text, platform::MB_OK);
}

void CGrabDlg::StopGrabbing() {
    if (!values_.settings.keepGoing) OnStartStop();
}

void CGrabDlg::WriteFailed(const std::string& imagePath, const std::string& cause) {
    writeFailed_ = true;
    // The folder may have gone with the page in it: write that again too.
    if (values_.settings.keepGoing) values_.cycle.pagePending = true;
    status_.ImageFailed(services_.clock.Now(), imagePath, cause);
    WatchCycleFailed("Cannot write the image: " + cause);
    SetPublishState(webpage::PublishState::Failing);
}

int CGrabDlg::JpegQuality() { return dialog_.Position(IDC_QUALITY); }

int CGrabDlg::CaptureFrame(grab::CapturedFrame& frame) {
    const settings::GrabSettings& s = values_.settings;
    grab::CaptureInputs inputs;
    inputs.grabForeground = dialog_.IsChecked(IDC_GRAB_FOREGROUND);
    inputs.textPosition = dialog_.Selection(IDC_TEXT_POSITION);
    inputs.addText = s.addText != 0;
    inputs.captionText = s.captionText;
    inputs.addDateStamp = s.addDateStamp != 0;
    inputs.pausedWords = PausedWordsNow();
    inputs.hide = grab::ParseHideRules(values_.privacy.hiddenWindows, values_.privacy.hideNotifications != 0);
    inputs.area = ScreenAreaNow();
    inputs.lastWidth = values_.lastFrameWidth;
    inputs.lastHeight = values_.lastFrameHeight;
    if (ChangesOnlyNow()) inputs.changes = &changeWatch_;
    inputs.intervalSeconds = values_.cycle.intervalSeconds;
    inputs.look = LookRequestNow();
    // Outside the hours the paused frame is published once, then nothing.
    const bool askedAgain = captureWaiting_;
    captureWaiting_ = false;
    if (SkipCycleOutsideHours(inputs.pausedWords)) return 1;
    // A capture asked again keeps its start: the cycle's time includes the wait.
    if (!askedAgain) captureStartMs_ = SteadyMs();
    int result = grab::CaptureFrame(services_.screen, services_.clock, inputs, frame, values_.palette);
    captureWaiting_ = result == grab::kCapturePending;
    if (captureWaiting_ && !askedAgain) services_.timer.Set(kCaptureWaitTimerId, kCaptureWaitPeriodMs);
    if (result == 0) {
        values_.lastFrameWidth = frame.description.bmWidth;
        values_.lastFrameHeight = frame.description.bmHeight;
        NoteScreenArea(frame);
        NotePaused(frame.pausedWords);
    }
    return result;
}

int CGrabDlg::WriteImageFile(const std::string& imagePath, const grab::CapturedFrame& frame) {
    if (!frame.bitmap) return 1;
    writeFailed_ = false;
    // The PC's own folder from "%h" or "%u" may have gone: made again, or
    // the line says why it cannot be.
    std::string folderFailure;
    if (!publish::MakeNamedFolders(values_.settings.pagePath, UsedPagePath(), &folderFailure)) {
        WriteFailed(imagePath, folderFailure);
        return 0;
    }
    imagefile::ChangesJpegInput changes;
    const bool changesOnly = ChangesOnlyNow();
    if (changesOnly) {
        changes.encoder = &changesEncoder_;
        changes.changes = ChangesOf(frame.damage);
    } else {
        ForgetChanges();
    }
    int result = imagefile::WriteImageFile(imagePath, frame.description, *frame.bitmap, values_.palette,
                                           values_.settings.imageFormat, *this, changesOnly ? &changes : nullptr);
    if (changesOnly && result != 0 && !writeFailed_) changeWatch_.Published(changes.report.missedChange);
    if (result != 0 && !writeFailed_) {
        uint64_t bytes = FileSize(imagePath);
        lastCycleMs_ = SteadyMs() - captureStartMs_;
        // Before the image's news, so the line tells both.
        WatchFrame(frame);
        status_.ImageWritten(services_.clock.Now(), imagePath, bytes, lastCycleMs_);
        HandToUploads(false, imagePath);
        if (values_.upload.fleet) WriteSmallPicture(imagePath, frame);
        ImagePublished(imagePath, frame, bytes);
        WatchImageWritten();
        ArchiveImage(imagePath, frame);
    }
    return result;
}

int CGrabDlg::WriteWebPage(const std::string& pagePath) {
    const settings::GrabSettings& s = values_.settings;
    int format = s.imageFormat == settings::kFormatBmp ? settings::kFormatBmp : settings::kFormatJpeg;
    const std::string imageName = s.imageBaseName + settings::imageExtensions[format];
    std::string bytes;
    if (s.pageStyle == settings::kPageLive) {
        webpage::LivePageInputs page;
        page.intervalSeconds = values_.cycle.intervalSeconds;
        page.pageTitle = s.pageTitle;
        page.imageName = imageName;
        page.rateCount = s.rateCount;
        page.unitText = dialog_.SelectedText(IDC_RATE_UNIT);
        page.archiveLink = ArchiveLink();
        bytes = webpage::ComposeLivePage(page);
    } else {
        webpage::PageInputs page;
        page.intervalSeconds = values_.cycle.intervalSeconds;
        page.pageTitle = s.pageTitle;
        page.imageSource = "./" + imageName;
        page.displaySize = dialog_.Selection(IDC_IMAGE_SIZE);
        page.rateCount = s.rateCount;
        page.unitText = dialog_.SelectedText(IDC_RATE_UNIT);
        bytes = webpage::ComposeWebPage(page);
    }
    std::string failure = publish::NameProblem(s.pagePath, names_);
    // Each PC's own folder under a shared one is made with its first page.
    int written = failure.empty() && publish::MakeNamedFolders(s.pagePath, pagePath, &failure) &&
                  webpage::WritePublishedFile(pagePath, bytes, &failure);
    if (!written) {
        status_.PageFailed(services_.clock.Now(), pagePath, failure);
        SetPublishState(webpage::PublishState::Failing);
    } else {
        HandToUploads(true, pagePath);
        // From the first page on: a PC that never publishes keeps no fleet page.
        if (services_.fleet) services_.fleet->Track(values_.upload, pagePath);
    }
    return written;
}

}  // namespace app
