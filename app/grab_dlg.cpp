// Construction, window start-up, data exchange, the message map and the two
// ways the dialog ends.
#include "app/grab_dlg.h"

#include "process/log.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"
#include "settings/changes_settings.h"
#include "settings/portal_token.h"
#include "settings/screen_area_settings.h"

namespace app {

using platform::Notification;
using namespace res;

void BuildGrabDialogModel(platform::DialogModel& model) { BuildDialogModel(GrabDialogTemplate(), model); }

void BuildDialogModel(const res::DialogTemplate& t, platform::DialogModel& model) {
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (c.id != kNoId) model.AddControl(c.id, c.kind, c.caption);
    }
}

CGrabDlg::CGrabDlg(const Services& services, ProgramValues& values, const std::string& homeDir)
    : services_(services), values_(values), dialog_(services.dialog), status_(services.clock, services.notifier) {
    if (!dialog_.Has(IDC_START_STOP)) BuildGrabDialogModel(dialog_);
    values_.settings = settings::ConstructionValues(homeDir);
    homeDir_ = homeDir;
    values_.cycle = grab::GrabCycleState{};
    OpenSettingsKey();
    if (values_.store.settingsKeyOpen)
        values_.portalToken = settings::LoadPortalToken(services_.registry, values_.store.key);
    status_.SetNotify(values_.settings.keepGoing != 0);
    status_.SetLineSink([this](const std::string& text) {
        if (dialog_.Has(IDC_STATUS)) dialog_.SetText(IDC_STATUS, text);
    });
}

void CGrabDlg::FillList(int id, const char* const* items, int count, int selection) {
    for (int i = 0; i < count; ++i) dialog_.AddString(id, items[i]);
    dialog_.SetSelection(id, selection);
}

bool CGrabDlg::OnInitDialog() {
    settings::GrabSettings& s = values_.settings;
    UpdateData(false);
    // The window menu and the icons are the window's business on this platform.
    FillList(IDC_RATE_UNIT, settings::kRateUnitNames, settings::kRateUnitCount, s.rateUnit);
    FillList(IDC_FORMAT, settings::kImageFormatNames, settings::kImageFormatCount, s.imageFormat);
    dialog_.SetPosition(IDC_QUALITY, s.jpegQuality);
    FillList(IDC_IMAGE_SIZE, settings::kImageSizeNames, settings::kImageSizeCount, s.imageSize);
    FillList(IDC_TEXT_POSITION, settings::kTextPositionNames, settings::kTextPositionCount,
             s.textPosition);
    UpdateControlStates();
    dialog_.SetCheck(IDC_ADD_TEXT, s.addText != 0);
    dialog_.SetCheck(IDC_ADD_DATESTAMP, s.addDateStamp != 0);
    dialog_.SetCheck(IDC_GRAB_FOREGROUND, s.grabForeground != 0);
    dialog_.SetCheck(IDC_GRAB_SCREEN, s.grabForeground == 0);
    DeriveInterval();
    dialog_.SetCheck(IDC_KEEP_GOING, s.keepGoing != 0);
    dialog_.SetCheck(IDC_START_AT_LOGIN, services_.autostart && services_.autostart->Enabled());
    if (dialog_.Has(IDC_PAGE_STYLE))
        FillList(IDC_PAGE_STYLE, settings::kPageStyleNames, settings::kPageStyleCount, s.pageStyle);
    FillScreenAreaList();
    UpdateScreenAreaState();
    if (dialog_.Has(IDC_IMAGE_SIZE))
        dialog_.SetTip(IDC_IMAGE_SIZE, "The size the classic page shows the picture at; the picture itself "
                                       "keeps the size of what is grabbed.");
    if (dialog_.Has(IDC_CHANGES_ONLY)) dialog_.SetCheck(IDC_CHANGES_ONLY, values_.changesOnly != 0);
    ShowPageFolder();
    dialog_.SetFocus(IDC_BROWSE);
    return true;
}

void CGrabDlg::DoDataExchange(platform::DataExchange& dx) {
    settings::GrabSettings& s = values_.settings;
    dx.Text(IDC_PAGE_PATH, s.pagePath);
    dx.Text(IDC_RATE, s.rateCount);
    dx.Text(IDC_CAPTION, s.captionText);
    dx.MaxChars(IDC_CAPTION, s.captionText, 30);
    dx.Check(IDC_ADD_TEXT, s.addText);
    dx.Text(IDC_TITLE, s.pageTitle);
    dx.MaxChars(IDC_TITLE, s.pageTitle, 35);
    dx.Check(IDC_ADD_DATESTAMP, s.addDateStamp);
}

bool CGrabDlg::UpdateData(bool saveAndValidate) {
    platform::DataExchange dx(dialog_, services_.boxes, saveAndValidate);
    DoDataExchange(dx);
    return !dx.failed();
}

namespace {

struct MessageMapEntry {
    int id;
    Notification notification;
    void (CGrabDlg::*handler)();
};

const MessageMapEntry kMessageMap[] = {
    {IDC_START_STOP, Notification::Clicked, &CGrabDlg::OnStartStop},
    {IDC_RATE_UNIT, Notification::SelChange, &CGrabDlg::OnSelchangeRateUnit},
    {IDC_ADD_TEXT, Notification::Clicked, &CGrabDlg::OnAddText},
    {IDC_IMAGE_SIZE, Notification::SelChange, &CGrabDlg::OnSelchangeImageSize},
    {IDC_BROWSE, Notification::Clicked, &CGrabDlg::OnBrowse},
    {IDC_RATE, Notification::KillFocus, &CGrabDlg::OnKillfocusRate},
    {IDC_TITLE, Notification::KillFocus, &CGrabDlg::OnKillfocusTitle},
    {IDC_ADD_DATESTAMP, Notification::Clicked, &CGrabDlg::OnAddDatestamp},
    {IDC_FORMAT, Notification::SelChange, &CGrabDlg::OnSelchangeFormat},
    {IDC_CAPTION, Notification::KillFocus, &CGrabDlg::OnKillfocusCaption},
    {IDC_KEEP_GOING, Notification::Clicked, &CGrabDlg::OnKeepGoing},
    {IDC_START_AT_LOGIN, Notification::Clicked, &CGrabDlg::OnStartAtLogin},
    {IDOK, Notification::Clicked, &CGrabDlg::OnOK},
    {IDCANCEL, Notification::Clicked, &CGrabDlg::OnCancel},
    {IDC_UPLOAD, Notification::Clicked, &CGrabDlg::OnUpload},
    {IDC_PAGE_STYLE, Notification::SelChange, &CGrabDlg::OnSelchangePageStyle},
    {IDC_OPEN_PAGE, Notification::Clicked, &CGrabDlg::OnOpenPage},
    {IDC_PRIVACY, Notification::Clicked, &CGrabDlg::OnPrivacy},
    {IDC_GRAB_FOREGROUND, Notification::Clicked, &CGrabDlg::OnGrabMode},
    {IDC_GRAB_SCREEN, Notification::Clicked, &CGrabDlg::OnGrabMode},
    {IDC_SCREEN_AREA, Notification::SelChange, &CGrabDlg::OnSelchangeScreenArea},
    {IDC_CHANGES_ONLY, Notification::Clicked, &CGrabDlg::OnChangesOnly},
    {IDC_MONITORING, Notification::Clicked, &CGrabDlg::OnMonitoring},
    {IDC_SCHEDULE, Notification::Clicked, &CGrabDlg::OnSchedule},
};

}  // namespace

void CGrabDlg::OnCommand(int id, Notification notification) {
    // A disabled control sends nothing.
    if (dialog_.Has(id) && !dialog_.IsEnabled(id)) return;
    for (const MessageMapEntry& entry : kMessageMap) {
        if (entry.id == id && entry.notification == notification) {
            (this->*entry.handler)();
            return;
        }
    }
}

void CGrabDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0u) == static_cast<unsigned>(IDM_ABOUTBOX)) services_.window.ShowAboutBox();
}

void CGrabDlg::OnOK() {
    // A failed read has told the user what to fix; Close then changes nothing,
    // so the timer, the store and its handles stay usable for a later Close.
    if (!UpdateData(true)) return;
    StoreAndCloseSettings(services_.boxes);
    services_.window.EndDialog(IDOK);
}

void CGrabDlg::StoreAndCloseSettings(platform::MessageBoxes& boxes) {
    settings::GrabSettings& s = values_.settings;
    auto keep = [this](int id, int8_t& field) {
        int sel = dialog_.Selection(id);
        if (sel >= 0) field = static_cast<int8_t>(sel);
    };
    keep(IDC_TEXT_POSITION, s.textPosition);
    keep(IDC_RATE_UNIT, s.rateUnit);
    keep(IDC_IMAGE_SIZE, s.imageSize);
    s.grabForeground = dialog_.IsChecked(IDC_GRAB_FOREGROUND) ? 1 : 0;
    s.jpegQuality = static_cast<int8_t>(dialog_.Position(IDC_QUALITY));
    services_.timer.Kill(kGrabTimerId);
    services_.timer.Kill(kCaptureWaitTimerId);
    // Viewers learn that nothing new will come.
    SetPublishState(webpage::PublishState::Stopped);
    // Never set and not in the file: nothing to write, so the store does
    // exactly what it did before uploads existed.
    bool uploadValues = values_.uploadStored || values_.upload != publish::UploadSettings{};
    bool privacyValues = values_.privacyStored || values_.privacy != settings::PrivacySettings{};
    bool watchValues = values_.watchStored || values_.watch != settings::WatchSettings{};
    bool changesValue = values_.changesOnlyStored || values_.changesOnly != 0;
    bool areaValue = values_.screenAreaChosen;
    bool scheduleValues = values_.scheduleStored || values_.schedule != settings::ScheduleSettings{};
    settings::MoreValues more;
    if (uploadValues || privacyValues || watchValues || changesValue || areaValue || scheduleValues)
        more = [&](platform::Registry& registry, platform::HKEY key) {
            bool ok = !uploadValues || publish::SaveUploadSettings(registry, key, values_.upload);
            ok = (!privacyValues || settings::SavePrivacySettings(registry, key, values_.privacy)) && ok;
            ok = (!watchValues || settings::SaveWatchSettings(registry, key, values_.watch)) && ok;
            ok = (!areaValue || settings::SaveScreenArea(registry, key, values_.screenArea)) && ok;
            ok = (!changesValue || settings::SaveChangesOnly(registry, key, values_.changesOnly)) && ok;
            return (!scheduleValues || settings::SaveScheduleSettings(registry, key, values_.schedule)) && ok;
        };
    settings::SaveAndCloseSettingsKey(services_.registry, values_.store, s, boxes, more);
}

namespace {

// Nobody is there to read a box when the session ends: its words go to the log.
class LoggedBoxes : public platform::MessageBoxes {
public:
    int Show(const std::string& text, unsigned) override {
        platform::LogLine(text);
        return 1;
    }
};

}  // namespace

void CGrabDlg::OnSessionEnd(const std::string& why) {
    platform::LogLine("the session ends (" + why + "): the settings are stored as Close stores them");
    LoggedBoxes logged;
    // The fields as Close reads them; one that Close would refuse leaves
    // the values last taken in place of all of them.
    const settings::GrabSettings before = values_.settings;
    platform::DataExchange dx(dialog_, logged, true);
    DoDataExchange(dx);
    if (dx.failed()) values_.settings = before;
    // Stopped as Stop does, but the screen is not asked for anything: its
    // display may be gone already.
    if (values_.cycle.grabbing) {
        grab::Stop(values_.cycle);
        values_.pausedWords.clear();
        status_.GrabbingStopped(services_.clock.Now());
    }
    StoreAndCloseSettings(logged);
}

void CGrabDlg::OnCancel() {
    // Escape or the window's close button while grabbing: the grab ends as
    // Stop ends it, so the log says so and the screen lets its session go.
    if (values_.cycle.grabbing) OnStartStop();
    // Saves nothing, but the program ends: viewers learn that.
    SetPublishState(webpage::PublishState::Stopped);
    services_.window.EndDialog(IDCANCEL);
}

}  // namespace app
