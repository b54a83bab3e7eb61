#pragma once
// One run of the program: a fresh home and config folder, its own X server
// with openbox, the program's log, and a screenshot when the test failed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "res/dialog_template.h"

namespace e2e {

// The control panel's size in dialog units, for clicks placed by them: the
// template's own, so a row added to the panel moves no click.
const int kPanelWidthUnits = res::GrabDialogTemplate().width;
const int kPanelHeightUnits = res::GrabDialogTemplate().height;

// The values of a settings file; the defaults are those of the program's first run.
struct StoredSettings {
    std::string title = "Quorvane - Page Title";
    std::string pagePath;
    std::string caption = "Live from my desktop";
    int rateSeconds = 20;
    bool grabForeground = true;
    std::string moreLines;  // added as they are
};
std::string SettingsFileText(const StoredSettings& s);

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string home() const { return dir_.path() + "/home"; }
    std::string settingsPath() const { return home() + "/.config/quorvane/HKEY_USERS.reg"; }
    std::string webDir() const { return dir_.path() + "/web"; }

    // A complete settings file: the page in webDir(), the given rate in
    // seconds, the whole screen grabbed; `moreLines` are added as they are.
    void WriteSettings(int rateSeconds, const std::string& title = "Test page",
                       const std::string& pagePath = {}, const std::string& moreLines = {});

    // The program with these options, in the X session's environment and
    // `env`; `wrapper` runs before the program's own name (setpriv and its options).
    void StartProgram(const std::vector<std::string>& options = {}, const Environment& env = {},
                      const std::vector<std::string>& wrapper = {});
    // The control panel's window, after it has been mapped and activated.
    unsigned long WaitForPanel();
    // Waits for the program to end; its exit status, or -1 if it does not.
    int WaitForExit(double seconds = kPatience);
    std::string programLog() const { return ReadFile(dir_.path() + "/program.log"); }

    TempDir dir_;
    std::unique_ptr<XSession> x_;
    std::unique_ptr<Process> program_;
};

}  // namespace e2e
