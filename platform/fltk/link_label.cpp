#include "platform/fltk/link_label.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

extern char** environ;

namespace platform::fltk {

std::string AddressIn(const std::string& text) {
    size_t start = text.find("https://");
    if (start == std::string::npos) start = text.find("http://");
    if (start == std::string::npos) return {};
    size_t end = text.find("://", start) + 3;
    const size_t host = end;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    return end == host ? std::string() : text.substr(start, end - start);
}

bool OpenInBrowser(const std::string& address) {
    // A middle child that ends at once, so xdg-open (which may wait for the
    // browser) leaves no zombie behind and the dialog never waits for it.
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
        pid_t opener = 0;
        int failed = posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

LinkLabel::LinkLabel(int x, int y, int w, int h, const std::string& address)
    : Fl_Box(x, y, w, h), address_(address) {
    labelcolor(FL_SELECTION_COLOR);
    copy_tooltip(address_.c_str());
}

int LinkLabel::handle(int event) {
    switch (event) {
        case FL_ENTER:
            if (window()) window()->cursor(FL_CURSOR_HAND);
            return 1;
        case FL_LEAVE:
            if (window()) window()->cursor(FL_CURSOR_DEFAULT);
            return 1;
        case FL_PUSH:
            return 1;
        case FL_RELEASE:
            if (Fl::event_inside(this)) OpenInBrowser(address_);
            return 1;
        default:
            return Fl_Box::handle(event);
    }
}

}  // namespace platform::fltk
