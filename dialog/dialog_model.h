#pragma once
// A dialog as data: controls by id with their state. Handlers and tests work
// on this model; the window view (when there is one) mirrors it both ways.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    Edit,
    CheckBox,
    RadioButton,
    ComboBox,  // pick-only list: a selection is one of the entries or none
    Slider,
    Label,
    GroupBox,
    Icon,
};

// What a control reports to the dialog's message map.
enum class Notification {
    Clicked,    // push button, check box, radio button
    KillFocus,  // edit lost the keyboard focus
    SelChange,  // list got a new selection from the user
};

struct ControlState {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::string text;  // caption of a button, contents of an edit
    bool enabled = true;
    bool checked = false;
    std::vector<std::string> items;
    int selection = -1;  // -1: none
    int position = 0;
    int rangeMin = 0;
    int rangeMax = 100;
    int limitChars = 0;  // 0: no limit; counted in characters, not bytes
    std::string tip;     // shown when the pointer rests on the control; empty: none
};

class DialogModel {
public:
    // Called after the program changes a control, so a view can show it.
    using Listener = std::function<void(int id)>;

    void AddControl(int id, ControlKind kind, const std::string& text = {});
    bool Has(int id) const { return controls_.count(id) != 0; }
    const ControlState& control(int id) const;
    std::vector<int> ids() const;

    void SetListener(Listener listener) { listener_ = std::move(listener); }

    // Changes made by the program; each notifies the listener.
    void SetText(int id, const std::string& text);
    void Enable(int id, bool enabled);
    void SetCheck(int id, bool checked);
    int AddString(int id, const std::string& item);  // returns the new index
    void ResetContent(int id);                       // no items, no selection
    void SetSelection(int id, int index);            // out of range: none
    void SetPosition(int id, int position);          // clamped to the range
    void SetLimitText(int id, int chars);
    void SetTip(int id, const std::string& tip);
    // Each call moves the focus once, even to the control that has it.
    void SetFocus(int id);
    // Selects the whole text of an edit, so what the user types next replaces it.
    void SelectAllText(int id);

    // Changes made by the user through the view; they do not notify.
    void UserSetText(int id, const std::string& text);
    void UserSetCheck(int id, bool checked);
    void UserSetSelection(int id, int index);
    void UserSetPosition(int id, int position);
    void UserSetFocus(int id) { focus_ = id; }

    const std::string& Text(int id) const { return control(id).text; }
    bool IsEnabled(int id) const { return control(id).enabled; }
    bool IsChecked(int id) const { return control(id).checked; }
    int Selection(int id) const { return control(id).selection; }
    std::string SelectedText(int id) const;  // empty when nothing is selected
    int Position(int id) const { return control(id).position; }
    int Focus() const { return focus_; }

    // The program's one-off requests, counted so a view carries out each
    // one once: the latest SetFocus and the latest SelectAllText.
    struct Request {
        int id = 0;
        unsigned serial = 0;
    };
    Request FocusRequest() const { return focusRequest_; }
    Request SelectAllRequest() const { return selectAllRequest_; }

private:
    ControlState& mutableControl(int id);
    void notify(int id) const {
        if (listener_) listener_(id);
    }

    std::map<int, ControlState> controls_;
    Listener listener_;
    int focus_ = 0;
    Request focusRequest_;
    Request selectAllRequest_;
};

// Number of characters in a UTF-8 text; invalid bytes count one each.
size_t Utf8Length(const std::string& text);
// The first `chars` characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, size_t chars);

}  // namespace platform
