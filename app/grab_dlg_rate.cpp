// The update-rate handlers.
#include "app/grab_dlg.h"
#include "grab/rate_rules.h"
#include "res/control_ids.h"

namespace app {

using namespace res;

int CGrabDlg::SelectedUnit() const { return dialog_.Selection(IDC_RATE_UNIT); }

void CGrabDlg::DeriveInterval() {
    values_.cycle.intervalSeconds = settings::IntervalSeconds(SelectedUnit(), values_.settings.rateCount);
}

void CGrabDlg::ValidateUpdateRate() {
    const grab::RateRule* rule = grab::FindRateRule(SelectedUnit(), values_.settings.rateCount);
    if (!rule) return;
    services_.boxes.Show(rule->message, rule->icon);
    values_.settings.rateCount = rule->newCount;
    UpdateData(false);
}

void CGrabDlg::OnKillfocusRate() {
    UpdateData(true);
    ValidateUpdateRate();
    DeriveInterval();
    values_.cycle.pagePending = true;
}

void CGrabDlg::OnSelchangeRateUnit() {
    ValidateUpdateRate();
    DeriveInterval();
    values_.cycle.pagePending = true;
}

}  // namespace app
