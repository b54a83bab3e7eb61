#pragma once
// A label that carries a web address: drawn as a link, a click opens the
// address in the desktop's browser through xdg-open.
#include <FL/Fl_Box.H>

#include <string>

namespace platform::fltk {

// The first web address (http or https) in a text, up to the next blank;
// empty when there is none.
std::string AddressIn(const std::string& text);

class LinkLabel : public Fl_Box {
public:
    LinkLabel(int x, int y, int w, int h, const std::string& address);
    int handle(int event) override;

private:
    std::string address_;
};

}  // namespace platform::fltk
