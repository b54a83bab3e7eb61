#pragma once
// One run of the program: a fresh home and config folder, its own X server
// with openbox, the program's log, and a screenshot when the test failed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string home() const { return dir_.path() + "/home"; }
    std::string settingsPath() const { return home() + "/.config/quorvane/HKEY_USERS.reg"; }
    std::string webDir() const { return dir_.path() + "/web"; }

    // A complete settings file: the page in webDir(), the given rate in
    // seconds, the whole screen grabbed.
    void WriteSettings(int rateSeconds, const std::string& title = "Test page",
                       const std::string& pagePath = {});

    // `wrapper` runs before the program's own name (setpriv and its options).
    void StartProgram(const std::vector<std::string>& wrapper = {});
    // The control panel's window, after it has been mapped and activated.
    unsigned long WaitForPanel();
    // Waits for the program to end; its exit status, or -1 if it does not.
    int WaitForExit(double seconds = 10);
    std::string programLog() const { return ReadFile(dir_.path() + "/program.log"); }

    TempDir dir_;
    std::unique_ptr<XSession> x_;
    std::unique_ptr<Process> program_;
};

}  // namespace e2e
