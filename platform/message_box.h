#pragma once
// Modal message boxes with an OK button; the caption is always the
// application title.
#include <string>

namespace platform {

// Icon flags, values as the classic message-box API numbers them.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;

constexpr const char* kApplicationTitle = "quorvane";

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Blocks until the user closes the box; returns the id of the button (1, OK).
    virtual int Show(const std::string& text, unsigned type = MB_OK) = 0;
};

}  // namespace platform
