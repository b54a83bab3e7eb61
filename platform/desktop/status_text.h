#pragma once
// The words of the status line, the log and the notifications, from plain
// values. `clock` arguments are times already formatted as "12:03:05".
#include <cstdint>
#include <string>

namespace platform::desktop {

constexpr const char* kNotGrabbingText = "Not grabbing";

constexpr const char* kImageFailedSummary = "Quorvane: cannot write the image";
constexpr const char* kScreenFailedSummary = "Quorvane: nothing to grab";
constexpr const char* kImagesAgainSummary = "Quorvane: images are written again";
constexpr const char* kUploadFailedSummary = "Quorvane: cannot upload";
constexpr const char* kUploadsAgainSummary = "Quorvane: uploads work again";
constexpr const char* kArchiveFailedSummary = "Quorvane: cannot keep the archive";
constexpr const char* kScreenBlankSummary = "Quorvane: the screen is blank";
constexpr const char* kScreenUnchangedSummary = "Quorvane: the screen has not changed";
constexpr const char* kScreenAgainSummary = "Quorvane: the screen shows again";

// "The screen is blank (one colour) since 12:03:05"
std::string ScreenBlankText(const std::string& clock);
// "The screen has not changed since 11:40" (`clock` to the minute)
std::string ScreenUnchangedText(const std::string& clock);

// "412 KB"; below one KB "900 bytes"; from ten MB on "12.5 MB".
std::string SizeText(uint64_t bytes);
// "0.3 s", one decimal.
std::string SecondsText(int64_t milliseconds);

// "Grabbing since 12:03:05"
std::string GrabbingSinceText(const std::string& clock);
// "Stopped 12:03:05 · last image 12:02:58", without the image when none
// was written, and with `failure` (a line AtTime made) when one is open.
std::string StoppedText(const std::string& clock, const std::string& lastImageClock, const std::string& failure);
// "Last image 12:03:05 · 412 KB · 38 ms"
std::string ImageWrittenText(const std::string& clock, uint64_t bytes, int64_t milliseconds);
// "Cannot write /srv/cam/Quorvane.jpg: No space left on device"
std::string ImageFailedText(const std::string& path, const std::string& cause);
// "Cannot write the page /srv/cam/cam.html: Permission denied"
std::string PageFailedText(const std::string& path, const std::string& cause);
// "Uploaded 12:03:05 to sftp://cam@example.net/www/ · 412 KB · 0.3 s"
std::string UploadedText(const std::string& clock, const std::string& destination, uint64_t bytes,
                         int64_t milliseconds);
// "Cannot upload to sftp://cam@example.net/www/: Connection refused"
std::string UploadFailedText(const std::string& destination, const std::string& cause);
// A failure as the status line shows it: "<text> (12:03:05)".
std::string AtTime(const std::string& text, const std::string& clock);
// "images are written again after 3 failures"
std::string RecoveredText(const char* what, int failures);

// One line of a message: line breaks become spaces.
std::string OneLine(const std::string& text);

}  // namespace platform::desktop
