#include "app/monitoring_dlg.h"

#include <climits>
#include <cstdlib>

#include "app/grab_dlg.h"
#include "publish/ping_address.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"
#include "text/safe_line.h"

namespace app {

using namespace res;
using platform::Notification;

namespace {

bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

std::string MetricsFileProblem(const std::string& path) {
    if (path.empty()) return "";
    // The system takes no longer path; a message quoting one would fill the log.
    if (path.size() >= PATH_MAX) return "The metrics file's path is longer than the system takes.";
    if (!platform::IsUtf8(path) || HasControl(path))
        return "The metrics file's name holds a line break or another control character.";
    if (path[0] != '/') return "The metrics file needs its whole path, starting with \"/\".";
    if (path.back() == '/') return "The metrics file names a folder; add the file's name (ending in .prom).";
    return "";
}

void BuildMonitoringDialogModel(platform::DialogModel& model) { BuildDialogModel(MonitoringDialogTemplate(), model); }

CMonitoringDlg::CMonitoringDlg(platform::DialogModel& dialog, const settings::WatchSettings& settings,
                               PingTester tester)
    : dialog_(dialog), settings_(settings), tester_(std::move(tester)) {
    if (!dialog_.Has(IDC_WATCH_BLANK)) BuildMonitoringDialogModel(dialog_);
}

CMonitoringDlg::~CMonitoringDlg() {
    abandonTest_ = true;
    if (test_.valid()) test_.wait();
}

void CMonitoringDlg::OnInitDialog() {
    dialog_.SetCheck(IDC_WATCH_BLANK, settings_.warnWhenBlank != 0);
    dialog_.SetText(IDC_WATCH_UNCHANGED, std::to_string(settings_.unchangedMinutes));
    dialog_.SetText(IDC_WATCH_PING, settings_.pingAddress);
    dialog_.SetText(IDC_WATCH_METRICS, settings_.metricsFile);
    dialog_.SetFocus(IDC_WATCH_BLANK);
}

bool CMonitoringDlg::OnCommand(int id, Notification notification) {
    if (dialog_.Has(id) && !dialog_.IsEnabled(id)) return false;
    if (notification != Notification::Clicked) return false;
    switch (id) {
        case IDC_WATCH_PING_TEST:
            OnTest();
            return false;
        case IDOK:
            return OnOK();
        case IDCANCEL:
            return true;
        default:
            return false;
    }
}

void CMonitoringDlg::Refuse(int id, const std::string& why) {
    dialog_.SetText(IDC_WATCH_RESULT, why);
    dialog_.SetFocus(id);
}

void CMonitoringDlg::OnTest() {
    if (test_.valid()) return;
    const std::string address = dialog_.Text(IDC_WATCH_PING);
    if (address.empty()) return Refuse(IDC_WATCH_PING, "Type the ping address to test first.");
    const publish::CheckedPing checked = publish::CheckPingAddress(address);
    if (!checked.ok) return Refuse(IDC_WATCH_PING, checked.error);
    if (!tester_) {
        dialog_.SetText(IDC_WATCH_RESULT, "Testing is not available here.");
        return;
    }
    dialog_.SetText(IDC_WATCH_RESULT, "Pinging " + publish::ShownPingAddress(address) + " ...");
    dialog_.Enable(IDC_WATCH_PING_TEST, false);
    PingTester tester = tester_;
    test_ = std::async(std::launch::async, [tester, address, this] { return tester(address, abandonTest_); });
}

void CMonitoringDlg::Poll() {
    if (!test_.valid() || test_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const publish::PingResult result = test_.get();
    dialog_.SetText(IDC_WATCH_RESULT, publish::AnswerText(result));
    dialog_.Enable(IDC_WATCH_PING_TEST, true);
}

void CMonitoringDlg::WaitForTest() {
    if (test_.valid()) test_.wait();
    Poll();
}

bool CMonitoringDlg::OnOK() {
    settings::WatchSettings s;
    s.warnWhenBlank = dialog_.IsChecked(IDC_WATCH_BLANK) ? 1 : 0;
    const std::string minutes = dialog_.Text(IDC_WATCH_UNCHANGED);
    const long value = minutes.empty() ? 0 : std::strtol(minutes.c_str(), nullptr, 10);
    const bool digits = minutes.find_first_not_of("0123456789") == std::string::npos && minutes.size() <= 6;
    if (!digits || value > settings::kMostUnchangedMinutes) {
        Refuse(IDC_WATCH_UNCHANGED, "Warn when unchanged takes 0 (off) to " +
                                        std::to_string(settings::kMostUnchangedMinutes) + " minutes.");
        return false;
    }
    s.unchangedMinutes = static_cast<int32_t>(value);
    s.pingAddress = dialog_.Text(IDC_WATCH_PING);
    if (!s.pingAddress.empty()) {
        const publish::CheckedPing checked = publish::CheckPingAddress(s.pingAddress);
        if (!checked.ok) {
            Refuse(IDC_WATCH_PING, checked.error);
            return false;
        }
    }
    s.metricsFile = dialog_.Text(IDC_WATCH_METRICS);
    const std::string problem = MetricsFileProblem(s.metricsFile);
    if (!problem.empty()) {
        Refuse(IDC_WATCH_METRICS, problem);
        return false;
    }
    settings_ = s;
    accepted_ = true;
    return true;
}

}  // namespace app
