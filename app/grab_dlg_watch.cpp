// Watching's seams: the monitoring dialog, what each cycle's picture showed,
// the ping after each cycle and the metrics file. The decisions are made in
// grab/ (the checks), publish/ (the ping's forms) and webpage/ (the files)
// from the plain values handed over here.
#include "app/grab_dlg.h"
#include "app/monitoring_dlg.h"
#include "platform/desktop/status_text.h"
#include "process/log.h"
#include "publish/ping_address.h"
#include "res/control_ids.h"
#include "res/version.h"
#include "webpage/metrics_file.h"

namespace app {

namespace pd = platform::desktop;

void CGrabDlg::OnMonitoring() {
    platform::DialogModel model;
    CMonitoringDlg monitoring(model, values_.watch, services_.pingTest);
    monitoring.OnInitDialog();
    platform::DialogHandlers handlers;
    handlers.command = [&monitoring](int id, platform::Notification n) { return monitoring.OnCommand(id, n); };
    handlers.poll = [&monitoring] { monitoring.Poll(); };
    services_.window.RunDialog(res::IDD_MONITORING_DIALOG, model, handlers);
    if (monitoring.accepted()) SetWatchSettings(monitoring.settings());
}

void CGrabDlg::SetWatchSettings(const settings::WatchSettings& watch) {
    const bool rulesChanged = watch.warnWhenBlank != values_.watch.warnWhenBlank ||
                              watch.unchangedMinutes != values_.watch.unchangedMinutes;
    values_.watch = watch;
    // A warning under the old rules is no warning under the new ones.
    if (rulesChanged) {
        values_.screen.Reset();
        if (screenWarned_) status_.ScreenShowsAgain(services_.clock.Now());
        screenWarned_ = false;
    }
    NoteRefusedWatchValues();
    WriteStatusFile();
    WriteMetricsFile();
}

// Values from the settings file are checked as the dialog checks them: one
// that is refused is told once and left unused.
void CGrabDlg::NoteRefusedWatchValues() {
    const settings::WatchSettings& w = values_.watch;
    pingUsable_ = false;
    if (!w.pingAddress.empty()) {
        const publish::CheckedPing checked = publish::CheckPingAddress(w.pingAddress);
        if (checked.ok) pingUsable_ = true;
        else platform::LogLine(checked.error + " No pings are sent.");
    }
    const std::string problem = MetricsFileProblem(w.metricsFile);
    if (!problem.empty()) platform::LogLine(problem + " No metrics file is written.");
}

grab::WatchRules CGrabDlg::WatchRulesNow() const {
    grab::WatchRules rules;
    rules.blank = values_.watch.warnWhenBlank != 0;
    rules.unchangedSeconds = static_cast<int64_t>(values_.watch.unchangedMinutes) * 60;
    return rules;
}

grab::LookRequest CGrabDlg::LookRequestNow() const {
    return WatchRulesNow().Request(!values_.watch.metricsFile.empty());
}

std::string CGrabDlg::WarningWords() const {
    const grab::ScreenWatch& w = values_.screen;
    if (w.shows() == grab::ScreenShows::Blank)
        return pd::ScreenBlankText(services_.clock.FormatLocal(w.since(), "%H:%M:%S"));
    if (w.shows() == grab::ScreenShows::Unchanged)
        return pd::ScreenUnchangedText(services_.clock.FormatLocal(w.since(), "%H:%M"));
    return "";
}

void CGrabDlg::WatchFrame(const grab::CapturedFrame& frame) {
    const int64_t now = services_.clock.Now();
    if (!values_.screen.Observe(frame.look, !frame.pausedWords.empty(), now, WatchRulesNow())) return;
    const grab::ScreenShows shows = values_.screen.shows();
    if (values_.screen.warning()) {
        status_.ScreenWarning(shows == grab::ScreenShows::Blank ? pd::kScreenBlankSummary : pd::kScreenUnchangedSummary,
                              WarningWords());
        screenWarned_ = true;
    } else if (shows == grab::ScreenShows::Shown && screenWarned_) {
        status_.ScreenShowsAgain(now);
        screenWarned_ = false;
    }
}

void CGrabDlg::WatchImageWritten() {
    if (!pingUsable_) return;
    // With uploads on, a good cycle is one whose image reached the server.
    if (values_.upload.on && services_.uploads) {
        pingAfterUpload_ = true;
        return;
    }
    PingNow();
}

void CGrabDlg::PingNow() {
    if (values_.screen.warning()) Ping(true, WarningWords());
    else Ping(false, "");
}

void CGrabDlg::WatchCycleFailed(const std::string& reason) {
    ++imageFailures_;
    pingAfterUpload_ = false;
    if (pingUsable_) Ping(true, reason);
}

void CGrabDlg::WatchUploadResult(const publish::UploadResult& r) {
    if (!r.ok) ++uploadFailures_;
    if (r.kind != publish::FileKind::Image && r.kind != publish::FileKind::Page) return;
    const bool failing = !r.ok;
    if (failing != uploadsFailing_) {
        uploadsFailing_ = failing;
        // "ok" follows at once, not a cycle later.
        WriteStatusFile();
    }
    if (r.kind != publish::FileKind::Image || !pingAfterUpload_) return;
    pingAfterUpload_ = false;
    if (failing) Ping(true, "The image could not be uploaded");
    else PingNow();
}

void CGrabDlg::Ping(bool failure, const std::string& reason) {
    if (!services_.pinger || !pingUsable_) return;
    const std::string& address = values_.watch.pingAddress;
    services_.pinger->Send(failure ? publish::FailureAddress(address, reason) : address, failure);
}

void CGrabDlg::TakePingResults() {
    if (!services_.pinger) return;
    for (const publish::PingResult& r : services_.pinger->TakeResults()) {
        const std::string shown = publish::ShownPingAddress(values_.watch.pingAddress);
        if (r.ok) status_.PingWorks(shown);
        else status_.PingFailed(services_.clock.Now(), shown, r.error);
    }
}

bool CGrabDlg::PublishingOk() const {
    const webpage::PublishStatus& p = values_.publish;
    const bool publishing = p.state == webpage::PublishState::Grabbing || p.state == webpage::PublishState::Paused;
    return publishing && p.updated > 0 && !uploadsFailing_ && !values_.screen.warning();
}

void CGrabDlg::FillWatchFields(webpage::PublishStatus& p) {
    p.watched = values_.watch.Any();
    if (!p.watched) return;
    p.ok = PublishingOk();
    const int64_t interval = values_.cycle.intervalSeconds;
    // The next image is due an interval after this cycle began; one more
    // and the picture is late.
    const int64_t base = values_.cycle.grabbing ? values_.cycle.lastGrabTime : p.updated;
    p.staleAfter = p.updated > 0 ? base + 2 * interval : 0;
    // Outside the publishing hours no picture is due before they open.
    if (!p.reason.empty() && p.back > 0) p.staleAfter = p.back + 2 * interval;
    p.screen = grab::ScreenName(values_.screen.shows());
    p.screenSince = values_.screen.since();
}

void CGrabDlg::WriteMetricsFile() {
    const std::string& path = values_.watch.metricsFile;
    if (path.empty() || !MetricsFileProblem(path).empty()) return;
    const webpage::PublishStatus& p = values_.publish;
    webpage::MetricsValues m;
    m.lastImage = p.updated;
    m.intervalSeconds = values_.cycle.intervalSeconds;
    m.imageBytes = p.bytes;
    m.cycleMilliseconds = lastCycleMs_;
    m.state = p.state;
    m.screenBlank = values_.screen.lastBlank();
    m.unchangedSeconds = values_.screen.UnchangedSeconds(services_.clock.Now());
    m.imageFailures = imageFailures_;
    m.uploadFailures = uploadFailures_;
    m.version = QUORVANE_VERSION;
    std::string failure;
    if (webpage::WriteMetricsFile(path, m, &failure)) {
        if (metricsFailed_) platform::LogLine("the metrics file " + path + " is written again");
        metricsFailed_ = false;
    } else if (!metricsFailed_) {
        metricsFailed_ = true;
        platform::LogLine("cannot write the metrics file " + path + ": " + failure);
    }
}

}  // namespace app
