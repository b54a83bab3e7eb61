// The dialog view on a real X server, without a window manager: model
// changes show in the widgets, what the user does reaches the model and then
// the handler, the keys a dialog knows, and the timer's ticks.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Slider.H>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/grab_dlg.h"
#include "harness.h"
#include "platform/fltk/dialog_view.h"
#include "platform/fltk/display_scale.h"
#include "platform/fltk/timer.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

// Brings X11's macros: after the test headers.
#include <FL/fl_draw.H>

namespace {

using platform::Notification;
using platform::fltk::DialogView;

class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<e2e::TempDir>();
        x_ = std::make_unique<e2e::XSession>(1024, 768, 24, false, home_->path());
        setenv("DISPLAY", x_->display().c_str(), 1);
        // The view opens the display when it first measures its font.
    }
    void TearDown() override { x_.reset(); }

private:
    std::unique_ptr<e2e::TempDir> home_;
    std::unique_ptr<e2e::XSession> x_;
};

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new XServer);

void Settle() {
    for (int i = 0; i < 20; ++i) Fl::wait(0.01);
}

// A key as X would deliver it to the window.
void Press(DialogView& view, int key, const char* text = "", int state = 0) {
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(strlen(text));
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, &view.window());
}

class View : public ::testing::Test {
protected:
    View() {
        app::BuildGrabDialogModel(model);
        model.AddString(res::IDC_RATE_UNIT, "second(s)");
        model.AddString(res::IDC_RATE_UNIT, "minute(s)");
        model.SetSelection(res::IDC_RATE_UNIT, 0);
        view = std::make_unique<DialogView>(res::GrabDialogTemplate(), model,
                                            platform::fltk::DialogFontFor(1.0));
        view->SetCommandHandler([this](int id, Notification n) { commands.emplace_back(id, n); });
        view->SetCancelHandler([this] { ++cancels; });
        view->SetSystemMenu("&About", 16, [this](unsigned id) { sysCommands.push_back(id); });
    }
    void Show() {
        model.SetFocus(res::IDC_BROWSE);
        view->Show();
        Settle();
    }
    template <class W>
    W* widget(int id) {
        return static_cast<W*>(view->widget(id));
    }

    platform::DialogModel model;
    std::unique_ptr<DialogView> view;
    std::vector<std::pair<int, Notification>> commands;
    int cancels = 0;
    std::vector<unsigned> sysCommands;
};

TEST_F(View, ProgramChangesShowInTheWidgets) {
    model.Enable(res::IDC_BROWSE, false);
    EXPECT_FALSE(widget<Fl_Widget>(res::IDC_BROWSE)->active());
    model.Enable(res::IDC_BROWSE, true);
    EXPECT_TRUE(widget<Fl_Widget>(res::IDC_BROWSE)->active());

    model.SetText(res::IDC_START_STOP, "Stop &grabbing");
    EXPECT_STREQ(widget<Fl_Widget>(res::IDC_START_STOP)->label(), "Stop &grabbing");
    model.SetText(res::IDC_TITLE, "My page");
    EXPECT_STREQ(widget<Fl_Input>(res::IDC_TITLE)->value(), "My page");

    auto* unit = widget<Fl_Choice>(res::IDC_RATE_UNIT);
    EXPECT_EQ(unit->size(), 3);  // two entries and the terminator
    EXPECT_EQ(unit->value(), 0);
    model.SetSelection(res::IDC_RATE_UNIT, 1);
    EXPECT_EQ(unit->value(), 1);
    EXPECT_STREQ(unit->text(), "minute(s)");

    model.SetPosition(res::IDC_QUALITY, 75);
    EXPECT_EQ(widget<Fl_Slider>(res::IDC_QUALITY)->value(), 75);

    model.SetTip(res::IDC_OPEN_PAGE, "Serve /srv/www/ only");
    EXPECT_STREQ(widget<Fl_Widget>(res::IDC_OPEN_PAGE)->tooltip(), "Serve /srv/www/ only");

    // One radio group: the model clears the other one, the view shows it.
    model.SetCheck(res::IDC_GRAB_FOREGROUND, true);
    model.SetCheck(res::IDC_GRAB_SCREEN, true);
    EXPECT_EQ(widget<Fl_Button>(res::IDC_GRAB_SCREEN)->value(), 1);
    EXPECT_EQ(widget<Fl_Button>(res::IDC_GRAB_FOREGROUND)->value(), 0);
    EXPECT_TRUE(commands.empty());
}

TEST_F(View, TheStatusLineShowsItsTextAndNeverTakesTheFocus) {
    Show();
    ASSERT_EQ(Fl::focus(), widget<Fl_Widget>(res::IDC_BROWSE));
    const char* text = "Cannot write /srv/cam/Quorvane.jpg: No space left on device (12:03:05)";
    model.SetText(res::IDC_STATUS, text);
    Settle();
    auto* status = widget<Fl_Input>(res::IDC_STATUS);
    EXPECT_STREQ(status->value(), text);
    EXPECT_STREQ(status->tooltip(), text);
    EXPECT_EQ(Fl::focus(), widget<Fl_Widget>(res::IDC_BROWSE)) << "the update took the focus";

    // Too long for the field: its start shows, the address gives up its
    // middle, and the tooltip has it whole.
    const std::string refused =
        "Cannot upload to sftp://cam@127.0.0.1:8099/srv/www/cameras/front/: Failed to connect to 127.0.0.1 "
        "port 8099 after 0 ms: Couldn't connect to server (12:03:05)";
    model.SetText(res::IDC_STATUS, refused);
    Settle();
    const std::string shown = status->value();
    EXPECT_EQ(shown.rfind("Cannot upload to sftp", 0), 0u) << shown;
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    EXPECT_LT(shown.size(), refused.size());
    EXPECT_EQ(status->position(), 0);
    fl_font(status->textfont(), status->textsize());
    EXPECT_LE(fl_width(shown.c_str()), status->w() - Fl::box_dw(status->box())) << shown;
    EXPECT_EQ(std::string(status->tooltip()), refused);
    // Recovered: no old error stays in the tooltip.
    const char* again = "Uploaded 12:03:10 to sftp://cam@127.0.0.1:8099/ \u00b7 412 KB \u00b7 0.3 s";
    model.SetText(res::IDC_STATUS, again);
    Settle();
    EXPECT_STREQ(status->value(), again);
    EXPECT_STREQ(status->tooltip(), again);
    EXPECT_TRUE(status->readonly());
    EXPECT_FALSE(status->visible_focus());
    // Tab goes round the tab stops and past the status line.
    for (int i = 0; i < 40; ++i) {
        Press(*view, FL_Tab);
        EXPECT_NE(Fl::focus(), status);
    }
    // The caption too long for its place in the Host PC group runs on to a second line.
    EXPECT_TRUE(widget<Fl_Widget>(res::IDC_KEEP_GOING)->align() & FL_ALIGN_WRAP);
    EXPECT_FALSE(widget<Fl_Widget>(res::IDC_ADD_TEXT)->align() & FL_ALIGN_WRAP);
}

// Every cycle gives the status line a new text and sets controls to the
// values they have: only the status line is drawn again, and nothing at all
// while the panel is an icon.
TEST_F(View, ANewStatusRedrawsTheStatusLineAloneAndNothingWhileIconified) {
    Show();
    auto* status = widget<Fl_Input>(res::IDC_STATUS);
    auto damaged = [this] {
        std::vector<std::string> out;
        Fl_Window& window = view->window();
        for (int i = 0; i < window.children(); ++i)
            if (window.child(i)->damage()) out.push_back(window.child(i)->label() ? window.child(i)->label() : "?");
        return out;
    };
    ASSERT_TRUE(damaged().empty());
    model.SetText(res::IDC_STATUS, "Last image 12:03:05 \u00b7 412 KB \u00b7 38 ms");
    // What a cycle sets again without changing it.
    model.SetText(res::IDC_START_STOP, model.Text(res::IDC_START_STOP));
    model.Enable(res::IDC_BROWSE, true);
    model.SetCheck(res::IDC_ADD_TEXT, model.IsChecked(res::IDC_ADD_TEXT));
    model.SetSelection(res::IDC_RATE_UNIT, model.Selection(res::IDC_RATE_UNIT));
    EXPECT_NE(status->damage(), 0);
    status->clear_damage();
    EXPECT_EQ(damaged(), std::vector<std::string>{});
    Settle();

    // Iconified, as FLTK marks a window the window manager has unmapped.
    view->window().Fl_Widget::hide();
    model.SetText(res::IDC_STATUS, "Last image 12:03:10 \u00b7 413 KB \u00b7 37 ms");
    EXPECT_EQ(status->damage(), 0);
    EXPECT_STREQ(status->value(), "Last image 12:03:05 \u00b7 412 KB \u00b7 38 ms");
    // Shown again: the newest text.
    view->window().Fl_Widget::show();
    EXPECT_STREQ(status->value(), "Last image 12:03:10 \u00b7 413 KB \u00b7 37 ms");
    EXPECT_STREQ(status->tooltip(), "Last image 12:03:10 \u00b7 413 KB \u00b7 37 ms");
    Settle();
}

TEST_F(View, UserActionsGoToTheModelThenToTheHandler) {
    auto* unit = widget<Fl_Choice>(res::IDC_RATE_UNIT);
    unit->value(1);
    unit->do_callback();
    EXPECT_EQ(model.Selection(res::IDC_RATE_UNIT), 1);

    auto* addText = widget<Fl_Button>(res::IDC_ADD_TEXT);
    addText->value(1);
    addText->do_callback();
    EXPECT_TRUE(model.IsChecked(res::IDC_ADD_TEXT));

    auto* quality = widget<Fl_Slider>(res::IDC_QUALITY);
    quality->value(42);
    quality->do_callback();
    EXPECT_EQ(model.Position(res::IDC_QUALITY), 42);

    const std::vector<std::pair<int, Notification>> expected = {
        {res::IDC_RATE_UNIT, Notification::SelChange},
        {res::IDC_ADD_TEXT, Notification::Clicked},
    };  // the slider has no handler and sends nothing
    EXPECT_EQ(commands, expected);
}

TEST_F(View, PasteIntoAnEditKeepsItsLimit) {
    model.SetLimitText(res::IDC_CAPTION, 5);
    auto* caption = widget<Fl_Input>(res::IDC_CAPTION);
    caption->value("ab");
    caption->position(2);
    Fl::e_text = const_cast<char*>("cdefgh");
    Fl::e_length = 6;
    caption->handle(FL_PASTE);
    EXPECT_STREQ(caption->value(), "abcde");
    EXPECT_EQ(model.Text(res::IDC_CAPTION), "abcde");

    auto* rate = widget<Fl_Input>(res::IDC_RATE);
    rate->value("2");
    rate->position(1);
    Fl::e_text = const_cast<char*>("0x");
    Fl::e_length = 2;
    rate->handle(FL_PASTE);
    EXPECT_STREQ(rate->value(), "2");
}

TEST_F(View, LeavingAnEditReportsKillFocusButNotOnceTheDialogEnded) {
    Show();
    ASSERT_TRUE(widget<Fl_Widget>(res::IDC_TITLE)->take_focus());
    EXPECT_EQ(model.Focus(), res::IDC_TITLE);
    ASSERT_TRUE(widget<Fl_Widget>(res::IDC_CAPTION)->take_focus());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::make_pair(res::IDC_TITLE, Notification::KillFocus));
    EXPECT_EQ(model.Focus(), res::IDC_CAPTION);

    view->End();
    Settle();
    Fl::focus(nullptr);
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(View, AFocusTheProgramAsksForMovesTheFocus) {
    Show();
    EXPECT_EQ(Fl::focus(), view->widget(res::IDC_BROWSE));
    model.SetFocus(res::IDC_RATE);
    EXPECT_EQ(Fl::focus(), view->widget(res::IDC_RATE));
}

TEST_F(View, OnlyTheUserLeavingAnEditWithinTheWindowIsAKillFocus) {
    Show();
    widget<Fl_Widget>(res::IDC_TITLE)->take_focus();
    // The program's own moves: none tells the edit it leaves.
    model.SetFocus(res::IDC_CAPTION);
    model.SetFocus(res::IDC_TITLE);
    EXPECT_EQ(Fl::focus(), view->widget(res::IDC_TITLE));
    EXPECT_EQ(model.Focus(), res::IDC_TITLE);

    // The window losing the focus (to a box, another program, or X for a
    // moment) leaves the dialog's focus where it was.
    Fl::focus(nullptr);
    EXPECT_EQ(model.Focus(), res::IDC_TITLE);
    EXPECT_TRUE(commands.empty());
    // Asked again, the program's focus is given even so.
    model.SetFocus(res::IDC_TITLE);
    EXPECT_EQ(Fl::focus(), view->widget(res::IDC_TITLE));

    widget<Fl_Widget>(res::IDC_CAPTION)->take_focus();
    const std::vector<std::pair<int, Notification>> expected = {{res::IDC_TITLE, Notification::KillFocus}};
    EXPECT_EQ(commands, expected);
}

TEST_F(View, SelectAllTextSelectsTheWholeEdit) {
    Show();
    model.SetText(res::IDC_RATE, "2147483648");
    model.SetFocus(res::IDC_RATE);
    model.SelectAllText(res::IDC_RATE);
    auto* rate = widget<Fl_Input>(res::IDC_RATE);
    EXPECT_EQ(std::abs(rate->position() - rate->mark()), 10);
    char seven[] = "7";
    Press(*view, '7', seven);
    EXPECT_STREQ(rate->value(), "7");
    EXPECT_EQ(model.Text(res::IDC_RATE), "7");
}

// The page path is filled by Browse alone: typing changes nothing, and the
// focus shows as the whole path selected for copying, not as a text cursor.
TEST_F(View, ThePagePathTakesNoTypingAndShowsItsFocusAsASelection) {
    Show();
    model.SetText(res::IDC_PAGE_PATH, "/home/ann/www/index.html");
    auto* path = widget<Fl_Input>(res::IDC_PAGE_PATH);
    EXPECT_EQ(path->cursor_color(), path->color());
    EXPECT_NE(path->box(), widget<Fl_Input>(res::IDC_TITLE)->box());
    model.SetFocus(res::IDC_PAGE_PATH);
    Settle();
    ASSERT_EQ(Fl::focus(), path);
    EXPECT_EQ(std::abs(path->position() - path->mark()), path->size());
    char x[] = "x";
    Press(*view, 'x', x);
    EXPECT_STREQ(path->value(), "/home/ann/www/index.html");
    EXPECT_EQ(model.Text(res::IDC_PAGE_PATH), "/home/ann/www/index.html");
    EXPECT_TRUE(commands.empty());
}

TEST_F(View, ARefusedKeyLeavesTheTextAndTheSelection) {
    Show();
    model.SetText(res::IDC_RATE, "20");
    auto* rate = widget<Fl_Input>(res::IDC_RATE);
    rate->take_focus();
    rate->position(2, 0);
    char minus[] = "-", five[] = "5";
    Press(*view, '-', minus);
    EXPECT_STREQ(rate->value(), "20");
    EXPECT_EQ(rate->position(), 2);
    EXPECT_EQ(rate->mark(), 0);
    Press(*view, '5', five);
    EXPECT_STREQ(rate->value(), "5");
    EXPECT_EQ(model.Text(res::IDC_RATE), "5");
}

TEST_F(View, AShortcutAnsweredByTheControlItLeavesDoesNotClick) {
    Show();
    // As a failed read does: leaving the title sends the focus back to it.
    view->SetCommandHandler([this](int id, Notification n) {
        commands.emplace_back(id, n);
        if (n == Notification::KillFocus) model.SetFocus(id);
    });
    widget<Fl_Widget>(res::IDC_TITLE)->take_focus();
    char c[] = "c";
    Press(*view, 'c', c, FL_ALT);  // "&Close"
    const std::vector<std::pair<int, Notification>> expected = {{res::IDC_TITLE, Notification::KillFocus}};
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(Fl::focus(), view->widget(res::IDC_TITLE));

    // Left without an answer, the same key clicks.
    view->SetCommandHandler([this](int id, Notification n) { commands.emplace_back(id, n); });
    commands.clear();
    Press(*view, 'c', c, FL_ALT);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], std::make_pair(res::IDOK, Notification::Clicked));
}

TEST_F(View, EnterGoesToAFocusedPushButtonElseToTheDefaultButton) {
    Show();
    widget<Fl_Widget>(res::IDC_START_STOP)->take_focus();
    Press(*view, FL_Enter, "\r");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands.back(), std::make_pair(res::IDC_START_STOP, Notification::Clicked));

    commands.clear();
    widget<Fl_Widget>(res::IDC_CAPTION)->take_focus();
    Press(*view, FL_Enter, "\r");
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), std::make_pair(res::IDC_BROWSE, Notification::Clicked));

    // A disabled default button takes no Enter. (Without a window manager
    // FLTK drops the focus when a widget is disabled; the edit's KillFocus
    // that brings is no click.)
    commands.clear();
    model.Enable(res::IDC_BROWSE, false);
    Press(*view, FL_Enter, "\r");
    for (const auto& c : commands) EXPECT_NE(c.second, Notification::Clicked) << c.first;
}

TEST_F(View, LettersTypedIntoAListPickAnEntryAndFireNoShortcut) {
    Show();
    widget<Fl_Widget>(res::IDC_RATE_UNIT)->take_focus();
    ASSERT_EQ(Fl::focus(), view->widget(res::IDC_RATE_UNIT));
    // "&Close" and "Add &Datestamp" have these letters; in a list they pick.
    char m[] = "m", c[] = "c", d[] = "D";
    Press(*view, 'm', m);
    EXPECT_EQ(model.Selection(res::IDC_RATE_UNIT), 1);
    Press(*view, 'c', c);
    Press(*view, 'd', d);
    EXPECT_EQ(model.Selection(res::IDC_RATE_UNIT), 1);
    const std::vector<std::pair<int, Notification>> expected = {
        {res::IDC_RATE_UNIT, Notification::SelChange},
    };
    EXPECT_EQ(commands, expected);

    // Elsewhere a plain letter still fires its shortcut, as in a dialog.
    commands.clear();
    widget<Fl_Widget>(res::IDC_QUALITY)->take_focus();
    char c2[] = "c";
    Press(*view, 'c', c2);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::make_pair(res::IDOK, Notification::Clicked));
}

TEST_F(View, EscapeCancelsAndF1AsksForTheAboutBox) {
    Show();
    Press(*view, FL_Escape, "\033");
    EXPECT_EQ(cancels, 1);
    Press(*view, FL_F + 1);
    EXPECT_EQ(sysCommands, std::vector<unsigned>{16});
}

TEST(Label, AnAtSignShowsAsItselfNotAsASymbol) {
    // As a message box shows a file name.
    const char* text = "Unable to open file /home/ann@work/Quorvane.jpg for writing";
    const res::ControlTemplate controls[] = {
        {res::kNoId, platform::ControlKind::Label, text, 7, 7, 260, 10, false, false, false, false},
    };
    const res::DialogTemplate dialog{0, "quorvane", 274, 24, "", 8, controls, 1};
    platform::DialogModel model;
    const platform::fltk::DialogFont font = platform::fltk::DialogFontFor(1.0);
    DialogView view(dialog, model, font);
    Fl_Widget* label = view.window().child(0);
    fl_font(label->labelfont(), label->labelsize());
    int drawnWidth = 0, drawnHeight = 0;
    fl_measure(label->label(), drawnWidth, drawnHeight, 1);  // as a label is drawn
    EXPECT_EQ(drawnWidth, static_cast<int>(fl_width(text) + 0.5));
}

TEST(Timer, TicksKeepComingInsideANestedLoopAndKillFromATickStopsThem) {
    int ticks = 0;
    int nested = 0;
    bool inTick = false;
    std::unique_ptr<platform::fltk::FltkTimer> timer;
    timer = std::make_unique<platform::fltk::FltkTimer>([&](unsigned id) {
        EXPECT_EQ(id, 1u);
        ++ticks;
        if (inTick) {
            ++nested;
            return;
        }
        inTick = true;
        if (ticks == 1) {
            // A modal box would run a loop like this one.
            for (int i = 0; i < 30; ++i) Fl::wait(0.01);
        } else if (ticks >= 4) {
            timer->Kill(1);
        }
        inTick = false;
    });
    timer->Set(1, 50);
    e2e::WaitUntil([&] {
        Fl::wait(0.01);
        return false;
    }, 1.0, 0);
    EXPECT_GE(nested, 2);  // the 300 ms loop saw ticks of its own
    int stoppedAt = ticks;
    for (int i = 0; i < 30; ++i) Fl::wait(0.01);
    EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
