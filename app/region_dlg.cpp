#include "app/region_dlg.h"

#include "app/grab_dlg.h"
#include "grab/screen_area.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace app {

using namespace res;

void BuildRegionDialogModel(platform::DialogModel& model) { BuildDialogModel(RegionDialogTemplate(), model); }

CRegionDlg::CRegionDlg(platform::DialogModel& dialog, const platform::ClientArea& region,
                       const platform::ClientArea& screen)
    : dialog_(dialog), region_(region), screen_(screen) {
    if (!dialog_.Has(IDC_REGION_X)) BuildRegionDialogModel(dialog_);
}

void CRegionDlg::OnInitDialog() {
    platform::ClientArea r = region_;
    // A first region: the whole screen, for the user to cut down.
    if (r.width <= 0 || r.height <= 0) r = platform::ClientArea{0, 0, screen_.width, screen_.height};
    dialog_.SetText(IDC_REGION_X, std::to_string(r.x));
    dialog_.SetText(IDC_REGION_Y, std::to_string(r.y));
    dialog_.SetText(IDC_REGION_WIDTH, r.width > 0 ? std::to_string(r.width) : "");
    dialog_.SetText(IDC_REGION_HEIGHT, r.height > 0 ? std::to_string(r.height) : "");
    dialog_.SetText(IDC_REGION_SCREEN,
                    screen_.width > 0 ? "The screen is " + std::to_string(screen_.width) + "x" +
                                            std::to_string(screen_.height) + " pixels."
                                      : "The screen's size is known once the desktop shares it.");
    dialog_.SetFocus(IDC_REGION_X);
}

bool CRegionDlg::OnCommand(int id, platform::Notification notification) {
    if (notification != platform::Notification::Clicked) return false;
    if (id == IDCANCEL) return true;
    if (id != IDOK) return false;
    std::string text = std::string(grab::kRegionPrefix) + dialog_.Text(IDC_REGION_X) + "," +
                       dialog_.Text(IDC_REGION_Y) + "," + dialog_.Text(IDC_REGION_WIDTH) + "," +
                       dialog_.Text(IDC_REGION_HEIGHT);
    grab::ScreenArea area;
    std::string problem;
    bool ok = grab::ParseScreenArea(text, &area, &problem);
    if (ok && screen_.width > 0) ok = grab::RegionOnScreen(area, text, screen_, &problem);
    if (!ok) {
        // The dialog stays, the problem under the fields.
        dialog_.SetText(IDC_REGION_PROBLEM, problem);
        return false;
    }
    value_ = grab::ScreenAreaText(area);
    accepted_ = true;
    return true;
}

}  // namespace app
