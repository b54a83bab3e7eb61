#include "platform/desktop/status_text.h"

#include <cstdio>

namespace platform::desktop {

namespace {

constexpr const char* kDot = " \u00b7 ";

}  // namespace

std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 10ull * 1024 * 1024)
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 512) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string SecondsText(int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds < 0 ? 0 : milliseconds) / 1000.0);
    return text;
}

std::string GrabbingSinceText(const std::string& clock) { return "Grabbing since " + clock; }

std::string ScreenBlankText(const std::string& clock) { return "The screen is blank (one colour) since " + clock; }

std::string ScreenUnchangedText(const std::string& clock) { return "The screen has not changed since " + clock; }

std::string StoppedText(const std::string& clock, const std::string& lastImageClock, const std::string& failure) {
    std::string text = "Stopped " + clock;
    if (!lastImageClock.empty()) text += kDot + ("last image " + lastImageClock);
    if (!failure.empty()) text += kDot + failure;
    return text;
}

std::string ImageWrittenText(const std::string& clock, uint64_t bytes, int64_t milliseconds) {
    return "Last image " + clock + kDot + SizeText(bytes) + kDot +
           std::to_string(milliseconds < 0 ? 0 : milliseconds) + " ms";
}

std::string ImageFailedText(const std::string& path, const std::string& cause) {
    return "Cannot write " + path + ": " + OneLine(cause);
}

std::string PageFailedText(const std::string& path, const std::string& cause) {
    return "Cannot write the page " + path + ": " + OneLine(cause);
}

std::string UploadedText(const std::string& clock, const std::string& destination, uint64_t bytes,
                         int64_t milliseconds) {
    return "Uploaded " + clock + " to " + destination + kDot + SizeText(bytes) + kDot + SecondsText(milliseconds);
}

std::string UploadFailedText(const std::string& destination, const std::string& cause) {
    return "Cannot upload to " + destination + ": " + OneLine(cause);
}

std::string AtTime(const std::string& text, const std::string& clock) { return text + " (" + clock + ")"; }

std::string RecoveredText(const char* what, int failures) {
    return std::string(what) + " again after " + std::to_string(failures) +
           (failures == 1 ? " failure" : " failures");
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace platform::desktop
