#pragma once
// What a dialog asks of the window system that shows it.

namespace platform {

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Ends the dialog's modal loop with the id of the ending command.
    virtual void EndDialog(int result) = 0;
    // Shows the About box modally and returns when it is closed.
    virtual void ShowAboutBox() = 0;
};

}  // namespace platform
