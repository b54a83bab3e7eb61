#pragma once
// The modal "save as" file chooser.
#include <string>

namespace platform {

struct SaveChooserOptions {
    std::string defaultExtension;  // ".html"
    std::string initialPath;       // shown preselected
    std::string filterName;        // "HTML Files(*.HTML)"
    std::string filterPattern;     // "*.HTML", matched without regard to case
    bool overwritePrompt = true;
    bool pathMustExist = true;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // True with the chosen full path when the user confirmed; false on cancel.
    virtual bool ChooseSaveFile(const SaveChooserOptions& options, std::string* path) = 0;
};

}  // namespace platform
