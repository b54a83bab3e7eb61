#pragma once
// A control panel on fakes: no window, a clock the test sets, clicks the
// test makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/grab_dlg.h"
#include "panel_input.h"
#include "res/control_ids.h"
#include "tests/fakes/fake_registry.h"
#include "tests/fakes/fake_screen.h"
#include "tests/fakes/fakes.h"

class DialogFixture : public ::testing::Test {
public:
    DialogFixture() : screen(320, 240) {}

    // Builds the dialog (running the store) and opens its window.
    void Open() {
        Construct();
        Init();
    }
    void Construct() { dlg = std::make_unique<app::CGrabDlg>(services(), values, "/home/ann/"); }
    void Init() {
        dlg->OnInitDialog();
        boxes.shown.clear();
    }

    app::Services services() {
        app::Services made{dialog, boxes, timer, clock, screen, chooser, registry, window, &notifier, autostart};
        made.uploads = uploads;
        return made;
    }

    PanelInput input() { return PanelInput{dialog, *dlg}; }
    void TypeAndLeave(int id, const std::string& text) { input().TypeAndLeave(id, text); }
    void Pick(int id, int index) { input().Pick(id, index); }
    void Click(int id) { input().Click(id); }

    settings::GrabSettings& s() { return values.settings; }
    grab::GrabCycleState& cycle() { return values.cycle; }

    platform::DialogModel dialog;
    fakes::FakeMessageBoxes boxes;
    fakes::FakeTimer timer;
    fakes::FakeClock clock;
    fakes::FakeScreen screen;
    fakes::FakeFileChooser chooser;
    fakes::FakeRegistry registry;
    fakes::FakeWindowHost window;
    fakes::FakeNotifier notifier;
    platform::Autostart* autostart = nullptr;  // set before Open to have one
    publish::UploadWorker* uploads = nullptr;  // likewise
    app::ProgramValues values;
    std::unique_ptr<app::CGrabDlg> dlg;
};
