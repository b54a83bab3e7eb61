#include "platform/fltk/dialog_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "platform/fltk/link_label.h"
#include "platform/fltk/text_box.h"
#include "text/short_text.h"
#include "platform/fltk/text_fit.h"

namespace platform::fltk {

using res::ControlTemplate;

// An iconic start in progress.
struct IconifyRequest {
    Fl_Window* window;
    int triesLeft;
};

namespace {

// FLTK draws "@name" in a label as a symbol; "@@" is one "@". Texts such
// as a file name in a message show as they are.
std::string LiteralLabel(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '@') out += '@';
        out += *p;
    }
    return out;
}

// The state the window manager gives a window it manages (WM_STATE):
// 1 normal, 3 iconic; 0 while it manages it not.
long ManagedState(Fl_Window& window) {
    Atom wmState = XInternAtom(fl_display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = 0;
    if (XGetWindowProperty(fl_display, fl_xid(&window), wmState, 0, 2, False, wmState, &type, &format, &count,
                           &after, &data) == Success &&
        type == wmState && format == 32 && count > 0)
        state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return state;
}

constexpr long kIconicState = 3;
// Pixels between a field's frame and its text, both sides together.
constexpr int kFieldTextInset = 6;
constexpr int kTwoLineUnits = 18;  // dialog units: two lines of text and a little
constexpr double kIconifyPoll = 0.1;
constexpr int kIconifyTries = 30;

// Asks until the window manager has made it an icon: a request that comes
// while it is still taking the window on is lost.
void IconifyWhenManaged(void* data) {
    auto* request = static_cast<IconifyRequest*>(data);
    if (!request->window->shown()) return;
    long state = ManagedState(*request->window);
    if (state == kIconicState) return;
    if (state != 0) request->window->iconize();
    if (--request->triesLeft > 0) Fl::repeat_timeout(kIconifyPoll, IconifyWhenManaged, data);
}

}  // namespace

// Adds the right-click menu and F1 to a plain double-buffered window.
class DialogView::Window : public Fl_Double_Window {
public:
    Window(DialogView& view, int w, int h, const char* caption)
        : Fl_Double_Window(w, h), view_(view) {
        copy_label(caption);
    }
    int handle(int event) override {
        // Back from an icon: what the fields missed meanwhile.
        if (event == FL_SHOW && !view_.ended_) view_.SyncDisplays();
        if (view_.sysCommand_ && !view_.ended_) {
            if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
                view_.PopupMenu();
                return 1;
            }
            if (event == FL_SHORTCUT && Fl::event_key() == FL_F + 1) {
                view_.SysCommand();
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }

private:
    DialogView& view_;
};

DialogView::DialogView(const res::DialogTemplate& dialog, DialogModel& model, const DialogFont& font,
                       std::vector<Fl_Image*> images)
    : model_(model) {
    Build(dialog, font, images);
    model_.SetListener([this](int id) { Sync(id); });
    for (const auto& entry : widgets_) Sync(entry.first);
}

DialogView::~DialogView() {
    if (iconify_) Fl::remove_timeout(IconifyWhenManaged, iconify_.get());
    model_.SetListener(nullptr);
    ended_ = true;
    window_.reset();
}

void DialogView::Build(const res::DialogTemplate& dialog, const DialogFont& font,
                       const std::vector<Fl_Image*>& images) {
    const DialogUnits& du = font.units;
    window_ = std::make_unique<Window>(*this, du.X(dialog.width), du.Y(dialog.height), dialog.caption);
    window_->labelsize(font.size);
    size_t nextImage = 0;
    std::vector<BuiltControl> built;
    for (size_t i = 0; i < dialog.controlCount; ++i) {
        const ControlTemplate& c = dialog.controls[i];
        PixelRect r = du.Rect(c.x, c.y, c.width, c.height);
        Fl_Widget* w = nullptr;
        switch (c.kind) {
            case ControlKind::PushButton:
                w = new PushButton(*this, c.id, r);
                break;
            case ControlKind::DefaultPushButton:
                w = new DefaultButton(*this, c.id, r);
                break;
            case ControlKind::CheckBox:
                w = new CheckBox(*this, c.id, r);
                break;
            case ControlKind::RadioButton:
                w = new RadioButton(*this, c.id, r);
                break;
            case ControlKind::Edit: {
                auto* edit = new Edit(*this, c.id, r, c.digitsOnly);
                edit->textfont(font.face);
                edit->textsize(font.size);
                if (c.readOnly) {
                    // A field that Browse fills: drawn flat, with no text
                    // cursor that would invite typing.
                    edit->readonly(1);
                    edit->color(FL_BACKGROUND_COLOR);
                    edit->box(FL_THIN_DOWN_BOX);
                    edit->cursor_color(FL_BACKGROUND_COLOR);
                }
                if (c.password) edit->input_type(FL_SECRET_INPUT);
                w = edit;
                break;
            }
            case ControlKind::ComboBox: {
                // The template's height includes the dropped-down list.
                r.height = du.Y(13);
                auto* choice = new Choice(*this, c.id, r);
                choice->textfont(font.face);
                choice->textsize(font.size);
                w = choice;
                break;
            }
            case ControlKind::Slider:
                w = new Slider(*this, c.id, r);
                break;
            case ControlKind::GroupBox:
                w = new GroupFrame(r, c.caption);
                break;
            case ControlKind::Label: {
                if (c.selectable) {
                    auto* text = new TextBox(r.x, r.y, r.width, r.height, c.centred);
                    text->textfont(font.face);
                    text->textsize(font.size);
                    text->text(c.caption);
                    w = text;
                    break;
                }
                // A label naming a web address is a link to it.
                const std::string address = AddressIn(c.caption);
                auto* box = address.empty() ? new Fl_Box(r.x, r.y, r.width, r.height)
                                            : new LinkLabel(r.x, r.y, r.width, r.height, address);
                box->copy_label(LiteralLabel(c.caption).c_str());
                if (c.centred) {
                    box->box(FL_THIN_DOWN_BOX);
                    box->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
                } else {
                    // Its own background, so a redraw of it alone leaves no trace.
                    box->box(FL_FLAT_BOX);
                    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
                }
                w = box;
                break;
            }
            case ControlKind::Icon: {
                auto* box = new Fl_Box(r.x, r.y, r.width, r.height);
                if (nextImage < images.size()) box->image(images[nextImage++]);
                w = box;
                break;
            }
        }
        w->labelfont(font.face);
        w->labelsize(font.size);
        // Controls without a tab stop never take the keyboard focus.
        if (!c.tabStop) w->visible_focus(0);
        // A check box or radio button two lines high wraps its text.
        if ((c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton) && c.height >= 16)
            w->align(w->align() | FL_ALIGN_WRAP);
        if (c.kind == ControlKind::PushButton || c.kind == ControlKind::DefaultPushButton ||
            c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton)
            w->copy_label(c.caption);
        // A caption wider than its place runs on to a second line, where the
        // template makes the box two lines high.
        if (c.kind == ControlKind::CheckBox && c.height >= kTwoLineUnits) {
            fl_font(font.face, font.size);
            const int boxWidth = font.size + font.size / 2;
            if (fl_width(c.caption) > r.width - boxWidth) w->align(w->align() | FL_ALIGN_WRAP);
        }
        if (c.id != res::kNoId && model_.Has(c.id)) widgets_[c.id] = w;
        // A read-only field the keyboard never reaches only shows text.
        if (c.kind == ControlKind::Edit && c.readOnly && !c.tabStop && widgets_.count(c.id)) displays_[c.id];
        built.push_back({&c, w});
    }
    window_->end();
    FitTexts(dialog, font, built, window_.get());
    window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    window_->callback([](Fl_Widget*, void* data) {
        auto* view = static_cast<DialogView*>(data);
        // Escape and the close box; the window stays until the handler ends it.
        if (!view->ended_ && view->cancel_) view->cancel_();
    }, this);
    menuFontSize_ = font.size;
}

void DialogView::SetSystemMenu(const std::string& text, unsigned commandId, SysCommandHandler handler) {
    menuText_ = text;
    menuCommand_ = commandId;
    sysCommand_ = std::move(handler);
}

void DialogView::SetIcons(const Fl_RGB_Image* large, const Fl_RGB_Image* small) {
    const Fl_RGB_Image* icons[2] = {large, small};
    window_->icons(icons, 2);
}

Fl_Double_Window& DialogView::window() { return *window_; }

void DialogView::Show(bool iconified) {
    window_->show();
    if (iconified) {
        // FLTK's iconic start is a hint that some window managers overrule;
        // a request once the window is theirs is not.
        iconify_ = std::make_unique<IconifyRequest>(IconifyRequest{window_.get(), kIconifyTries});
        Fl::add_timeout(kIconifyPoll, IconifyWhenManaged, iconify_.get());
    }
    // Whatever the model holds, give it to the widget now.
    focusServed_ = model_.FocusRequest().serial;
    MoveFocus(widget(model_.Focus()));
    SyncFocus();
}

void DialogView::End() {
    ended_ = true;
    window_->hide();
}

Fl_Widget* DialogView::widget(int id) const {
    auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

int DialogView::IdOf(const Fl_Widget* widget) const {
    for (const auto& entry : widgets_)
        if (entry.second == widget) return entry.first;
    return 0;
}

void DialogView::Sync(int id) {
    auto it = widgets_.find(id);
    if (it != widgets_.end()) {
        Fl_Widget* w = it->second;
        const ControlState& c = model_.control(id);
        if (c.enabled && !w->active()) w->activate();
        if (!c.enabled && w->active()) w->deactivate();
        // A read-only field's tooltip is its whole text (below).
        if (!c.tip.empty() && (!w->tooltip() || c.tip != w->tooltip())) w->copy_tooltip(c.tip.c_str());
        // Only what changed is drawn again: the program sets the same values
        // over and over (every tick, every cycle).
        bool changed = false;
        auto setLabel = [&](const std::string& text) {
            if (w->label() && text == w->label()) return;
            w->copy_label(text.c_str());
            changed = true;
        };
        switch (c.kind) {
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton:
                setLabel(c.text);
                break;
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: {
                auto* b = static_cast<Fl_Button*>(w);
                setLabel(c.text);
                if ((b->value() != 0) != c.checked) {
                    b->value(c.checked ? 1 : 0);
                    changed = true;
                }
                break;
            }
            case ControlKind::Edit: {
                auto* edit = static_cast<Fl_Input*>(w);
                if (displays_.count(id)) {
                    ShowWhole(*edit, c.text);
                    break;
                }
                if (c.text != edit->value()) {
                    edit->value(c.text.c_str(), static_cast<int>(c.text.size()));
                    if (edit->readonly()) {
                        // A path too long for the field: its end names the file,
                        // the tooltip gives it whole.
                        edit->position(edit->size());
                        edit->copy_tooltip(c.text.empty() ? nullptr : c.text.c_str());
                    }
                    changed = true;
                }
                break;
            }
            case ControlKind::ComboBox:
                changed = SyncItems(id, c);
                break;
            case ControlKind::Slider: {
                auto* slider = static_cast<Fl_Slider*>(w);
                if (slider->value() != c.position) {
                    slider->value(c.position);
                    changed = true;
                }
                break;
            }
            case ControlKind::Label: {
                if (auto* text = dynamic_cast<TextBox*>(w)) {
                    changed = text->text() != c.text;
                    text->text(c.text);
                    break;
                }
                // A label with an id shows text the program sets.
                setLabel(LiteralLabel(c.text.c_str()));
                break;
            }
            default:
                break;
        }
        if (changed) w->redraw();
    }
    SyncFocus();
}

void DialogView::SyncDisplays() {
    for (auto& entry : displays_) {
        Fl_Widget* w = widget(entry.first);
        if (w) ShowWhole(*static_cast<Fl_Input*>(w), model_.control(entry.first).text);
    }
}

void DialogView::ShowWhole(Fl_Input& field, const std::string& text) {
    std::string& shown = displays_[IdOf(&field)];
    if (shown == text) return;
    // An iconified panel draws nothing: it catches up when it shows again.
    if (window_->shown() && !window_->visible()) return;
    shown = text;
    // The text's start says what happened: it stays in view, and a long
    // path or address gives up its middle instead.
    fl_font(field.textfont(), field.textsize());
    const double room = field.w() - Fl::box_dw(field.box()) - kFieldTextInset;
    const std::string fitted =
        platform::ShortenToFit(text, room, [](const std::string& t) { return fl_width(t.c_str()); });
    field.value(fitted.c_str(), static_cast<int>(fitted.size()));
    field.position(0);
    // That field alone: the window copies only its box to the screen.
    field.redraw();
    // The tooltip gives it whole, and follows it while it shows.
    field.copy_tooltip(text.empty() ? nullptr : text.c_str());
    if (Fl_Tooltip::current() == &field) Fl_Tooltip::enter_area(&field, 0, 0, field.w(), field.h(), field.tooltip());
}

void DialogView::SyncFocus() {
    const DialogModel::Request focus = model_.FocusRequest();
    if (focus.serial != focusServed_) {
        focusServed_ = focus.serial;
        if (window_->shown()) MoveFocus(widget(focus.id));
    }
    const DialogModel::Request select = model_.SelectAllRequest();
    if (select.serial != selectAllServed_) {
        selectAllServed_ = select.serial;
        Fl_Widget* w = widget(select.id);
        if (w && model_.control(select.id).kind == ControlKind::Edit) {
            auto* edit = static_cast<Fl_Input*>(w);
            edit->position(edit->size(), 0);
        }
    }
}

void DialogView::MoveFocus(Fl_Widget* target) {
    if (!target) return;
    movingFocus_ = true;
    target->take_focus();
    movingFocus_ = false;
}

bool DialogView::SyncItems(int id, const ControlState& c) {
    auto* choice = static_cast<Fl_Choice*>(widgets_[id]);
    std::vector<std::string>& items = items_[id];
    bool changed = false;
    if (items != c.items) {
        items = c.items;
        std::vector<Fl_Menu_Item>& menu = menus_[id];
        menu.assign(items.size() + 1, Fl_Menu_Item{});
        for (size_t i = 0; i < items.size(); ++i) {
            menu[i].text = items[i].c_str();
            menu[i].labelsize_ = static_cast<Fl_Fontsize>(choice->textsize());
            menu[i].labelfont_ = choice->textfont();
        }
        choice->menu(menu.data());
        changed = true;
    }
    if (choice->value() != c.selection) {
        if (c.selection < 0)
            choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
        else
            choice->value(c.selection);
        changed = true;
    }
    return changed;
}

void DialogView::Command(int id, Notification notification) {
    if (ended_ || !command_) return;
    command_(id, notification);
}

void DialogView::Clicked(int id) { Command(id, Notification::Clicked); }

void DialogView::Checked(int id, bool checked) {
    if (ended_) return;
    model_.UserSetCheck(id, checked);
    Command(id, Notification::Clicked);
}

void DialogView::TextChanged(int id, const std::string& text) {
    if (!ended_) model_.UserSetText(id, text);
}

void DialogView::Picked(int id, int index) {
    if (ended_) return;
    model_.UserSetSelection(id, index);
    Command(id, Notification::SelChange);
}

void DialogView::Moved(int id, int position) {
    if (!ended_) model_.UserSetPosition(id, position);
}

void DialogView::Focused(int id) { model_.UserSetFocus(id); }

void DialogView::Unfocused(int id) {
    if (ended_) return;
    // FLTK has already moved the focus on. When it left the window (a
    // message box, the chooser, another program, or X taking it for a
    // moment as a box closes) the control keeps the dialog's focus and FLTK
    // gives it back with the window: that is no leaving the control.
    Fl_Widget* now = Fl::focus();
    if (!now || now->top_window() != window_.get()) return;
    // The model follows before the handler runs, so a handler that sends
    // the focus back is seen.
    model_.UserSetFocus(IdOf(now));
    // A move the program makes (a failed read sending the focus back to its
    // field) tells nothing, or the control it leaves would read the dialog
    // again and fail again.
    if (movingFocus_) return;
    if (model_.control(id).kind == ControlKind::Edit) Command(id, Notification::KillFocus);
}

int DialogView::LimitChars(int id) const { return model_.control(id).limitChars; }

void DialogView::SysCommand() {
    if (sysCommand_) sysCommand_(menuCommand_);
}

void DialogView::PopupMenu() {
    Fl_Menu_Item items[2] = {};
    items[0].text = menuText_.c_str();
    items[0].labelsize_ = static_cast<Fl_Fontsize>(menuFontSize_);
    const Fl_Menu_Item* picked = items[0].popup(Fl::event_x(), Fl::event_y());
    if (picked == &items[0]) SysCommand();
}

}  // namespace platform::fltk
