#pragma once
// The Region dialog: X, Y, width and height of the part of the screen to
// publish, with the screen's size shown. It works on a dialog model.
#include <string>

#include "dialog/dialog_model.h"
#include "platform/screen.h"

namespace app {

class CRegionDlg {
public:
    // `region`: the region in force (width 0: none yet). `screen`: the
    // screen's size, 0 when unknown (a desktop that grants it later).
    CRegionDlg(platform::DialogModel& dialog, const platform::ClientArea& region, const platform::ClientArea& screen);

    void OnInitDialog();
    // True when the dialog ends; `accepted()` then says whether by OK.
    bool OnCommand(int id, platform::Notification notification);

    bool accepted() const { return accepted_; }
    // "region:X,Y,W,H", once accepted.
    const std::string& value() const { return value_; }

private:
    platform::DialogModel& dialog_;
    platform::ClientArea region_;
    platform::ClientArea screen_;
    std::string value_;
    bool accepted_ = false;
};

void BuildRegionDialogModel(platform::DialogModel& model);

}  // namespace app
