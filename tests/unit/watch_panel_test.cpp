// Watching through the control panel on fakes and a clock the test sets:
// a frozen screen and a blank one are told once per run and when they end,
// the status file, the metrics file (checked by promtool) and the ping
// follow each cycle; with uploads on the ping waits for the image's upload;
// the monitoring dialog keeps its values and refuses hostile ones; with
// everything off nothing of it happens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "app/monitoring_dlg.h"
#include "dialog_fixture.h"
#include "platform/desktop/status_text.h"
#include "publish/pinger.h"
#include "publish/upload_worker.h"
#include "temp_files.h"
#include "tests/fakes/fake_transfer.h"
#include "tests/promtool_check.h"
#include "text/percent_encoding.h"

namespace {

using namespace res;
using platform::Notification;
using testfiles::ReadFile;

constexpr const char* kKuma = "https://kuma.example/api/push/Ab3?status=up&msg=OK&ping=";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WatchPanel : public DialogFixture {
protected:
    void SetUp() override {
        folder = temp.path() + "/web";
        std::filesystem::create_directories(folder);
        auto transfer = std::make_unique<fakes::FakeTransfer>();
        monitor = transfer.get();
        pinger = std::make_unique<publish::Pinger>(std::move(transfer));
    }
    void OpenWatched(publish::UploadWorker* uploads = nullptr) {
        app::Services s = services();
        s.pinger = pinger.get();
        s.uploads = uploads;
        dlg = std::make_unique<app::CGrabDlg>(s, values, "/home/ann/");
        Init();
        chooser.answer = folder + "/index.html";
        Click(IDC_BROWSE);
        TypeAndLeave(IDC_RATE, "5");
        Click(IDC_GRAB_SCREEN);
        Busy(0);
    }
    // A screen with something on it: stripes, moved by `shift`.
    void Busy(int shift) {
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x) {
                uint8_t* p = &screen.pixels[(static_cast<size_t>(y) * screen.width + x) * 4];
                p[0] = p[1] = p[2] = ((x + shift) / 8) % 2 ? 0xe0 : 0x20;
            }
    }
    void Watch(int blank, int minutes, const std::string& ping = kKuma) {
        settings::WatchSettings w;
        w.warnWhenBlank = blank;
        w.unchangedMinutes = minutes;
        w.pingAddress = ping;
        w.metricsFile = metrics();
        dlg->SetWatchSettings(w);
    }
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(app::kGrabTimerId);
    }
    // Whole 5 s cycles; the pings they sent have been answered.
    void Cycles(int count) {
        for (int i = 0; i < count * 5; ++i) Tick();
        Settle();
    }
    // The pings sent are answered and their answers taken; a ping that
    // waited for an upload's result is sent and answered too.
    void Settle() {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(pinger->WaitIdle(std::chrono::seconds(10)));
            dlg->OnTimer(app::kGrabTimerId);
        }
    }
    std::string metrics() const { return folder + "/quorvane.prom"; }
    std::string Json() const { return ReadFile(folder + "/Quorvane.json"); }
    std::string Metrics() {
        std::string said;
        EXPECT_TRUE(promtool::Accepts(metrics(), &said)) << said << ReadFile(metrics());
        return ReadFile(metrics());
    }
    std::string LastPing() {
        auto requests = monitor->Requests();
        return requests.empty() ? "" : requests.back().url;
    }
    size_t Notified(const char* summary) {
        size_t n = 0;
        for (const auto& sent : notifier.sent) n += sent.summary == summary;
        return n;
    }

    testfiles::TempFolder temp;
    std::string folder;
    fakes::FakeTransfer* monitor = nullptr;
    std::unique_ptr<publish::Pinger> pinger;
};

TEST_F(WatchPanel, AFrozenScreenIsToldAfterTheSetMinutesAndItsEndToo) {
    OpenWatched();
    Watch(0, 2);
    Click(IDC_START_STOP);
    Cycles(2);
    const int64_t first = values.screen.since();  // the first image of the picture
    EXPECT_EQ(LastPing(), kKuma) << "a good cycle pings the address as it is";
    EXPECT_TRUE(Has(Json(), "\"ok\": true, ")) << Json();
    EXPECT_TRUE(Has(Json(), "\"screen\": \"shown\"")) << Json();
    // The same picture (the fake's stamp is a new one each cycle) for two minutes.
    Cycles(24);
    const std::string since = clock.FormatLocal(first, "%H:%M");
    EXPECT_EQ(dlg->statusText().rfind(platform::desktop::ScreenUnchangedText(since), 0), 0u) << dlg->statusText();
    EXPECT_TRUE(Has(dlg->statusText(), "Last image")) << "the image's news stays beside it";
    EXPECT_TRUE(Has(Json(), "\"ok\": false, ")) << Json();
    EXPECT_TRUE(Has(Json(), "\"screen\": \"unchanged\", \"screen_since\": \"" + webpage::UtcTimestamp(first)))
        << Json();
    EXPECT_TRUE(Has(Metrics(), "\nquorvane_screen_unchanged_seconds 12")) << Metrics();
    EXPECT_EQ(LastPing(), "https://kuma.example/api/push/Ab3?status=down&msg=The%20screen%20has%20not%20changed%20since%20" +
                              platform::PercentEncoded(since) + "&ping=");
    Cycles(5);
    EXPECT_EQ(Notified(platform::desktop::kScreenUnchangedSummary), 1u) << "one per run";

    Busy(3);
    Cycles(1);
    EXPECT_EQ(Notified(platform::desktop::kScreenAgainSummary), 1u);
    EXPECT_TRUE(Has(Json(), "\"ok\": true, ")) << Json();
    EXPECT_TRUE(Has(Json(), "\"screen\": \"shown\"")) << Json();
    EXPECT_TRUE(Has(Metrics(), "\nquorvane_screen_unchanged_seconds 0\n")) << Metrics();
    EXPECT_EQ(LastPing(), kKuma);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WatchPanel, ABlankScreenIsToldOncePerRunAndTheCaptionDoesNotHideIt) {
    OpenWatched();
    s().addText = 1;
    s().captionText = "Lobby";
    s().addDateStamp = 1;
    Watch(1, 0, "https://hc-ping.com/5a1f");
    Click(IDC_START_STOP);
    Cycles(1);
    EXPECT_EQ(LastPing(), "https://hc-ping.com/5a1f");
    EXPECT_TRUE(Has(Metrics(), "\nquorvane_screen_blank 0\n"));
    screen.Fill(0x000000);
    const int64_t blankFrom = clock.now;
    Cycles(3);
    EXPECT_EQ(values.screen.shows(), grab::ScreenShows::Blank);
    EXPECT_EQ(Notified(platform::desktop::kScreenBlankSummary), 1u);
    EXPECT_TRUE(Has(dlg->statusText(), "The screen is blank (one colour) since ")) << dlg->statusText();
    EXPECT_TRUE(Has(Json(), "\"screen\": \"blank\"")) << Json();
    EXPECT_TRUE(Has(Metrics(), "\nquorvane_screen_blank 1\n"));
    EXPECT_EQ(LastPing().rfind("https://hc-ping.com/5a1f/fail", 0), 0u) << LastPing();
    EXPECT_GE(values.screen.since(), blankFrom);
    // The picture is still published: it is what the screen shows.
    EXPECT_TRUE(Has(Json(), "\"state\": \"grabbing\"")) << Json();
    Busy(1);
    Cycles(1);
    EXPECT_EQ(Notified(platform::desktop::kScreenAgainSummary), 1u);
    EXPECT_EQ(LastPing(), "https://hc-ping.com/5a1f");
    Click(IDC_START_STOP);
    EXPECT_TRUE(Has(Metrics(), "quorvane_state{state=\"stopped\"} 1"));
    EXPECT_TRUE(Has(Json(), "\"ok\": false")) << "a stopped publisher is not ok";
}

TEST_F(WatchPanel, AFailedImageAndAFailingPingAreToldAndCounted) {
    OpenWatched();
    Click(IDC_KEEP_GOING);
    Watch(0, 0);
    monitor->answer = [](const platform::TransferRequest&) {
        platform::TransferResult r;
        r.error = "Connection refused";
        return r;
    };
    testing::internal::CaptureStderr();
    Click(IDC_START_STOP);
    Cycles(3);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t told = 0;
    for (size_t at = log.find("The ping to "); at != std::string::npos; at = log.find("The ping to ", at + 1)) ++told;
    EXPECT_EQ(told, 1u) << "once per run of failures\n" << log;
    EXPECT_TRUE(Has(log, "The ping to https://kuma.example/api/push/Ab3?status=up&msg=OK&ping= failed: Connection refused"))
        << log;
    // A target its owner may not write counts as read-only: the write fails.
    const std::string image = folder + "/Quorvane.jpg";
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    Cycles(2);
    EXPECT_EQ(LastPing().rfind("https://kuma.example/api/push/Ab3?status=down&msg=Cannot%20write%20the%20image", 0), 0u)
        << LastPing();
    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    Cycles(1);
    const std::string m = Metrics();
    EXPECT_TRUE(Has(m, "\nquorvane_image_failures_total 2\n")) << m;
    EXPECT_TRUE(Has(m, "\nquorvane_state{state=\"grabbing\"} 1\n")) << m;
}

TEST_F(WatchPanel, WithUploadsOnThePingWaitsForTheImagesUpload) {
    auto serverTransfer = std::make_unique<fakes::FakeTransfer>();
    fakes::FakeTransfer* server = serverTransfer.get();
    publish::UserEnvironment env;
    env.home = temp.path();
    env.sshAgent = true;
    publish::UploadWorker uploads(std::move(serverTransfer), env);
    OpenWatched(&uploads);
    publish::UploadSettings u;
    u.url = "sftp://cam@example.net/www/";
    u.on = 1;
    dlg->SetUploadSettings(u);
    Watch(0, 0);
    server->Hold();
    Click(IDC_START_STOP);
    for (int i = 0; i < 5; ++i) Tick();
    ASSERT_TRUE(server->WaitForStarted(1));
    EXPECT_TRUE(monitor->Requests().empty()) << "no ping before the image is on the server";
    server->Release();
    ASSERT_TRUE(uploads.WaitIdle(std::chrono::seconds(10)));
    Settle();
    EXPECT_EQ(LastPing(), kKuma);
    server->answer = [](const platform::TransferRequest&) {
        platform::TransferResult r;
        r.error = "Permission denied";
        return r;
    };
    Cycles(1);
    ASSERT_TRUE(uploads.WaitIdle(std::chrono::seconds(10)));
    Settle();
    EXPECT_EQ(LastPing(), "https://kuma.example/api/push/Ab3?status=down&msg=The%20image%20could%20not%20be%20uploaded&ping=");
    EXPECT_TRUE(Has(Json(), "\"ok\": false")) << Json();
    Cycles(1);  // the next cycle's metrics count it
    EXPECT_FALSE(Has(Metrics(), "\nquorvane_upload_failures_total 0\n")) << Metrics();
    uploads.Close();
}

TEST_F(WatchPanel, EverythingOffLooksAtNothingAndWritesNothingNew) {
    OpenWatched();
    Click(IDC_START_STOP);
    Cycles(3);
    Click(IDC_START_STOP);
    Click(IDOK);
    EXPECT_TRUE(monitor->Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Quorvane.json")) << "the classic page writes no status file";
    EXPECT_FALSE(std::filesystem::exists(metrics()));
    for (const char* name : {"Warn when blank", "Warn when unchanged", "Ping address", "Metrics file"})
        EXPECT_EQ(registry.values.count(name), 0u) << name;
    EXPECT_FALSE(values.screen.lastBlank());
}

TEST_F(WatchPanel, TheDialogKeepsItsValuesAndRefusesHostileOnes) {
    OpenWatched();
    const std::string tenKb = "https://hc-ping.com/" + std::string(10 * 1024, 'a');
    struct Refusal {
        int field;
        const char* name;
        std::string text;
        const char* says;
    } refusals[] = {
        {IDC_WATCH_PING, "CR LF", "https://hc-ping.com/x\r\nHost: evil", "control character"},
        {IDC_WATCH_PING, "file://", "file:///etc/passwd", "only https:// and http://"},
        {IDC_WATCH_PING, "10 KB", tenKb, "longer than"},
        {IDC_WATCH_PING, "encoded line break", "https://hc-ping.com/x%0d%0aHost:%20evil", "encoded control"},
        {IDC_WATCH_UNCHANGED, "minutes too many", "99999", "minutes"},
        {IDC_WATCH_METRICS, "a relative path", "quorvane.prom", "whole path"},
        {IDC_WATCH_METRICS, "a line break", "/var/lib/x\n.prom", "control character"},
        {IDC_WATCH_METRICS, "10 KB", "/" + std::string(10 * 1024, 'm') + ".prom", "longer than"},
        {IDC_WATCH_METRICS, "a folder", "/var/lib/prometheus/", "names a folder"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::string result;
        bool ended = true;
        window.script = [&](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
            model.UserSetText(r.field, r.text);
            ended = handlers.command(IDOK, Notification::Clicked);
            result = model.Text(IDC_WATCH_RESULT);
            EXPECT_EQ(model.Focus(), r.field);
            handlers.command(IDCANCEL, Notification::Clicked);
        };
        dlg->OnCommand(IDC_MONITORING, Notification::Clicked);
        EXPECT_FALSE(ended);
        EXPECT_TRUE(Has(result, r.says)) << result;
        EXPECT_LT(result.size(), 300u) << "no address quoted whole";
        EXPECT_EQ(values.watch, settings::WatchSettings{});
    }
    const std::string prom = folder + "/quorvane.prom";
    window.script = [&prom](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
        EXPECT_EQ(model.Text(IDC_WATCH_UNCHANGED), "0");
        model.UserSetCheck(IDC_WATCH_BLANK, true);
        model.UserSetText(IDC_WATCH_UNCHANGED, "30");
        model.UserSetText(IDC_WATCH_PING, "https://cam:s3cret@kuma.example/api/push/Ab3?status=up");
        model.UserSetText(IDC_WATCH_METRICS, prom);
        EXPECT_TRUE(handlers.command(IDOK, Notification::Clicked));
    };
    dlg->OnCommand(IDC_MONITORING, Notification::Clicked);
    EXPECT_EQ(values.watch, (settings::WatchSettings{1, 30, "https://cam:s3cret@kuma.example/api/push/Ab3?status=up", prom}));
    std::string said;
    EXPECT_TRUE(promtool::Accepts(prom, &said)) << said;
    Click(IDOK);
    EXPECT_EQ(registry.values.count("Warn when unchanged"), 1u);
    // The next run finds them, with no message about the load.
    dlg.reset();
    dialog = platform::DialogModel();
    values = app::ProgramValues();
    OpenWatched();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(values.watch.unchangedMinutes, 30);
    EXPECT_EQ(values.watch.warnWhenBlank, 1);
}

TEST_F(WatchPanel, TestSaysWhatTheMonitorAnsweredWithoutThePassword) {
    struct Answer {
        const char* name;
        long status;
        const char* body;
        const char* error;
        const char* says;
    } answers[] = {
        {"up", 200, "{\"ok\":true}", "", "The monitor answered 200: {\"ok\":true}"},
        {"unknown push token", 404, "{\"ok\":false,\"msg\":\"Monitor not found or not active.\"}",
         "the server answered 404", "The monitor answered 404: {\"ok\":false,\"msg\":\"Monitor not found"},
        {"refused", 0, "", "Couldn't connect to server", "No answer from https://cam@kuma.example/api/push/Ab3?status=up: Couldn't connect"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        fakes::FakeTransfer server;
        server.answer = [&a](const platform::TransferRequest&) {
            platform::TransferResult r;
            r.ok = a.status == 200;
            r.status = a.status;
            r.response = a.body;
            r.error = a.error;
            return r;
        };
        app::CMonitoringDlg* shown = nullptr;
        platform::DialogModel model;
        app::CMonitoringDlg monitoring(model, settings::WatchSettings{},
                                       [&server](const std::string& address, const std::atomic<bool>& abandon) {
                                           return publish::RunPing(server, address, false, abandon);
                                       });
        shown = &monitoring;
        monitoring.OnInitDialog();
        model.UserSetText(IDC_WATCH_PING, "https://cam:s3cret@kuma.example/api/push/Ab3?status=up");
        EXPECT_FALSE(monitoring.OnCommand(IDC_WATCH_PING_TEST, Notification::Clicked));
        EXPECT_FALSE(Has(model.Text(IDC_WATCH_RESULT), "s3cret")) << model.Text(IDC_WATCH_RESULT);
        shown->WaitForTest();
        EXPECT_TRUE(Has(model.Text(IDC_WATCH_RESULT), a.says)) << model.Text(IDC_WATCH_RESULT);
        EXPECT_FALSE(Has(model.Text(IDC_WATCH_RESULT), "s3cret"));
        EXPECT_TRUE(model.IsEnabled(IDC_WATCH_PING_TEST));
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].url, "https://cam:s3cret@kuma.example/api/push/Ab3?status=up");
    }
}

TEST_F(WatchPanel, ARefusedPingAddressFromTheFileIsToldAndNeverUsed) {
    const std::string hostile = "http://hc-ping.com/x\r\nX-Injected: 1";
    registry.keyExists = true;
    registry.values["Ping address"] = {platform::REG_SZ, std::vector<uint8_t>(hostile.begin(), hostile.end())};
    OpenWatched();
    EXPECT_TRUE(boxes.shown.empty()) << "no failure code for a new value";
    Click(IDC_START_STOP);
    Cycles(2);
    EXPECT_TRUE(monitor->Requests().empty());
    EXPECT_TRUE(Has(Json(), "\"ok\": true")) << "the status file is still written: watching is asked for";
}

}  // namespace
