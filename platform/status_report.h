#pragma once
// Where the grab cycle and the other subsystems tell what their work came
// to, in plain values. The words, the log and the notifications are made
// behind it. Called on the interface thread only: a worker thread hands its
// results over first.
#include <cstdint>
#include <string>

namespace platform {

class StatusReport {
public:
    virtual ~StatusReport() = default;

    // `when` is seconds of the system clock.
    virtual void GrabbingStarted(int64_t when) = 0;
    virtual void GrabbingStopped(int64_t when) = 0;

    // One image written: its size and the milliseconds capture and write took.
    virtual void ImageWritten(int64_t when, const std::string& path, uint64_t bytes, int64_t milliseconds) = 0;
    // `cause` in the system's or the library's words ("No space left on device").
    virtual void ImageFailed(int64_t when, const std::string& path, const std::string& cause) = 0;
    virtual void PageFailed(int64_t when, const std::string& path, const std::string& cause) = 0;
    // The screen gives nothing to grab (a screen cast that sends no picture).
    virtual void ScreenFailed(int64_t when, const std::string& cause) = 0;

    // A file published to `destination` (an address without credentials).
    virtual void Uploaded(int64_t when, const std::string& destination, uint64_t bytes, int64_t milliseconds) = 0;
    virtual void UploadFailed(int64_t when, const std::string& destination, const std::string& cause) = 0;
};

}  // namespace platform
