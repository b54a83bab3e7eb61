#include "platform/fltk/file_chooser.h"

#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>
#include <sys/stat.h>

#include "platform/fltk/dialog_fit.h"
#include "platform/save_path.h"

namespace platform::fltk {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

bool FltkFileChooser::ChooseSaveFile(const SaveChooserOptions& options, std::string* path) {
    const std::string filter = options.filterName + "\t" + CaseBlindPattern(options.filterPattern);
    std::string initial = options.initialPath;
    for (;;) {
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        chooser.title("Save As");
        chooser.options((options.overwritePrompt ? Fl_Native_File_Chooser::SAVEAS_CONFIRM : 0) |
                        Fl_Native_File_Chooser::NEW_FOLDER);
        chooser.filter(filter.c_str());
        if (!initial.empty()) {
            std::string folder = FolderOf(initial);
            if (IsFolder(folder)) chooser.directory(folder.c_str());
            size_t slash = initial.rfind('/');
            chooser.preset_file(slash == std::string::npos ? initial.c_str() : initial.c_str() + slash + 1);
        }
        int result;
        {
            DialogFitter fitter("Save As", 0);
            result = chooser.show();
        }
        if (result != 0 || !chooser.filename() || !*chooser.filename()) return false;
        std::string typed = chooser.filename();
        std::string chosen = WithDefaultExtension(typed, options.defaultExtension);
        initial = chosen;
        if (options.pathMustExist && !IsFolder(FolderOf(chosen))) {
            boxes_.Show(FolderOf(chosen) + "\nThe folder does not exist. Check the path and try again.",
                        MB_ICONEXCLAMATION);
            continue;
        }
        // The chooser asked about the name as typed, not with the extension added.
        if (chosen != typed && options.overwritePrompt && Exists(chosen)) {
            fl_message_title(kApplicationTitle);
            if (fl_choice("%s already exists.\nDo you want to replace it?", "No", "Yes", nullptr,
                          chosen.c_str()) != 1)
                continue;
        }
        *path = chosen;
        return true;
    }
}

}  // namespace platform::fltk
