#include "app/privacy_dlg.h"

#include "app/grab_dlg.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace app {

using namespace res;

std::string LockNote(bool heard) {
    if (heard) return "A lock is seen from the desktop's locker or screen saver.";
    return "No locker can be heard here (no session bus, no screen saver to ask): \"Pause while locked\" "
           "would never pause.";
}

std::string HidingNote(bool windowsListed) {
    if (windowsListed)
        return "Hidden windows and notifications are covered in every picture, in front or behind.";
    return "This desktop tells no window positions: hidden windows cannot be covered here. "
           "Use \"Grab foreground window\" and share only the window to publish.";
}

void BuildPrivacyDialogModel(platform::DialogModel& model) { BuildDialogModel(PrivacyDialogTemplate(), model); }

CPrivacyDlg::CPrivacyDlg(platform::DialogModel& dialog, const settings::PrivacySettings& settings, std::string note)
    : dialog_(dialog), settings_(settings), note_(std::move(note)) {
    if (!dialog_.Has(IDC_PRIVACY_LOCKED)) BuildPrivacyDialogModel(dialog_);
}

void CPrivacyDlg::OnInitDialog() {
    dialog_.SetCheck(IDC_PRIVACY_LOCKED, settings_.pauseWhenLocked != 0);
    dialog_.SetText(IDC_PRIVACY_HIDDEN, settings_.hiddenWindows);
    dialog_.SetCheck(IDC_PRIVACY_NOTIFICATIONS, settings_.hideNotifications != 0);
    dialog_.SetText(IDC_PRIVACY_NOTE, note_);
    dialog_.SetFocus(IDC_PRIVACY_LOCKED);
}

bool CPrivacyDlg::OnCommand(int id, platform::Notification notification) {
    if (notification != platform::Notification::Clicked) return false;
    if (id == IDCANCEL) return true;
    if (id != IDOK) return false;
    settings_.pauseWhenLocked = dialog_.IsChecked(IDC_PRIVACY_LOCKED) ? 1 : 0;
    settings_.hiddenWindows = dialog_.Text(IDC_PRIVACY_HIDDEN);
    settings_.hideNotifications = dialog_.IsChecked(IDC_PRIVACY_NOTIFICATIONS) ? 1 : 0;
    accepted_ = true;
    return true;
}

}  // namespace app
