// The controls for running without anyone at the screen: keep grabbing
// after errors, and start at login.
#include "app/grab_dlg.h"
#include "res/control_ids.h"

namespace app {

using namespace res;

void CGrabDlg::OnKeepGoing() {
    values_.settings.keepGoing = dialog_.IsChecked(IDC_KEEP_GOING) ? 1 : 0;
    status_.SetNotify(values_.settings.keepGoing != 0);
}

void CGrabDlg::OnStartAtLogin() {
    platform::Autostart* autostart = services_.autostart;
    if (!autostart) {
        dialog_.SetCheck(IDC_START_AT_LOGIN, false);
        return;
    }
    std::string error;
    bool done = dialog_.IsChecked(IDC_START_AT_LOGIN) ? autostart->Enable(&error) : autostart->Disable(&error);
    if (!done) services_.boxes.Show("Cannot change the start at login:\n" + error, platform::MB_ICONEXCLAMATION);
    // The entry is the one place the state lives.
    dialog_.SetCheck(IDC_START_AT_LOGIN, autostart->Enabled());
}

}  // namespace app
