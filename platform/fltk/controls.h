#pragma once
// The widgets a dialog view builds: FLTK widgets that report what the user
// did to a ControlSink, with the behaviour of dialog controls (Enter on a
// focused push button, the default button, edits that report losing the
// focus and keep their character limit).
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>

#include <string>

#include "dialog/dialog_units.h"

namespace platform::fltk {

// What the widgets report; the dialog view implements it.
class ControlSink {
public:
    virtual ~ControlSink() = default;
    virtual void Clicked(int id) = 0;
    virtual void Checked(int id, bool checked) = 0;
    virtual void TextChanged(int id, const std::string& text) = 0;
    virtual void Picked(int id, int index) = 0;
    virtual void Moved(int id, int position) = 0;
    virtual void Focused(int id) = 0;
    virtual void Unfocused(int id) = 0;
    // The rules of an edit at the moment the user changes it.
    virtual int LimitChars(int id) const = 0;
};

// Push buttons, check boxes and radio buttons.
template <class Base>
class ButtonControl : public Base {
public:
    ButtonControl(ControlSink& sink, int id, const PixelRect& r)
        : Base(r.x, r.y, r.width, r.height), sink_(sink), id_(id) {}
    int handle(int event) override;

protected:
    ControlSink& sink_;
    const int id_;
};

class PushButton : public ButtonControl<Fl_Button> {
public:
    PushButton(ControlSink& sink, int id, const PixelRect& r);
    int handle(int event) override;
};

// Enter activates it unless a focused push button takes the key first.
class DefaultButton : public PushButton {
public:
    using PushButton::PushButton;
    int handle(int event) override;
    void draw() override;
};

class CheckBox : public ButtonControl<Fl_Check_Button> {
public:
    CheckBox(ControlSink& sink, int id, const PixelRect& r);
    void draw() override;
};

class RadioButton : public ButtonControl<Fl_Round_Button> {
public:
    RadioButton(ControlSink& sink, int id, const PixelRect& r);
};

class Edit : public Fl_Input {
public:
    Edit(ControlSink& sink, int id, const PixelRect& r, bool digitsOnly);
    int handle(int event) override;

private:
    ControlSink& sink_;
    const int id_;
    const bool digitsOnly_;
};

class Choice : public Fl_Choice {
public:
    Choice(ControlSink& sink, int id, const PixelRect& r);
    int handle(int event) override;

private:
    void PickByLetter(unsigned char letter);

    ControlSink& sink_;
    const int id_;
};

class Slider : public Fl_Slider {
public:
    Slider(ControlSink& sink, int id, const PixelRect& r);
    int handle(int event) override;

private:
    ControlSink& sink_;
    const int id_;
};

// A frame with its caption set into the top line.
class GroupFrame : public Fl_Box {
public:
    GroupFrame(const PixelRect& r, const char* caption);
    void draw() override;
};

}  // namespace platform::fltk
