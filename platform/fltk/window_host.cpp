#include "platform/fltk/window_host.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>

#include <algorithm>

#include "platform/fltk/icons.h"
#include "platform/fltk/modal.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace platform::fltk {

void FltkWindowHost::EndDialog(int result) {
    result_ = result;
    panel_.End();
}

void FltkWindowHost::ShowAboutBox() { RunAboutBox(font_, scale_, &panel_.window()); }

void PlaceButtonBottomRight(DialogView& view, int id) {
    Fl_Window& window = view.window();
    Fl_Widget* button = view.widget(id);
    if (!button) return;
    // Margins of 7 dialog units, measured on the button's own 14 units.
    const int margin = button->h() / 2;
    int contentBottom = 0;
    for (int i = 0; i < window.children(); ++i) {
        Fl_Widget* w = window.child(i);
        if (w != button) contentBottom = std::max(contentBottom, w->y() + w->h());
    }
    button->position(window.w() - margin - button->w(), contentBottom + margin);
    window.size(window.w(), button->y() + button->h() + margin);
    window.size_range(window.w(), window.h(), window.w(), window.h());
}

namespace {

constexpr double kPollSeconds = 0.2;

struct Polled {
    const DialogHandlers* handlers;
    DialogView* view;
};

void Poll(void* data) {
    const Polled& polled = *static_cast<const Polled*>(data);
    if (polled.handlers->poll) polled.handlers->poll();
    if (polled.handlers->ended && polled.handlers->ended()) polled.view->End();
    Fl::repeat_timeout(kPollSeconds, Poll, data);
}

}  // namespace

void FltkWindowHost::RunDialog(int templateId, DialogModel& model, const DialogHandlers& handlers) {
    const res::DialogTemplate* dialog = res::FindDialogTemplate(templateId);
    if (!dialog) return;
    DialogView view(*dialog, model, font_);
    view.SetCommandHandler([&view, &handlers](int id, Notification n) {
        if (handlers.command && handlers.command(id, n)) view.End();
    });
    view.SetCancelHandler([&view, &handlers] {
        if (handlers.command) handlers.command(res::IDCANCEL, Notification::Clicked);
        view.End();
    });
    Polled polled{&handlers, &view};
    void* data = &polled;
    Fl::add_timeout(kPollSeconds, Poll, data);
    RunModal(view, &panel_.window());
    Fl::remove_timeout(Poll, data);
}

void RunAboutBox(const DialogFont& font, double scale, Fl_Window* owner) {
    const res::DialogTemplate& dialog = res::AboutDialogTemplate();
    DialogModel model;
    for (size_t i = 0; i < dialog.controlCount; ++i) {
        const res::ControlTemplate& c = dialog.controls[i];
        if (c.id != res::kNoId) model.AddControl(c.id, c.kind, c.caption);
    }
    model.SetFocus(res::IDOK);
    std::unique_ptr<Fl_Image> icon = ScaledIcon(res::IDR_ABOUT_ICON, scale);
    DialogView view(dialog, model, font, {icon.get()});
    PlaceButtonBottomRight(view, res::IDOK);
    // OK, Escape and the close box all end it; there is nothing to keep.
    view.SetCommandHandler([&view](int id, Notification) {
        if (id == res::IDOK) view.End();
    });
    view.SetCancelHandler([&view] { view.End(); });
    RunModal(view, owner);
}

}  // namespace platform::fltk
