#include "platform/fltk/file_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/dbus/portal_file_chooser.h"
#include "platform/x11/dialog_fit.h"
#include "dialog/save_path.h"
#include "text/path_parts.h"

namespace platform::fltk {

namespace {

constexpr const char* kTitle = "Save As";

// The toolkit's display, for the fitter's connection of its own.
std::string DisplayName() { return fl_display ? DisplayString(fl_display) : ""; }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// While another process's dialog is up, our windows keep drawing and the
// timer keeps ticking, but they take no clicks or keys: the dialog is modal.
int DropInput(int event, Fl_Window* window) {
    switch (event) {
        case FL_PUSH:
        case FL_RELEASE:
        case FL_DRAG:
        case FL_MOUSEWHEEL:
        case FL_KEYDOWN:
        case FL_KEYUP:
        case FL_SHORTCUT:
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_RELEASE:
        case FL_PASTE:
            return 1;
        default:
            return Fl::handle_(event, window);
    }
}

}  // namespace

int FltkFileChooser::AskPortal(const SaveChooserOptions& options, const std::string& initial,
                               std::string* typed) {
    dbus::PortalSaveRequest request;
    if (owner_ && owner_->shown()) {
        char parent[32];
        std::snprintf(parent, sizeof parent, "x11:%lx", static_cast<unsigned long>(fl_xid(owner_)));
        request.parentWindow = parent;
    }
    request.title = kTitle;
    request.filterName = options.filterName;
    request.filterPattern = CaseBlindPattern(options.filterPattern);
    if (!initial.empty()) {
        request.currentName = NameOf(initial);
        if (IsFolder(FolderOf(initial))) request.currentFolder = FolderOf(initial);
    }
    // GDBus waits on a thread of its own; this one keeps FLTK's loop going.
    std::atomic<bool> done{false};
    dbus::PortalOutcome outcome = dbus::PortalOutcome::Unavailable;
    std::string chosen;
    std::thread asker([&] {
        outcome = dbus::PortalSaveFile(request, &chosen);
        done = true;
        Fl::awake();
    });
    Fl_Event_Dispatch previous = Fl::event_dispatch();
    Fl::event_dispatch(DropInput);
    {
        platform::x11::DialogFitter fitter(DisplayName(), kTitle, owner_ && owner_->shown() ? fl_xid(owner_) : 0);
        while (!done) Fl::wait(0.1);
    }
    Fl::event_dispatch(previous);
    asker.join();
    if (outcome == dbus::PortalOutcome::Chosen) *typed = chosen;
    return outcome == dbus::PortalOutcome::Unavailable ? -2 : outcome == dbus::PortalOutcome::Chosen ? 0 : 1;
}

int FltkFileChooser::AskToolkit(const SaveChooserOptions& options, const std::string& initial,
                                std::string* typed) {
    const std::string filter = options.filterName + "\t" + CaseBlindPattern(options.filterPattern);
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title(kTitle);
    chooser.options((options.overwritePrompt ? Fl_Native_File_Chooser::SAVEAS_CONFIRM : 0) |
                    Fl_Native_File_Chooser::NEW_FOLDER);
    chooser.filter(filter.c_str());
    if (!initial.empty()) {
        std::string folder = FolderOf(initial);
        if (IsFolder(folder)) chooser.directory(folder.c_str());
        chooser.preset_file(NameOf(initial).c_str());
    }
    int result;
    {
        platform::x11::DialogFitter fitter(DisplayName(), kTitle, 0);
        result = chooser.show();
    }
    if (result == 0 && chooser.filename() && *chooser.filename()) *typed = chooser.filename();
    return result == 0 && !typed->empty() ? 0 : 1;
}

bool FltkFileChooser::ChooseSaveFile(const SaveChooserOptions& options, std::string* path) {
    std::string initial = options.initialPath;
    // The desktop's chooser when a portal offers one, else GTK's or FLTK's.
    bool portal = dbus::FileChooserPortalRunning();
    for (;;) {
        std::string typed;
        int result = portal ? AskPortal(options, initial, &typed) : -2;
        if (result == -2) {
            portal = false;
            result = AskToolkit(options, initial, &typed);
        }
        if (result != 0) return false;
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
