#pragma once
// The save chooser over Fl_Native_File_Chooser (GTK's when it is there,
// FLTK's own otherwise), with what the toolkit leaves to us: the default
// extension, its overwrite question, and the folder that must exist.
#include "platform/file_chooser.h"
#include "platform/message_box.h"

namespace platform::fltk {

class FltkFileChooser : public FileChooser {
public:
    explicit FltkFileChooser(MessageBoxes& boxes) : boxes_(boxes) {}
    bool ChooseSaveFile(const SaveChooserOptions& options, std::string* path) override;

private:
    MessageBoxes& boxes_;
};

}  // namespace platform::fltk
