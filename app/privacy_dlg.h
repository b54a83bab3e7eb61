#pragma once
// The privacy dialog: pause while locked, the windows to hide, notifications.
// It works on a dialog model; the window that shows it is the host's.
#include <string>

#include "dialog/dialog_model.h"
#include "settings/privacy_settings.h"

namespace app {

// What the guards can do on this desktop, for the dialog and the log.
// `windowsListed`: the screen backend knows where windows are.
std::string HidingNote(bool windowsListed);
// `heard`: some locker or screen saver can tell this program of a lock.
std::string LockNote(bool heard);

class CPrivacyDlg {
public:
    CPrivacyDlg(platform::DialogModel& dialog, const settings::PrivacySettings& settings, std::string note);

    void OnInitDialog();
    // True when the dialog ends; `accepted()` then says whether by OK.
    bool OnCommand(int id, platform::Notification notification);

    bool accepted() const { return accepted_; }
    const settings::PrivacySettings& settings() const { return settings_; }

private:
    platform::DialogModel& dialog_;
    settings::PrivacySettings settings_;
    std::string note_;
    bool accepted_ = false;
};

void BuildPrivacyDialogModel(platform::DialogModel& model);

}  // namespace app
