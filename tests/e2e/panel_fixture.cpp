#include "panel_fixture.h"

#include <filesystem>

namespace e2e {

void PanelTest::SetUp() {
    std::filesystem::create_directories(home() + "/.config");
    std::filesystem::create_directories(webDir());
    x_ = std::make_unique<XSession>(1280, 1024, 24, true, home());
}

void PanelTest::TearDown() {
    if (HasFailure()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        x_->Screenshot(std::string(E2E_ARTIFACT_DIR) + "/failed-" + name + ".png");
        std::cerr << "program log:\n" << programLog() << "\n";
    }
    program_.reset();
    x_.reset();
}

std::string SettingsFileText(const StoredSettings& s) {
    auto hex32 = [](int v) {
        char buf[32];
        snprintf(buf, sizeof buf, "hex:%02x,%02x,%02x,%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff,
                 (v >> 24) & 0xff);
        return std::string(buf);
    };
    std::string caption = "hex:";
    for (size_t i = 0; i < s.caption.size(); ++i) {
        char buf[8];
        snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", static_cast<unsigned char>(s.caption[i]));
        caption += buf;
    }
    return "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n"
           "\"Edit Title\"=\"" + s.title + "\"\n"
           "\"Pathname\"=\"" + s.pagePath + "\"\n"
           "\"Password\"=" + caption + "\n"
           "\"Add text\"=hex:01,00,00,00\n"
           "\"DateStamp\"=hex:01,00,00,00\n"
           "\"User freq\"=" + hex32(s.rateSeconds) + "\n"
           "\"User pos\"=hex:02\n"
           "\"User format\"=hex:00\n"
           "\"User size\"=hex:04\n"
           "\"User fore\"=hex:0" + (s.grabForeground ? "1" : "0") + "\n"
           "\"User time\"=hex:00\n"
           "\"Bitmap hdr\"=hex:00\n"
           "\"User quality\"=hex:3c\n" + s.moreLines;
}

void PanelTest::WriteSettings(int rateSeconds, const std::string& title, const std::string& pagePath,
                              const std::string& moreLines) {
    StoredSettings s;
    s.title = title;
    s.pagePath = pagePath.empty() ? webDir() + "/cam.html" : pagePath;
    s.caption = "e2e";
    s.rateSeconds = rateSeconds;
    s.grabForeground = false;
    s.moreLines = moreLines;
    WriteFile(settingsPath(), SettingsFileText(s));
}

void PanelTest::StartProgram(const std::vector<std::string>& options, const Environment& env,
                             const std::vector<std::string>& wrapper) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(QUORVANE_EXE);
    argv.insert(argv.end(), options.begin(), options.end());
    Environment all = x_->env();
    all.insert(all.end(), env.begin(), env.end());
    program_ = std::make_unique<Process>(argv, all, dir_.path() + "/program.log");
}

unsigned long PanelTest::WaitForPanel() {
    unsigned long panel = x_->WaitForWindow("Quorvane");
    return panel && x_->Activate(panel) ? panel : 0;
}

int PanelTest::WaitForExit(double seconds) {
    int status = -1;
    if (!program_->Wait(seconds, &status)) return -1;
    return status;
}

}  // namespace e2e
