// The panel and the About box at 96, 144 and 192 dpi on a real X server:
// every label, check box, radio button and push button has room for its
// whole text in the font in use, and a label sits centred on the field it
// names; a long page path shows its end. Screenshots of each land in this
// build folder.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/grab_dlg.h"
#include "harness.h"
#include "platform/fltk/controls.h"
#include "platform/fltk/dialog_view.h"
#include "platform/fltk/display_scale.h"
#include "platform/fltk/look.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

// Brings X11's macros: after the test headers.
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace {

using platform::fltk::DialogView;

class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<e2e::TempDir>();
        x_ = std::make_unique<e2e::XSession>(1920, 1080, 24, false, home_->path());
        setenv("DISPLAY", x_->display().c_str(), 1);
        platform::fltk::UseDesktopLook();
    }
    void TearDown() override { x_.reset(); }
    static e2e::XSession& x() { return *x_; }

private:
    std::unique_ptr<e2e::TempDir> home_;
    static std::unique_ptr<e2e::XSession> x_;
};
std::unique_ptr<e2e::XSession> XServer::x_;

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new XServer);

void Settle() {
    for (int i = 0; i < 20; ++i) Fl::wait(0.01);
}

// The pixels FLTK gives a widget's text, the way its draw() lays it out.
int TextRoom(Fl_Widget* w) {
    if (dynamic_cast<Fl_Light_Button*>(w)) {
        // Check and radio buttons: the mark takes a square less a sixth.
        return w->w() - (std::min(w->w(), w->h()) - w->h() / 6);
    }
    int room = w->w() - Fl::box_dw(w->box());
    // A left-aligned label inside its box starts 3 pixels in.
    if (!dynamic_cast<Fl_Button*>(w) && (w->align() & FL_ALIGN_LEFT) && room > 11) room -= 3;
    return room;
}

struct Misfit {
    std::string text;
    int need, room;
};

// Every widget whose text needs more room than it has, or is taller.
std::vector<Misfit> Misfits(Fl_Double_Window& window) {
    std::vector<Misfit> out;
    for (int i = 0; i < window.children(); ++i) {
        Fl_Widget* w = window.child(i);
        // Group frames draw their caption in the frame; centred labels wrap.
        if (!w->label() || !*w->label() || dynamic_cast<platform::fltk::GroupFrame*>(w) ||
            (w->align() & FL_ALIGN_WRAP))
            continue;
        int need = 0, height = 0;
        w->measure_label(need, height);
        int room = TextRoom(w);
        if (need > room || height > w->h()) out.push_back({w->label(), need, room});
    }
    return out;
}

void SaveScreenshot(Fl_Double_Window& window, const std::string& name) {
    e2e::Run({"/usr/bin/import", "-window", std::to_string(fl_xid(&window)),
              std::string(E2E_ARTIFACT_DIR) + "/" + name},
             XServer::x().env());
}

// Left-aligned labels and the field to their right on the same row.
void ExpectLabelsCentredOnTheirFields(Fl_Double_Window& window) {
    for (int i = 0; i < window.children(); ++i) {
        Fl_Widget* label = window.child(i);
        if (dynamic_cast<Fl_Button*>(label) || dynamic_cast<platform::fltk::GroupFrame*>(label) ||
            !label->label() || !(label->align() & FL_ALIGN_LEFT))
            continue;
        Fl_Widget* field = nullptr;
        for (int j = 0; j < window.children(); ++j) {
            Fl_Widget* o = window.child(j);
            bool sameRow = o->y() < label->y() + label->h() && label->y() < o->y() + o->h();
            if (o != label && sameRow && o->x() > label->x() && o->h() < window.h() / 3 &&
                (!field || o->x() < field->x()))
                field = o;
        }
        if (!field) continue;
        EXPECT_NEAR(2 * label->y() + label->h(), 2 * field->y() + field->h(), 2) << label->label();
        EXPECT_LE(label->x() + label->w(), field->x()) << label->label();
    }
}

struct Resolution {
    int dpi;
    double scale;
};
const Resolution kResolutions[] = {{96, 1.0}, {144, 1.5}, {192, 2.0}};

TEST(PanelFit, EveryTextFitsItsBoxAtEachResolution) {
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(std::to_string(r.dpi) + " dpi");
        platform::DialogModel model;
        app::BuildGrabDialogModel(model);
        model.SetText(res::IDC_PAGE_PATH, "/home/ann/public_html/cam/Quorvane.html");
        model.SetText(res::IDC_START_STOP, "Stop &grabbing");  // the longer of its two captions
        DialogView view(res::GrabDialogTemplate(), model, platform::fltk::DialogFontFor(r.scale));
        view.Show();
        Settle();
        SaveScreenshot(view.window(), "fit-panel-" + std::to_string(r.dpi) + "dpi.png");
        for (const Misfit& m : Misfits(view.window()))
            ADD_FAILURE() << "\"" << m.text << "\" needs " << m.need << " px, has " << m.room;
        ExpectLabelsCentredOnTheirFields(view.window());
        // The field keeps the end of a long path in view; the tooltip has it whole.
        auto* path = static_cast<Fl_Input*>(view.widget(res::IDC_PAGE_PATH));
        EXPECT_STREQ(path->tooltip(), "/home/ann/public_html/cam/Quorvane.html");
        EXPECT_EQ(path->position(), path->size());
        view.End();
    }
}

TEST(PanelFit, AboutBoxTextsFitAtEachResolution) {
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(std::to_string(r.dpi) + " dpi");
        const res::DialogTemplate& about = res::AboutDialogTemplate();
        platform::DialogModel model;
        model.AddControl(res::IDOK, platform::ControlKind::DefaultPushButton, "OK");
        DialogView view(about, model, platform::fltk::DialogFontFor(r.scale));
        view.Show();
        Settle();
        SaveScreenshot(view.window(), "fit-about-" + std::to_string(r.dpi) + "dpi.png");
        for (const Misfit& m : Misfits(view.window()))
            ADD_FAILURE() << "\"" << m.text << "\" needs " << m.need << " px, has " << m.room;
        view.End();
    }
}

}  // namespace
