#include "platform/fltk/link_label.h"

#include "platform/desktop/open_in_browser.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cctype>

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
            if (Fl::event_inside(this)) platform::desktop::OpenInBrowser(address_);
            return 1;
        default:
            return Fl_Box::handle(event);
    }
}

}  // namespace platform::fltk
