// The ping through the program's own transfer (libcurl) to a push monitor
// of the test's own on 127.0.0.1: both address forms arrive as sent, the
// dialog's Test says what the monitor answered, a monitor that hangs is
// given up after the 10 s limit while later pings wait (only the newest),
// and one that refuses fails at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/curl/curl_transfer.h"
#include "publish/ping_address.h"
#include "publish/pinger.h"
#include "push_monitor.h"
#include "servers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

double SecondsSince(steady_clock::time_point start) {
    return std::chrono::duration<double>(steady_clock::now() - start).count();
}

TEST(Ping, BothFormsOfBothKindsReachTheMonitorAsSent) {
    publishtest::PushMonitor monitor;
    ASSERT_NE(monitor.port(), 0);
    publish::Pinger pinger(std::make_unique<platform::CurlTransfer>());
    const std::string kuma = monitor.Url("/api/push/Ab3?status=up&msg=OK&ping=");
    const std::string hc = monitor.Url("/5a1f0c2e-5b6e-4f3e-9d7a-0b1c2d3e4f50");
    const std::string why = "The screen is blank (one colour) since 12:03:05";
    const struct {
        std::string address;
        bool failure;
        const char* target;
    } pings[] = {
        {kuma, false, "/api/push/Ab3?status=up&msg=OK&ping="},
        {publish::FailureAddress(kuma, why), true,
         "/api/push/Ab3?status=down&msg=The%20screen%20is%20blank%20%28one%20colour%29%20since%2012%3A03%3A05&ping="},
        {hc, false, "/5a1f0c2e-5b6e-4f3e-9d7a-0b1c2d3e4f50"},
        {publish::FailureAddress(hc, why), true, "/5a1f0c2e-5b6e-4f3e-9d7a-0b1c2d3e4f50/fail"},
    };
    for (const auto& p : pings) {
        SCOPED_TRACE(p.target);
        pinger.Send(p.address, p.failure);
        ASSERT_TRUE(pinger.WaitIdle(seconds(20)));
        std::vector<publish::PingResult> results = pinger.TakeResults();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].ok) << results[0].error;
        EXPECT_EQ(results[0].failureForm, p.failure);
        EXPECT_EQ(monitor.Targets().back(), p.target);
    }
    EXPECT_EQ(monitor.Targets().size(), 4u);
}

TEST(Ping, TheTestSaysWhatTheMonitorAnswered) {
    publishtest::PushMonitor monitor;
    platform::CurlTransfer transfer;
    std::atomic<bool> abandon{false};
    publish::PingResult up = publish::RunPing(transfer, monitor.Url("/api/push/Ab3?status=up"), false, abandon);
    EXPECT_TRUE(up.ok);
    EXPECT_EQ(publish::AnswerText(up), "The monitor answered 200: {\"ok\":true}");
    publish::PingResult unknown = publish::RunPing(transfer, monitor.Url("/api/push/nope?status=up"), false, abandon);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(publish::AnswerText(unknown),
              "The monitor answered 404: {\"ok\":false,\"msg\":\"Monitor not found or not active.\"}");
}

TEST(Ping, AHangingMonitorIsGivenUpAfterTenSecondsAndOnlyTheNewestWaits) {
    publishtest::PushMonitor monitor;
    monitor.HangFirst(1);
    publish::Pinger pinger(std::make_unique<platform::CurlTransfer>());
    const auto start = steady_clock::now();
    pinger.Send(monitor.Url("/first"), false);
    while (monitor.Targets().empty() && SecondsSince(start) < 30) std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(monitor.Targets().size(), 1u) << "the first is in flight";
    // Handing over never waits on the network.
    const auto handing = steady_clock::now();
    for (const char* t : {"/second", "/third", "/newest"}) pinger.Send(monitor.Url(t), false);
    EXPECT_LT(SecondsSince(handing), 1.0);
    EXPECT_FALSE(pinger.WaitIdle(milliseconds(2000))) << "the first is still in flight";
    ASSERT_TRUE(pinger.WaitIdle(seconds(60)));
    const double took = SecondsSince(start);
    std::vector<publish::PingResult> results = pinger.TakeResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("imed out"), std::string::npos) << results[0].error;
    EXPECT_TRUE(results[1].ok) << results[1].error;
    EXPECT_GE(took, publish::kPingSeconds - 1.0);
    EXPECT_LT(took, publish::kPingSeconds + 20.0);
    EXPECT_EQ(monitor.Targets(), (std::vector<std::string>{"/first", "/newest"}));
}

TEST(Ping, ARefusingMonitorFailsAtOnceAndAClosingPingerAbandonsAHang) {
    const int closed = publishtest::FreePort();  // nothing listens there
    publish::Pinger pinger(std::make_unique<platform::CurlTransfer>());
    const auto start = steady_clock::now();
    pinger.Send("http://127.0.0.1:" + std::to_string(closed) + "/api/push/Ab3?status=up", false);
    ASSERT_TRUE(pinger.WaitIdle(seconds(20)));
    EXPECT_LT(SecondsSince(start), 5.0);
    std::vector<publish::PingResult> results = pinger.TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].status, 0);
    EXPECT_NE(publish::AnswerText(results[0]).find("No answer from http://127.0.0.1:"), std::string::npos)
        << publish::AnswerText(results[0]);

    publishtest::PushMonitor monitor;
    monitor.HangFirst(1);
    const auto closing = steady_clock::now();
    {
        publish::Pinger hanging(std::make_unique<platform::CurlTransfer>());
        hanging.Send(monitor.Url("/hang"), false);
        EXPECT_FALSE(hanging.WaitIdle(milliseconds(500)));
    }
    EXPECT_LT(SecondsSince(closing), 5.0) << "closing does not wait out the limit";
}

}  // namespace
