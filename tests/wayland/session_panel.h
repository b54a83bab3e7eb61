#pragma once
// The control panel driven by a test or benchmark: ticks a second apart on
// the test's clock, with real time passing between them.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/grab_dlg.h"
#include "harness.h"
#include "platform/registry/registry_file.h"
#include "platform/wayland/portal_screen.h"
#include "platform/x11/x11_screen.h"
#include "res/control_ids.h"
#include "tests/fakes/fakes.h"

namespace wl {

struct PanelOptions {
    bool foreground = false;
    bool addText = false;
    std::string caption;
    bool addDateStamp = false;
    int textPosition = 0;
    std::string screenArea;  // "Screen area"
};

// The control panel on a real screen, its settings in `folder`: the real
// panel logic, settings file and image writer; only its window, timer and
// message boxes are fakes.
class Panel {
public:
    // On the portal screen, as in a Wayland session, or on `screen`.
    explicit Panel(const std::string& folder)
        : Panel(folder, std::make_unique<platform::wayland::PortalScreen>(platform::X11Screen::Open())) {}
    Panel(const std::string& folder, std::unique_ptr<platform::Screen> screen)
        : folder_(folder), screen_(std::move(screen)), registry_(folder + "/settings.reg") {
        dialog_.SetListener([this](int id) {
            if (id == res::IDC_STATUS) statusLines_.push_back(dialog_.Text(id));
        });
        dlg_ = std::make_unique<app::CGrabDlg>(services(), values_, folder + "/");
        dlg_->OnInitDialog();
        boxes_.shown.clear();
    }
    ~Panel() {
        if (values_.cycle.grabbing) dlg_->OnStartStop();
    }

    app::Services services() {
        return app::Services{dialog_, boxes_, timer_, clock_, *screen_, chooser_, registry_, window_};
    }

    void Configure(const PanelOptions& o) {
        settings::GrabSettings& s = values_.settings;
        s.pagePath = folder_ + "/page.html";
        s.outputDir = folder_ + "/";
        s.imageFormat = settings::kFormatBmp;
        s.addText = o.addText;
        s.captionText = o.caption;
        s.addDateStamp = o.addDateStamp;
        dialog_.SetCheck(res::IDC_GRAB_FOREGROUND, o.foreground);
        dialog_.SetCheck(res::IDC_GRAB_SCREEN, !o.foreground);
        dialog_.SetSelection(res::IDC_TEXT_POSITION, o.textPosition);
        values_.screenArea = o.screenArea;
    }

    void Start() { dlg_->OnStartStop(); }
    void SetPrivacy(const settings::PrivacySettings& privacy) { dlg_->SetPrivacySettings(privacy); }
    void SetIntervalSeconds(int seconds) { values_.cycle.intervalSeconds = seconds; }
    void SetFormat(int format) { values_.settings.imageFormat = format; }
    void SetKeepGoing(bool on) { values_.settings.keepGoing = on ? 1 : 0; }
    void SetChangesOnly(bool on) { values_.changesOnly = on ? 1 : 0; }
    int Quality() { return dialog_.Position(res::IDC_QUALITY); }
    bool Grabbing() const { return values_.cycle.grabbing; }
    std::string ImagePath() const { return folder_ + "/Quorvane.bmp"; }

    // Ticks a second apart (the clock is the test's) until `done` holds.
    bool TickUntil(const std::function<bool()>& done, double seconds, int pauseMs = 100) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            ++clock_.now;
            dlg_->OnTimer(app::kGrabTimerId);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        return done();
    }
    // One tick of timer `id` with the test's clock at `now`, as the window
    // delivers it; which timers run and how often is in Timers().
    void Fire(unsigned id, int64_t now) {
        clock_.now = now;
        dlg_->OnTimer(id);
    }
    const fakes::FakeTimer& Timers() const { return timer_; }
    bool ImageWritten(double seconds = e2e::kPatience) {
        return TickUntil([&] { return e2e::FileExists(ImagePath()); }, seconds);
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : boxes_.shown) texts.push_back(m.text);
        return texts;
    }
    const std::string& token() const { return values_.portalToken; }
    std::string StatusText() const { return dlg_->statusText(); }
    // Every text the status line showed, oldest first.
    const std::vector<std::string>& StatusLines() const { return statusLines_; }
    const std::string& PausedWords() const { return values_.pausedWords; }

private:
    std::string folder_;
    platform::DialogModel dialog_;
    fakes::FakeMessageBoxes boxes_;
    fakes::FakeTimer timer_;
    fakes::FakeClock clock_;
    std::unique_ptr<platform::Screen> screen_;
    fakes::FakeFileChooser chooser_;
    platform::FileRegistry registry_;
    fakes::FakeWindowHost window_;
    app::ProgramValues values_;
    std::unique_ptr<app::CGrabDlg> dlg_;
    std::vector<std::string> statusLines_;
};

}  // namespace wl
