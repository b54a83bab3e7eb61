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
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/grab_dlg.h"
#include "app/monitoring_dlg.h"
#include "harness.h"
#include "platform/fltk/controls.h"
#include "platform/fltk/dialog_view.h"
#include "platform/fltk/display_scale.h"
#include "platform/fltk/link_label.h"
#include "platform/fltk/look.h"
#include "platform/fltk/message_boxes.h"
#include "platform/fltk/text_box.h"
#include "platform/fltk/window_host.h"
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
std::vector<Misfit> Misfits(Fl_Group& window) {
    std::vector<Misfit> out;
    for (int i = 0; i < window.children(); ++i) {
        Fl_Widget* w = window.child(i);
        // Group frames draw their caption in the frame; centred labels wrap
        // in a frame of their own.
        if (!w->label() || !*w->label() || dynamic_cast<platform::fltk::GroupFrame*>(w) ||
            ((w->align() & FL_ALIGN_WRAP) && !dynamic_cast<Fl_Light_Button*>(w)))
            continue;
        int need = 0, height = 0;
        int room = TextRoom(w);
        if (w->align() & FL_ALIGN_WRAP) {
            // Wrapped at the room it has: every line within it, all lines within the height.
            fl_font(w->labelfont(), w->labelsize());
            need = room;
            fl_measure(w->label(), need, height, 0);
        } else {
            w->measure_label(need, height);
        }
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

TEST(PanelFit, MonitoringDialogTextsFitAtEachResolution) {
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(std::to_string(r.dpi) + " dpi");
        platform::DialogModel model;
        app::BuildMonitoringDialogModel(model);
        DialogView view(res::MonitoringDialogTemplate(), model, platform::fltk::DialogFontFor(r.scale));
        view.Show();
        Settle();
        SaveScreenshot(view.window(), "fit-monitoring-" + std::to_string(r.dpi) + "dpi.png");
        for (const Misfit& m : Misfits(view.window()))
            ADD_FAILURE() << "\"" << m.text << "\" needs " << m.need << " px, has " << m.room;
        view.End();
    }
}

// Runs `inspect` on the modal window once it shows, then closes it with Escape.
void WhenModalShows(std::function<void(Fl_Window&)> inspect) {
    static std::function<void(Fl_Window&)> pending;
    pending = std::move(inspect);
    Fl::add_timeout(0.2, [](void*) {
        if (Fl_Window* modal = Fl::modal()) {
            pending(*modal);
            Fl::e_keysym = FL_Escape;
            Fl::e_text = const_cast<char*>("");
            Fl::e_length = 0;
            Fl::e_state = 0;
            Fl::handle(FL_KEYBOARD, modal);
        }
    });
}

template <class T>
T* ChildOfKind(Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i)
        if (auto* found = dynamic_cast<T*>(group.child(i))) return found;
    return nullptr;
}

TEST(MessageBoxFit, MarginsButtonOnTheRightWholeTextWithinTheScreen) {
    std::string words;
    for (int i = 0; i < 1500; ++i) words += "grabbing ";
    struct Case {
        const char* name;
        std::string text;
        unsigned type;
    };
    const Case cases[] = {
        {"short", "Please enter an integer.", platform::MB_OK},
        {"long path", "/" + std::string(40, 'x') + "/" + std::string(200, 'y') + "/Quorvane.jpg\nCould not open.",
         platform::MB_ICONEXCLAMATION},
        {"taller than the screen", words, platform::MB_ICONQUESTION},
    };
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh);
    for (const Resolution& r : kResolutions) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(r.dpi) + " dpi, " + c.name);
            const platform::fltk::DialogFont font = platform::fltk::DialogFontFor(r.scale);
            fl_font(font.face, font.size);
            const int fontHeight = fl_height();
            bool shown = false;
            WhenModalShows([&](Fl_Window& box) {
                shown = true;
                SaveScreenshot(static_cast<Fl_Double_Window&>(box),
                               "box-" + std::to_string(r.dpi) + "dpi-" + std::to_string(&c - cases) + ".png");
                EXPECT_LE(box.w(), sw);
                EXPECT_LE(box.h(), sh);
                for (const Misfit& m : Misfits(box))
                    ADD_FAILURE() << "\"" << m.text.substr(0, 40) << "\" needs " << m.need << " px, has " << m.room;
                Fl_Button* ok = ChildOfKind<Fl_Button>(box);
                ASSERT_NE(ok, nullptr);
                // The button sits at the right, a font height or so from the edges.
                int right = box.w() - (ok->x() + ok->w());
                EXPECT_GE(right, fontHeight);
                EXPECT_LE(right, 2 * fontHeight);
                EXPECT_GE(box.h() - (ok->y() + ok->h()), fontHeight - 1);
                for (int i = 0; i < box.children(); ++i) {
                    Fl_Widget* w = box.child(i);
                    if (w == ok) continue;
                    EXPECT_GE(w->x(), fontHeight);
                    EXPECT_GE(w->y(), fontHeight - 1);
                    EXPECT_GE(box.w() - (w->x() + w->w()), fontHeight - 1);
                    EXPECT_LE(w->y() + w->h(), ok->y());
                    EXPECT_LE(w->x() + w->w(), ok->x() + ok->w());  // nothing reaches further right
                }
                int images = 0;
                for (int i = 0; i < box.children(); ++i) images += box.child(i)->image() != nullptr;
                EXPECT_EQ(images, c.type == platform::MB_OK ? 0 : 1);
            });
            platform::fltk::FltkMessageBoxes boxes(font, r.scale);
            boxes.Show(c.text, c.type);
            EXPECT_TRUE(shown);
        }
    }
}

// What a paste from the clipboard brings.
class PasteTarget : public Fl_Widget {
public:
    PasteTarget() : Fl_Widget(0, 0, 1, 1) {}
    void draw() override {}
    int handle(int event) override {
        if (event != FL_PASTE) return Fl_Widget::handle(event);
        pasted = std::string(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
        return 1;
    }
    std::string pasted;
};

std::string Clipboard() {
    PasteTarget target;
    Fl::paste(target, 1);
    for (int i = 0; i < 50 && target.pasted.empty(); ++i) Fl::wait(0.02);
    return target.pasted;
}

void PressCtrlC(Fl_Window& window) {
    Fl::e_keysym = 'c';
    Fl::e_text = const_cast<char*>("\x03");
    Fl::e_length = 1;
    Fl::e_state = FL_CTRL;
    Fl::handle(FL_KEYBOARD, &window);
}

TEST(MessageBoxText, AnUnbreakableCommandWrapsInsideAndTheTextCanBeCopied) {
    // The words of an unknown host's refusal, its command a line longer than the box.
    const std::string command = "ssh-keyscan -p 2222 -t ed25519 127.0.0.1 >> ~/.ssh/known_hosts";
    const std::string text =
        "127.0.0.1:2222 is not in ~/.ssh/known_hosts; it shows the ssh-ed25519 key "
        "SHA256:7Xj0Gm1uYb4oQm3pTq7y2sXwE9vZcR5nLhKdAaBbCcDdEe" + std::string(60, 'F') +
        ". Refused. If that is your server's key, add it with " + command;
    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(std::to_string(r.dpi) + " dpi");
        const platform::fltk::DialogFont font = platform::fltk::DialogFontFor(r.scale);
        bool shown = false;
        std::string whole, part;
        WhenModalShows([&](Fl_Window& box) {
            shown = true;
            SaveScreenshot(static_cast<Fl_Double_Window&>(box), "box-copy-" + std::to_string(r.dpi) + "dpi.png");
            auto* words = ChildOfKind<platform::fltk::TextBox>(box);
            ASSERT_NE(words, nullptr);
            // Every line inside the box, none hidden below it: no scrolling needed.
            fl_font(words->textfont(), words->textsize());
            EXPECT_LE(words->Lines() * fl_height() + platform::fltk::TextBox::VerticalInset(), words->h());
            EXPECT_LE(words->x() + words->w(), box.w());
            // Nothing selected: Ctrl+C copies the whole message as it was given.
            PressCtrlC(box);
            whole = Clipboard();
            // A drag over the first line selects part of it, and Ctrl+C copies that.
            Fl::e_x = words->x() + 4;
            Fl::e_y = words->y() + fl_height() / 2 + 1;
            Fl::e_keysym = 0;
            Fl::e_state = 0;
            Fl::e_is_click = 0;
            Fl::e_clicks = 0;
            words->handle(FL_PUSH);
            Fl::e_x = words->x() + words->w() / 2;
            Fl::e_state = FL_BUTTON1;
            words->handle(FL_DRAG);
            words->handle(FL_RELEASE);
            PressCtrlC(box);
            part = Clipboard();
        });
        platform::fltk::FltkMessageBoxes boxes(font, r.scale);
        boxes.Show(text, platform::MB_ICONEXCLAMATION);
        EXPECT_TRUE(shown);
        EXPECT_EQ(whole, text);
        EXPECT_FALSE(part.empty());
        EXPECT_LT(part.size(), text.size());
        EXPECT_EQ(text.rfind(part, 0), 0u) << part;
    }
}

// Whether every 2x2 block of a picture is one colour: a small one enlarged.
bool PixelDoubled(Fl_Image* image) {
    auto* pixmap = dynamic_cast<Fl_Pixmap*>(image);
    if (!pixmap) return false;
    Fl_RGB_Image rgb(pixmap, FL_GRAY);
    const auto* data = reinterpret_cast<const unsigned char*>(rgb.data()[0]);
    const int d = rgb.d(), w = rgb.w();
    auto at = [&](int x, int y) { return std::string(reinterpret_cast<const char*>(data) + (y * w + x) * d, d); };
    for (int y = 0; y + 1 < rgb.h(); y += 2)
        for (int x = 0; x + 1 < w; x += 2)
            if (at(x, y) != at(x + 1, y) || at(x, y) != at(x, y + 1) || at(x, y) != at(x + 1, y + 1))
                return false;
    return true;
}

TEST(AboutBox, LinkOpensTheHomePageOkAtTheBottomRightIconAtTheScale) {
    e2e::TempDir bin;
    const std::string opened = bin.path() + "/opened";
    // The desktop's opener, standing in for the browser: it notes its arguments.
    e2e::WriteFile(bin.path() + "/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened + ".part'\nmv '" + opened +
                                                 ".part' '" + opened + "'\n");
    chmod((bin.path() + "/xdg-open").c_str(), 0755);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.path() + ":" + path).c_str(), 1);

    for (const Resolution& r : kResolutions) {
        SCOPED_TRACE(std::to_string(r.dpi) + " dpi");
        unlink(opened.c_str());
        bool shown = false;
        WhenModalShows([&](Fl_Window& about) {
            shown = true;
            SaveScreenshot(static_cast<Fl_Double_Window&>(about), "about-" + std::to_string(r.dpi) + "dpi.png");
            auto* ok = ChildOfKind<Fl_Button>(about);
            ASSERT_NE(ok, nullptr);
            // As far from the right edge as from the bottom, below everything else.
            EXPECT_EQ(about.w() - (ok->x() + ok->w()), about.h() - (ok->y() + ok->h()));
            for (int i = 0; i < about.children(); ++i) {
                Fl_Widget* w = about.child(i);
                if (w == ok) continue;
                EXPECT_LE(w->y() + w->h(), ok->y()) << (w->label() ? w->label() : "the icon");
                // The picture drawn for this scale, not the small one enlarged.
                if (w->image()) {
                    EXPECT_EQ(w->image()->w(), static_cast<int>(32 * r.scale));
                    if (r.scale == 2.0) {
                        EXPECT_FALSE(PixelDoubled(w->image()));
                    }
                }
            }
            auto* link = ChildOfKind<platform::fltk::LinkLabel>(about);
            ASSERT_NE(link, nullptr);
            EXPECT_STREQ(link->tooltip(), "https://quorvane.example/");
            Fl::e_x = link->x() + link->w() / 2;
            Fl::e_y = link->y() + link->h() / 2;
            link->handle(FL_PUSH);
            link->handle(FL_RELEASE);
        });
        platform::fltk::RunAboutBox(platform::fltk::DialogFontFor(r.scale), r.scale, nullptr);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::FileExists(opened); }, e2e::kPatience)) << "xdg-open did not run";
        EXPECT_EQ(e2e::ReadFile(opened), "https://quorvane.example/\n");
    }
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
