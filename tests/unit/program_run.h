#pragma once
// One run of the program over a real settings file: construct the control
// panel on fakes and open its window.
#include <memory>
#include <string>

#include "app/grab_dlg.h"
#include "panel_input.h"
#include "platform/registry/registry_file.h"
#include "tests/fakes/fake_screen.h"
#include "tests/fakes/fakes.h"

// One run of the program: construct, open the window.
struct ProgramRun {
    explicit ProgramRun(const std::string& file, publish::UploadWorker* uploads = nullptr,
                        platform::LockWatch* locks = nullptr)
        : registry(file) {
        app::Services services{dialog, boxes, timer, clock, screen, chooser, registry, window, &notifier};
        services.uploads = uploads;
        services.locks = locks;
        dlg = std::make_unique<app::CGrabDlg>(services, values, "/home/ann/");
        dlg->OnInitDialog();
    }
    PanelInput input() { return PanelInput{dialog, *dlg}; }
    void TypeAndLeave(int id, const std::string& text) { input().TypeAndLeave(id, text); }
    void Pick(int id, int index) { input().Pick(id, index); }
    void Toggle(int id) { input().Click(id); }
    const settings::GrabSettings& s() const { return values.settings; }

    platform::DialogModel dialog;
    fakes::FakeMessageBoxes boxes;
    fakes::FakeTimer timer;
    fakes::FakeClock clock;
    fakes::FakeScreen screen{320, 240};
    fakes::FakeFileChooser chooser;
    platform::FileRegistry registry;
    fakes::FakeWindowHost window;
    fakes::FakeNotifier notifier;
    app::ProgramValues values;
    std::unique_ptr<app::CGrabDlg> dlg;
};
