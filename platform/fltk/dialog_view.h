#pragma once
// A dialog window built from a template: one FLTK widget per control,
// kept in step with a DialogModel both ways. Program changes to the model
// show in the widgets; what the user does goes into the model (the UserSet
// calls) and then to the command handler as (id, notification).
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dialog_model.h"
#include "platform/fltk/controls.h"
#include "platform/fltk/display_scale.h"
#include "res/dialog_template.h"

class Fl_Image;
class Fl_Input;
class Fl_RGB_Image;
class Fl_Menu_Item;

namespace platform::fltk {

struct IconifyRequest;

class DialogView : private ControlSink {
public:
    using CommandHandler = std::function<void(int id, Notification notification)>;
    using SysCommandHandler = std::function<void(unsigned commandId)>;

    // `images` gives the picture of each icon control, in template order.
    DialogView(const res::DialogTemplate& dialog, DialogModel& model, const DialogFont& font,
               std::vector<Fl_Image*> images = {});
    ~DialogView() override;
    DialogView(const DialogView&) = delete;
    DialogView& operator=(const DialogView&) = delete;

    void SetCommandHandler(CommandHandler handler) { command_ = std::move(handler); }
    // Escape and the window's close box.
    void SetCancelHandler(std::function<void()> handler) { cancel_ = std::move(handler); }
    // The window-menu stand-in: a right-click menu with one item (`text`,
    // command `commandId`) and the F1 key, both delivering `commandId`.
    void SetSystemMenu(const std::string& text, unsigned commandId, SysCommandHandler handler);
    void SetIcons(const Fl_RGB_Image* large, const Fl_RGB_Image* small);

    Fl_Double_Window& window();
    // Shows the window (iconified when asked) and gives the focus the model asks for.
    void Show(bool iconified = false);
    // Hides the window; from here on nothing is reported, whatever FLTK
    // sends while the window goes away.
    void End();
    bool Ended() const { return ended_; }
    // The widget of control `id`, for tests; null when there is none.
    Fl_Widget* widget(int id) const;

private:
    class Window;

    void Build(const res::DialogTemplate& dialog, const DialogFont& font,
               const std::vector<Fl_Image*>& images);
    void Sync(int id);
    void SyncFocus();
    void MoveFocus(Fl_Widget* target);
    bool SyncItems(int id, const ControlState& state);  // true when it changed
    void SyncDisplays();
    void ShowWhole(Fl_Input& field, const std::string& text);
    void Command(int id, Notification notification);
    int IdOf(const Fl_Widget* widget) const;
    void SysCommand();
    void PopupMenu();

    // ControlSink.
    void Clicked(int id) override;
    void Checked(int id, bool checked) override;
    void TextChanged(int id, const std::string& text) override;
    void Picked(int id, int index) override;
    void Moved(int id, int position) override;
    void Focused(int id) override;
    void Unfocused(int id) override;
    int LimitChars(int id) const override;

    DialogModel& model_;
    std::unique_ptr<Window> window_;
    std::map<int, Fl_Widget*> widgets_;
    std::map<int, std::vector<std::string>> items_;
    // The fields that only show a text (the status line), with the text
    // each shows, shortened to fit.
    std::map<int, std::string> displays_;
    std::map<int, std::vector<Fl_Menu_Item>> menus_;
    CommandHandler command_;
    std::function<void()> cancel_;
    SysCommandHandler sysCommand_;
    std::string menuText_;
    unsigned menuCommand_ = 0;
    int menuFontSize_ = 0;
    // The model's focus and selection requests carried out so far.
    unsigned focusServed_ = 0;
    unsigned selectAllServed_ = 0;
    bool movingFocus_ = false;  // the program, not the user, moves the focus
    bool ended_ = false;
    std::unique_ptr<IconifyRequest> iconify_;
};

}  // namespace platform::fltk
