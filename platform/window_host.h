#pragma once
// What a dialog asks of the window system that shows it.
#include <functional>

#include "dialog/dialog_model.h"

namespace platform {

struct DialogHandlers {
    // Gets the dialog's commands; true ends the dialog. Escape and the close
    // box come as IDCANCEL (2) clicked, and end it.
    std::function<bool(int id, Notification notification)> command;
    // Called a few times a second while the dialog runs.
    std::function<void()> poll;
    // Work the dialog waits for off the interface thread (a password on
    // its way to the keyring): true while it is under way.
    std::function<bool()> busy;
    // Asked after each poll: true ends the dialog, as a command returning
    // true does (the work above has finished and accepted it).
    std::function<bool()> ended;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Ends the dialog's modal loop with the id of the ending command.
    virtual void EndDialog(int result) = 0;
    // Shows the About box modally and returns when it is closed.
    virtual void ShowAboutBox() = 0;
    // Shows the dialog of template `templateId` over `model` modally and
    // returns when it has ended.
    virtual void RunDialog(int templateId, DialogModel& model, const DialogHandlers& handlers) {
        (void)templateId, (void)model, (void)handlers;
    }
};

}  // namespace platform
