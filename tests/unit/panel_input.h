#pragma once
// What a user does to the control panel, on its dialog model: the model
// changes first, then the control's notification reaches the dialog.
#include <string>

#include "app/grab_dlg.h"
#include "dialog/dialog_model.h"

struct PanelInput {
    platform::DialogModel& dialog;
    app::CGrabDlg& dlg;

    // Types into an edit and leaves it.
    void TypeAndLeave(int id, const std::string& text) {
        dialog.UserSetText(id, text);
        dlg.OnCommand(id, platform::Notification::KillFocus);
    }
    void Pick(int id, int index) {
        dialog.UserSetSelection(id, index);
        dlg.OnCommand(id, platform::Notification::SelChange);
    }
    // A check box turns over, a radio button becomes the checked one.
    void Click(int id) {
        const platform::ControlState& c = dialog.control(id);
        if (c.kind == platform::ControlKind::CheckBox) dialog.UserSetCheck(id, !c.checked);
        if (c.kind == platform::ControlKind::RadioButton) dialog.UserSetCheck(id, true);
        dlg.OnCommand(id, platform::Notification::Clicked);
    }
};
