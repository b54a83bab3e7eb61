#pragma once
// The save chooser: the desktop's own through the FileChooser portal when
// one runs, else Fl_Native_File_Chooser (GTK's when it is there, FLTK's own
// otherwise); with what they leave to us: the default extension, its
// overwrite question, and the folder that must exist. Whichever shows is
// kept inside the screen.
#include <string>

#include "platform/file_chooser.h"
#include "platform/message_box.h"

class Fl_Window;

namespace platform::fltk {

class FltkFileChooser : public FileChooser {
public:
    explicit FltkFileChooser(MessageBoxes& boxes) : boxes_(boxes) {}
    // The portal's dialog is made modal for this window.
    void SetOwner(Fl_Window* owner) { owner_ = owner; }
    bool ChooseSaveFile(const SaveChooserOptions& options, std::string* path) override;

private:
    // 0 with `typed` set when chosen, 1 when cancelled, -2 when the portal
    // did not answer at all.
    int AskPortal(const SaveChooserOptions& options, const std::string& initial, std::string* typed);
    int AskToolkit(const SaveChooserOptions& options, const std::string& initial, std::string* typed);

    MessageBoxes& boxes_;
    Fl_Window* owner_ = nullptr;
};

}  // namespace platform::fltk
