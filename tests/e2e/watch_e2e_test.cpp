// The program under Xvfb and openbox watching its screen: the root turned
// black (xsetroot -solid black) with the panel iconified is a blank screen,
// told in the log, the status file, the metrics file (checked by promtool)
// and the ping to a push monitor of the test's own; a pattern on the root
// is the screen again, told the same ways. The caption and date stamp are
// on throughout: they do not hide a blank screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../promtool_check.h"
#include "harness.h"
#include "panel_fixture.h"
#include "tests/publish/push_monitor.h"

namespace e2e {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Watch : public PanelTest {
protected:
    std::string statusFile() const { return webDir() + "/Quorvane.json"; }
    std::string metrics() const { return webDir() + "/quorvane.prom"; }
    bool StatusSays(const std::string& part) {
        return WaitUntil([&] { return Has(ReadFile(statusFile()), part); }, kPatience);
    }
    bool MonitorGot(const std::string& part, size_t from = 0) {
        return WaitUntil([&] {
            const std::vector<std::string> targets = monitor_.Targets();
            for (size_t i = from; i < targets.size(); ++i)
                if (Has(targets[i], part)) return true;
            return false;
        }, kPatience);
    }
    bool MetricsSay(const std::string& line) {
        bool said = WaitUntil([&] { return Has(ReadFile(metrics()), "\n" + line + "\n"); }, kPatience);
        std::string lint;
        EXPECT_TRUE(promtool::Accepts(metrics(), &lint)) << lint << ReadFile(metrics());
        return said;
    }
    publishtest::PushMonitor monitor_;
};

TEST_F(Watch, ABlankScreenAndItsRecoveryAreToldEveryWay) {
    ASSERT_NE(monitor_.port(), 0);
    e2e::Run({"xsetroot", "-solid", "black"}, x_->env());
    StoredSettings s;
    s.pagePath = webDir() + "/cam.html";
    s.rateSeconds = 5;
    s.grabForeground = false;
    s.moreLines = "\"Warn when blank\"=hex:01,00,00,00\n"
                  "\"Ping address\"=\"" + monitor_.Url("/api/push/Ab3?status=up&msg=OK&ping=") + "\"\n"
                  "\"Metrics file\"=\"" + metrics() + "\"\n";
    WriteFile(settingsPath(), SettingsFileText(s));
    // The monitor is on this machine: no proxy may stand between.
    StartProgram({"--start", "--minimized"}, {"no_proxy=*", "NO_PROXY=*"});
    unsigned long panel = 0;
    ASSERT_TRUE(WaitUntil([&] { return (panel = x_->FindAnyWindow("Quorvane")) != 0; }, kPatience));
    ASSERT_TRUE(WaitUntil([&] { return x_->WindowState(panel) == "Iconic"; }, kPatience)) << x_->WindowState(panel);

    EXPECT_TRUE(StatusSays("\"screen\": \"blank\"")) << ReadFile(statusFile());
    EXPECT_TRUE(Has(ReadFile(statusFile()), "\"ok\": false")) << ReadFile(statusFile());
    EXPECT_TRUE(Has(ReadFile(statusFile()), "\"state\": \"grabbing\"")) << "the picture is still published";
    EXPECT_TRUE(WaitUntil([&] { return Has(programLog(), "The screen is blank (one colour) since "); }, kPatience))
        << programLog();
    EXPECT_TRUE(MetricsSay("quorvane_screen_blank 1"));
    EXPECT_TRUE(MonitorGot("/api/push/Ab3?status=down&msg=The%20screen%20is%20blank%20%28one%20colour%29%20since%20"))
        << monitor_.Targets().size();

    const size_t before = monitor_.Targets().size();
    e2e::Run({"xsetroot", "-mod", "16", "16"}, x_->env());
    EXPECT_TRUE(StatusSays("\"screen\": \"shown\"")) << ReadFile(statusFile());
    EXPECT_TRUE(StatusSays("\"ok\": true")) << ReadFile(statusFile());
    EXPECT_TRUE(WaitUntil([&] { return Has(programLog(), "The screen shows again since "); }, kPatience))
        << programLog();
    EXPECT_TRUE(MetricsSay("quorvane_screen_blank 0"));
    EXPECT_TRUE(MonitorGot("/api/push/Ab3?status=up&msg=OK&ping=", before));
    // One telling per run of blank pictures, however many there were.
    size_t told = 0;
    const std::string log = programLog();
    for (size_t at = log.find("The screen is blank"); at != std::string::npos; at = log.find("The screen is blank", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << log;
    EXPECT_TRUE(program_->Running());
}

}  // namespace
}  // namespace e2e
