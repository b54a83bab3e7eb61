#pragma once
// The monitoring dialog: the blank and unchanged warnings, the ping address
// with a Test that runs off the interface thread, and the metrics file. It
// works on a dialog model; the window that shows it is the host's.
#include <atomic>
#include <functional>
#include <future>
#include <string>

#include "dialog/dialog_model.h"
#include "publish/pinger.h"
#include "settings/watch_settings.h"

namespace app {

// Pings `address` once, as it is.
using PingTester = std::function<publish::PingResult(const std::string& address, const std::atomic<bool>& abandon)>;

// Empty when `path` can be the metrics file: a whole path to a file, one
// line of UTF-8 text.
std::string MetricsFileProblem(const std::string& path);

class CMonitoringDlg {
public:
    CMonitoringDlg(platform::DialogModel& dialog, const settings::WatchSettings& settings, PingTester tester);
    ~CMonitoringDlg();  // abandons a Test still running
    CMonitoringDlg(const CMonitoringDlg&) = delete;
    CMonitoringDlg& operator=(const CMonitoringDlg&) = delete;

    void OnInitDialog();
    // True when the dialog ends; `accepted()` then says whether by OK.
    bool OnCommand(int id, platform::Notification notification);
    // Shows the answer of a Test that has finished.
    void Poll();
    // Blocks until a running Test ends (tests).
    void WaitForTest();

    bool accepted() const { return accepted_; }
    const settings::WatchSettings& settings() const { return settings_; }

private:
    void OnTest();
    bool OnOK();
    void Refuse(int id, const std::string& why);

    platform::DialogModel& dialog_;
    settings::WatchSettings settings_;
    PingTester tester_;
    std::future<publish::PingResult> test_;
    std::atomic<bool> abandonTest_{false};
    bool accepted_ = false;
};

void BuildMonitoringDialogModel(platform::DialogModel& model);

}  // namespace app
