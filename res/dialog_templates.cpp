#include "res/control_ids.h"
#include "res/dialog_template.h"
#include "res/version.h"

namespace res {

namespace {

using K = platform::ControlKind;

// x, y, width, height in dialog units of 8-point "MS Sans Serif".
const ControlTemplate kGrabControls[] = {
    {IDC_BROWSE, K::DefaultPushButton, "&Browse...", 209, 25, 44, 13, true, false, false, false},
    {IDC_TITLE, K::Edit, "", 81, 46, 122, 13, true, false, false, false},
    {IDC_ADD_TEXT, K::CheckBox, "Add &text", 18, 80, 41, 15, true, false, false, false},
    {IDC_CAPTION, K::Edit, "", 70, 81, 93, 13, true, false, false, false},
    {IDC_ADD_DATESTAMP, K::CheckBox, "Add &Datestamp", 185, 81, 66, 11, true, false, false, false},
    {IDC_TEXT_POSITION, K::ComboBox, "", 70, 100, 66, 59, true, false, false, false},
    {IDC_IMAGE_SIZE, K::ComboBox, "", 70, 120, 66, 68, true, false, false, false},
    {IDC_GRAB_FOREGROUND, K::RadioButton, "Grab foreground &window", 18, 160, 93, 10, false, false, false, false},
    {IDC_GRAB_SCREEN, K::RadioButton, "Grab entire &screen", 174, 160, 74, 10, false, false, false, false},
    {IDC_RATE, K::Edit, "", 85, 177, 30, 12, true, false, true, false},
    {IDC_RATE_UNIT, K::ComboBox, "", 123, 177, 52, 53, true, false, false, false},
    {IDC_START_STOP, K::PushButton, "Start &grabbing", 14, 208, 60, 14, true, false, false, false},
    {IDOK, K::PushButton, "&Close", 210, 208, 50, 14, true, false, false, false},
    {IDC_PAGE_PATH, K::Edit, "", 81, 25, 122, 13, true, true, false, false},
    {kNoId, K::Label, "Save to filename:", 18, 26, 58, 10, false, false, false, false},
    {kNoId, K::Label, "Text placed at:", 18, 101, 50, 10, false, false, false, false},
    {kNoId, K::Label, "Image size:", 18, 121, 37, 11, false, false, false, false},
    {kNoId, K::Label, "Title of web page:", 18, 48, 57, 10, false, false, false, false},
    {kNoId, K::GroupBox, "Web page", 13, 13, 247, 51, false, false, false, false},
    {kNoId, K::GroupBox, "Image", 13, 67, 247, 74, false, false, false, false},
    {kNoId, K::GroupBox, "Host PC", 13, 145, 247, 52, false, false, false, false},
    {kNoId, K::Label, "Grab screen every:", 20, 178, 61, 11, false, false, false, false},
    {IDC_FORMAT, K::ComboBox, "", 197, 100, 50, 59, true, false, false, false},
    {kNoId, K::Label, "Image format:", 148, 101, 45, 10, false, false, false, false},
    {kNoId, K::Label, "JPEG Quality:", 148, 120, 45, 10, false, false, false, false},
    {IDC_QUALITY, K::Slider, "", 197, 118, 50, 16, true, false, false, false},
    // Unattended operation: after the controls above, in tab order too.
    {IDC_KEEP_GOING, K::CheckBox, "Keep grabbing after errors", 181, 176, 76, 19, true, false, false, false},
    {IDC_START_AT_LOGIN, K::CheckBox, "Start at login", 108, 210, 64, 10, true, false, false, false},
    {IDC_STATUS, K::Edit, "", 14, 228, 246, 12, false, true, false, false},
    // After the others in tab order, under Browse; no shortcut.
    {IDC_UPLOAD, K::PushButton, "Upload...", 209, 45, 44, 13, true, false, false, false},
    // A row of their own under the status line, after the others in tab
    // order; no shortcuts.
    {kNoId, K::Label, "Page style:", 14, 248, 40, 10, false, false, false, false},
    {IDC_PAGE_STYLE, K::ComboBox, "", 56, 246, 52, 40, true, false, false, false},
    {IDC_OPEN_PAGE, K::PushButton, "Open page", 210, 245, 50, 14, true, false, false, false},
    // Beside Upload, where the panel grows; no shortcut.
    {IDC_PRIVACY, K::PushButton, "Privacy...", 264, 45, 40, 13, true, false, false, false},
    // A row of its own under the page style, after the others; no shortcut.
    {kNoId, K::Label, "Screen:", 14, 266, 40, 10, false, false, false, false},
    {IDC_SCREEN_AREA, K::ComboBox, "", 56, 264, 130, 60, true, false, false, false},
    // Where the panel grows downwards; JPEG only, no shortcut.
    {IDC_CHANGES_ONLY, K::CheckBox, "Encode only what changed", 196, 265, 108, 10, true, false, false, false},
    // Under Privacy; no shortcut.
    {IDC_SCHEDULE, K::PushButton, "Schedule...", 264, 85, 40, 13, true, false, false, false},
    // Under Privacy, last in tab order; no shortcut.
    {IDC_MONITORING, K::PushButton, "Monitoring...", 264, 65, 40, 13, true, false, false, false},
};

const ControlTemplate kRegionControls[] = {
    {kNoId, K::Label, "X:", 7, 10, 40, 10, false, false, false, false},
    {IDC_REGION_X, K::Edit, "", 50, 8, 50, 13, true, false, false, false},
    {kNoId, K::Label, "Y:", 110, 10, 40, 10, false, false, false, false},
    {IDC_REGION_Y, K::Edit, "", 150, 8, 50, 13, true, false, false, false},
    {kNoId, K::Label, "Width:", 7, 28, 40, 10, false, false, false, false},
    {IDC_REGION_WIDTH, K::Edit, "", 50, 26, 50, 13, true, false, false, false},
    {kNoId, K::Label, "Height:", 110, 28, 40, 10, false, false, false, false},
    {IDC_REGION_HEIGHT, K::Edit, "", 150, 26, 50, 13, true, false, false, false},
    // The screen's size, and what OK found wrong.
    {IDC_REGION_SCREEN, K::Label, "", 7, 46, 193, 10, false, false, false, false},
    {IDC_REGION_PROBLEM, K::Label, "", 7, 58, 193, 20, false, false, false, false},
    {IDOK, K::DefaultPushButton, "OK", 95, 84, 50, 14, true, false, false, false},
    {IDCANCEL, K::PushButton, "Cancel", 150, 84, 50, 14, true, false, false, false},
};

const ControlTemplate kScheduleControls[] = {
    {kNoId, K::Label, "Publish hours:", 7, 10, 50, 10, false, false, false, false},
    {IDC_SCHEDULE_HOURS, K::Edit, "", 62, 8, 190, 13, true, false, false, false},
    // What the typed hours come to, or the part that cannot be read.
    {IDC_SCHEDULE_HOURS_NOTE, K::Label, "", 62, 23, 190, 20, false, false, false, true},
    {kNoId, K::Label, "Archive folder:", 7, 50, 50, 10, false, false, false, false},
    {IDC_SCHEDULE_FOLDER, K::Edit, "", 62, 48, 190, 13, true, false, false, false},
    {kNoId, K::Label, "Empty: no archive", 62, 63, 190, 10, false, false, false, false},
    {kNoId, K::Label, "Archive every:", 7, 80, 50, 10, false, false, false, false},
    {IDC_SCHEDULE_MINUTES, K::Edit, "", 62, 78, 30, 13, true, false, true, false},
    {kNoId, K::Label, "minutes (0: every image)", 96, 80, 156, 10, false, false, false, false},
    {kNoId, K::Label, "Keep days:", 7, 98, 50, 10, false, false, false, false},
    {IDC_SCHEDULE_DAYS, K::Edit, "", 62, 96, 30, 13, true, false, true, false},
    {kNoId, K::Label, "Keep MB:", 110, 98, 40, 10, false, false, false, false},
    {IDC_SCHEDULE_MB, K::Edit, "", 152, 96, 40, 13, true, false, true, false},
    {kNoId, K::Label, "0: no limit", 196, 98, 56, 10, false, false, false, false},
    {IDOK, K::DefaultPushButton, "OK", 147, 118, 50, 14, true, false, false, false},
    {IDCANCEL, K::PushButton, "Cancel", 202, 118, 50, 14, true, false, false, false},
};

// Each option with a line under it that says what it does.
const ControlTemplate kMonitoringControls[] = {
    {IDC_WATCH_BLANK, K::CheckBox, "Warn when blank", 7, 8, 150, 10, true, false, false, false},
    {kNoId, K::Label, "A picture of one colour (a crashed, black screen) is told; the ping says down", 19, 19, 274,
     10, false, false, false, false},
    {kNoId, K::Label, "Warn when unchanged for", 7, 37, 82, 10, false, false, false, false},
    {IDC_WATCH_UNCHANGED, K::Edit, "", 90, 35, 30, 13, true, false, true, false},
    {kNoId, K::Label, "minutes", 124, 37, 40, 10, false, false, false, false},
    {kNoId, K::Label, "A picture that stays the same this long (a hung screen) is told too; 0 is off", 19, 50,
     274, 10, false, false, false, false},
    {kNoId, K::Label, "Ping address:", 7, 69, 50, 10, false, false, false, false},
    {IDC_WATCH_PING, K::Edit, "", 60, 67, 233, 13, true, false, false, false},
    // No "http://" here: a label naming a web address becomes a link.
    {kNoId, K::Label, "Asked after each image: an Uptime Kuma push or healthchecks.io address", 60, 82, 233, 10,
     false, false, false, false},
    {IDC_WATCH_PING_TEST, K::PushButton, "Test", 7, 97, 45, 14, true, false, false, false},
    // What the monitor answered, to be copied from.
    {IDC_WATCH_RESULT, K::Label, "", 60, 96, 233, 26, false, false, false, true, false, true},
    {kNoId, K::Label, "Metrics file:", 7, 131, 50, 10, false, false, false, false},
    {IDC_WATCH_METRICS, K::Edit, "", 60, 129, 233, 13, true, false, false, false},
    {kNoId, K::Label, "For Prometheus' textfile collector: a file name ending in .prom", 60, 144, 233, 10, false,
     false, false, false},
    {IDOK, K::DefaultPushButton, "OK", 188, 161, 50, 14, true, false, false, false},
    {IDCANCEL, K::PushButton, "Cancel", 243, 161, 50, 14, true, false, false, false},
};

const ControlTemplate kPrivacyControls[] = {
    {IDC_PRIVACY_LOCKED, K::CheckBox, "Pause while locked", 7, 8, 150, 10, true, false, false, false},
    {kNoId, K::Label, "Hide windows:", 7, 26, 50, 10, false, false, false, false},
    {IDC_PRIVACY_HIDDEN, K::Edit, "", 60, 24, 192, 13, true, false, false, false},
    {kNoId, K::Label, "Names or class:, instance:, title: patterns, ; between them", 60, 39, 192, 10, false, false,
     false, false},
    {IDC_PRIVACY_NOTIFICATIONS, K::CheckBox, "Hide notifications", 7, 54, 150, 10, true, false, false, false},
    // What this desktop lets the guards do.
    {IDC_PRIVACY_NOTE, K::Label, "", 7, 68, 245, 42, false, false, false, true},
    {IDOK, K::DefaultPushButton, "OK", 147, 116, 50, 14, true, false, false, false},
    {IDCANCEL, K::PushButton, "Cancel", 202, 116, 50, 14, true, false, false, false},
};

const ControlTemplate kUploadControls[] = {
    {kNoId, K::Label, "Address:", 7, 10, 40, 10, false, false, false, false},
    {IDC_UPLOAD_URL, K::Edit, "", 52, 8, 200, 13, true, false, false, false},
    // No "http://" here: a label naming a web address becomes a link.
    {kNoId, K::Label, "An sftp, ftp, ftps, https, http (WebDAV) or s3 address", 52, 23, 200, 10, false, false,
     false, false},
    {kNoId, K::Label, "Password:", 7, 38, 40, 10, false, false, false, false},
    {IDC_UPLOAD_PASSWORD, K::Edit, "", 52, 36, 90, 13, true, false, false, false, true},
    {kNoId, K::Label, "Region:", 7, 56, 40, 10, false, false, false, false},
    {IDC_UPLOAD_REGION, K::Edit, "", 52, 54, 90, 13, true, false, false, false},
    {kNoId, K::Label, "Profile:", 152, 56, 30, 10, false, false, false, false},
    {IDC_UPLOAD_PROFILE, K::Edit, "", 184, 54, 68, 13, true, false, false, false},
    {kNoId, K::Label, "Endpoint:", 7, 74, 40, 10, false, false, false, false},
    {IDC_UPLOAD_ENDPOINT, K::Edit, "", 52, 72, 200, 13, true, false, false, false},
    {kNoId, K::Label, "CA file:", 7, 92, 40, 10, false, false, false, false},
    {IDC_UPLOAD_CA_FILE, K::Edit, "", 52, 90, 200, 13, true, false, false, false},
    // Where viewers find the uploaded page: what "Open page" opens.
    {kNoId, K::Label, "Viewed at:", 7, 110, 40, 10, false, false, false, false},
    {IDC_UPLOAD_PUBLIC_URL, K::Edit, "", 52, 108, 200, 13, true, false, false, false},
    {IDC_UPLOAD_ON, K::CheckBox, "Upload every image", 52, 126, 100, 10, true, false, false, false},
    {IDC_UPLOAD_FLEET, K::CheckBox, "Keep a page of all PCs", 152, 126, 100, 10, true, false, false, false},
    // What Test and OK found, in a sunken box, to be copied from (a command to run).
    {IDC_UPLOAD_RESULT, K::Label, "", 7, 140, 245, 34, false, false, false, true, false, true},
    {IDC_UPLOAD_TEST, K::PushButton, "Test", 7, 180, 50, 14, true, false, false, false},
    {IDOK, K::DefaultPushButton, "OK", 147, 180, 50, 14, true, false, false, false},
    {IDCANCEL, K::PushButton, "Cancel", 202, 180, 50, 14, true, false, false, false},
};

const ControlTemplate kAboutControls[] = {
    {kNoId, K::Icon, "", 11, 17, 21, 20, false, false, false, false},
    {kNoId, K::Label, "Quorvane Version " QUORVANE_VERSION, 40, 10, 119, 8, false, false, false, false},
    {kNoId, K::Label, "Publishes your screen as a web page", 40, 25, 119, 8, false, false, false, false},
    {IDOK, K::DefaultPushButton, "OK", 178, 7, 32, 14, true, false, false, false},
    {kNoId, K::Label, "Get the latest version from https://quorvane.example/", 21, 46, 174, 19, false,
     false, false, true},
};

const DialogTemplate kGrabDialog = {
    IDD_GRAB_DIALOG, "Quorvane", 312, 282, "MS Sans Serif", 8,
    kGrabControls, sizeof kGrabControls / sizeof kGrabControls[0]};

const DialogTemplate kAboutDialog = {
    IDD_ABOUTBOX, "About Quorvane", 217, 82, "MS Sans Serif", 8,
    kAboutControls, sizeof kAboutControls / sizeof kAboutControls[0]};

const DialogTemplate kUploadDialog = {
    IDD_UPLOAD_DIALOG, "Upload", 260, 202, "MS Sans Serif", 8,
    kUploadControls, sizeof kUploadControls / sizeof kUploadControls[0]};

const DialogTemplate kScheduleDialog = {
    IDD_SCHEDULE_DIALOG, "Schedule", 260, 140, "MS Sans Serif", 8,
    kScheduleControls, sizeof kScheduleControls / sizeof kScheduleControls[0]};

const DialogTemplate kPrivacyDialog = {
    IDD_PRIVACY_DIALOG, "Privacy", 260, 138, "MS Sans Serif", 8,
    kPrivacyControls, sizeof kPrivacyControls / sizeof kPrivacyControls[0]};

const DialogTemplate kRegionDialog = {
    IDD_REGION_DIALOG, "Region", 207, 104, "MS Sans Serif", 8,
    kRegionControls, sizeof kRegionControls / sizeof kRegionControls[0]};

const DialogTemplate kMonitoringDialog = {
    IDD_MONITORING_DIALOG, "Monitoring", 300, 183, "MS Sans Serif", 8,
    kMonitoringControls, sizeof kMonitoringControls / sizeof kMonitoringControls[0]};

}  // namespace

const DialogTemplate& PrivacyDialogTemplate() { return kPrivacyDialog; }
const DialogTemplate& RegionDialogTemplate() { return kRegionDialog; }
const DialogTemplate& MonitoringDialogTemplate() { return kMonitoringDialog; }
const DialogTemplate& ScheduleDialogTemplate() { return kScheduleDialog; }
const DialogTemplate& GrabDialogTemplate() { return kGrabDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }
const DialogTemplate& UploadDialogTemplate() { return kUploadDialog; }

std::vector<const DialogTemplate*> AllDialogTemplates() {
    return {&kGrabDialog,    &kAboutDialog,     &kUploadDialog,  &kPrivacyDialog,
            &kRegionDialog, &kMonitoringDialog, &kScheduleDialog};
}

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate* t : AllDialogTemplates())
        if (t->id == id) return t;
    return nullptr;
}

const char* LoadString(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return "&About Quorvane...";
        default:
            return "";
    }
}

}  // namespace res
