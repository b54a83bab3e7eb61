// The screen area's seams: the "Screen:" list and the Region dialog, the
// check at Start, and what each capture tells of the area it took.
#include "app/grab_dlg.h"
#include "app/region_dlg.h"
#include "grab/screen_area.h"
#include "process/log.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace app {

using namespace res;

namespace {

// The item that opens the Region dialog; no value is ever this.
const char* const kRegionItemValue = "\n";

std::string CurrentItemLabel(const std::string& value) {
    grab::ScreenArea area;
    std::string error;
    if (!grab::ParseScreenArea(value, &area, &error)) return "Unusable: " + value;
    if (area.kind == grab::ScreenArea::Kind::Monitor) return area.monitor + " (not connected)";
    const platform::ClientArea& r = area.region;
    return "Region " + std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) +
           "," + std::to_string(r.y);
}

}  // namespace

void CGrabDlg::FillScreenAreaList() {
    if (!dialog_.Has(IDC_SCREEN_AREA)) return;
    dialog_.ResetContent(IDC_SCREEN_AREA);
    areaItems_.clear();
    auto add = [this](const std::string& label, const std::string& value) {
        dialog_.AddString(IDC_SCREEN_AREA, label);
        areaItems_.push_back(value);
    };
    add("Whole screen", "");
    std::vector<platform::MonitorRecord> monitors;
    if (services_.screen.ListMonitors(&monitors))
        for (const platform::MonitorRecord& m : monitors) add(grab::MonitorLabel(m), grab::kMonitorPrefix + m.name);
    const std::string& current = values_.screenArea;
    int selection = -1;
    for (size_t i = 0; i < areaItems_.size(); ++i)
        if (areaItems_[i] == current) selection = static_cast<int>(i);
    // The value in force stays in view, even a monitor that is not there now.
    if (selection < 0) {
        selection = static_cast<int>(areaItems_.size());
        add(CurrentItemLabel(current), current);
    }
    add("Region...", kRegionItemValue);
    dialog_.SetSelection(IDC_SCREEN_AREA, selection);
}

void CGrabDlg::UpdateScreenAreaState() {
    if (!dialog_.Has(IDC_SCREEN_AREA)) return;
    dialog_.Enable(IDC_SCREEN_AREA, !values_.cycle.grabbing && dialog_.IsChecked(IDC_GRAB_SCREEN));
}

void CGrabDlg::OnGrabMode() {
    // Monitors may have come and gone since the window opened.
    if (dialog_.IsChecked(IDC_GRAB_SCREEN)) FillScreenAreaList();
    UpdateScreenAreaState();
}

void CGrabDlg::OnSelchangeScreenArea() {
    int selection = dialog_.Selection(IDC_SCREEN_AREA);
    if (selection < 0 || selection >= static_cast<int>(areaItems_.size())) return;
    const std::string value = areaItems_[static_cast<size_t>(selection)];
    if (value != kRegionItemValue) {
        SetScreenArea(value);
        return;
    }
    grab::ScreenArea area;
    std::string error;
    platform::ClientArea region;
    if (grab::ParseScreenArea(values_.screenArea, &area, &error) && area.kind == grab::ScreenArea::Kind::Region)
        region = area.region;
    platform::ClientArea screen;
    if (!services_.screen.GetClientArea(services_.screen.DesktopWindow(), &screen)) screen = {};
    platform::DialogModel model;
    CRegionDlg dialog(model, region, screen);
    dialog.OnInitDialog();
    platform::DialogHandlers handlers;
    handlers.command = [&dialog](int id, platform::Notification n) { return dialog.OnCommand(id, n); };
    services_.window.RunDialog(IDD_REGION_DIALOG, model, handlers);
    if (dialog.accepted()) SetScreenArea(dialog.value());
    // Cancelled: the list shows the value in force again.
    FillScreenAreaList();
}

void CGrabDlg::SetScreenArea(const std::string& value) {
    if (value != values_.screenArea) platform::LogLine("screen area: " + (value.empty() ? "the whole screen" : value));
    values_.screenArea = value;
    values_.screenAreaChosen = true;
    FillScreenAreaList();
}

bool CGrabDlg::ScreenAreaAcceptable() {
    if (dialog_.IsChecked(IDC_GRAB_FOREGROUND)) return true;
    grab::ScreenArea area;
    std::string error;
    bool ok = grab::ParseScreenArea(values_.screenArea, &area, &error);
    platform::ClientArea screen;
    // A desktop that grants the screen later tells its size only then; the
    // capture checks the region against it.
    if (ok && services_.screen.GetClientArea(services_.screen.DesktopWindow(), &screen))
        ok = grab::RegionOnScreen(area, values_.screenArea, screen, &error);
    if (ok) return true;
    platform::LogLine(error);
    services_.boxes.Show(error, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
}

grab::ScreenArea CGrabDlg::ScreenAreaNow() {
    grab::ScreenArea area;
    std::string error;
    // Checked at Start; a value that no longer parses takes nothing.
    if (!grab::ParseScreenArea(values_.screenArea, &area, &error)) {
        area.kind = grab::ScreenArea::Kind::Monitor;
        area.monitor.clear();
    }
    return area;
}

void CGrabDlg::NoteScreenArea(const grab::CapturedFrame& frame) {
    const grab::AreaChoice& a = frame.area;
    int64_t now = services_.clock.Now();
    if (a.clipped != areaClippedTold_) {
        areaClippedTold_ = a.clipped;
        if (!a.clipped.empty()) status_.Told(now, a.clipped);
    }
    // A monitor that went is told once as a notification too; the status
    // line and the log have it from the paused frame.
    if (a.pausedWords != areaPausedTold_) {
        areaPausedTold_ = a.pausedWords;
        if (!a.pausedWords.empty() && services_.notifier) services_.notifier->Notify("Quorvane", a.pausedWords);
    }
    webpage::PublishStatus& p = values_.publish;
    p.area = dialog_.IsChecked(IDC_GRAB_FOREGROUND) ? "" : values_.screenArea;
    p.areaMonitor = a.monitorName;
    p.areaWidth = a.pausedWords.empty() && !p.area.empty() ? a.rect.width : 0;
    p.areaHeight = a.pausedWords.empty() && !p.area.empty() ? a.rect.height : 0;
}

}  // namespace app
