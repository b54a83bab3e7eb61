#pragma once
// The status line's text, the log and the notifications, from the reports
// of the grab cycle and the uploads. The line shows the newest event,
// except that a success never hides a failure of the other kind that has
// not recovered yet. A run of failures of one kind gives one notification,
// and its end one more; both only while notifications are on.
#include <functional>
#include <string>

#include "process/clock.h"
#include "platform/notifier.h"
#include "platform/status_report.h"

namespace platform::desktop {

class StatusBoard : public StatusReport {
public:
    using LineSink = std::function<void(const std::string& text)>;

    // `notifier` may be null: no notifications then.
    StatusBoard(Clock& clock, Notifier* notifier);
    // Receives every new text of the status line, starting with the current one.
    void SetLineSink(LineSink sink);
    void SetNotify(bool on) { notify_ = on; }
    const std::string& text() const { return text_; }

    void GrabbingStarted(int64_t when) override;
    void GrabbingStopped(int64_t when) override;
    void ImageWritten(int64_t when, const std::string& path, uint64_t bytes, int64_t milliseconds) override;
    void ImageFailed(int64_t when, const std::string& path, const std::string& cause) override;
    void PageFailed(int64_t when, const std::string& path, const std::string& cause) override;
    void ScreenFailed(int64_t when, const std::string& cause) override;
    void Uploaded(int64_t when, const std::string& destination, uint64_t bytes, int64_t milliseconds) override;
    void UploadFailed(int64_t when, const std::string& destination, const std::string& cause) override;

    // The privacy guards that are on ("pauses when locked, hides windows"),
    // told with the start; empty for none.
    void SetGuards(const std::string& note);
    // The folder the page and the image are written into, told with the start.
    void SetFolder(const std::string& folder) { folder_ = folder; }
    // Cycles publish the paused frame with these words; and the screen again.
    void Paused(int64_t when, const std::string& words);
    // The desktop's screen-cast grant could not be written to the settings
    // file: logged, and told on the status line.
    void GrantNotStored(int64_t when);
    void Resumed(int64_t when);
    // A fact about what is published (the monitor a desktop shared, a
    // region cut to fit): logged and shown; `notify` also as a notification.
    void Told(int64_t when, const std::string& text, bool notify = false);
    // The screen looks wrong (`words` say how and since when): logged,
    // notified and kept on the line beside each image's news until the
    // screen shows again. Called once per run of such pictures.
    void ScreenWarning(const char* summary, const std::string& words);
    void ScreenShowsAgain(int64_t when);
    // A ping to the uptime monitor failed; told at the first of a run, and
    // logged when they work again.
    void PingFailed(int64_t when, const std::string& address, const std::string& cause);
    void PingWorks(const std::string& address);
    // The archive could not be written or kept: told once per run of
    // failures (the line, the log and a notification, whatever keeps the
    // grab going, as it never stops it); and its end, in the log.
    void ArchiveFailed(int64_t when, const std::string& failure);
    void ArchiveWorks();

    // The words of one kind of work.
    struct Kind {
        const char* failedSummary;
        const char* againSummary;
        const char* recovered;  // "images are written"
    };

private:
    // A run of failures of one kind.
    struct Run {
        int failures = 0;
        bool notified = false;
        std::string lastLine;   // the status line of the newest failure
        std::string lastCause;  // what the log was last told
    };
    void Failed(Run& run, const Kind& kind, const std::string& failure, int64_t when);
    void Succeeded(Run& run, const Run& other, const Kind& kind, const std::string& line);
    void Show(const std::string& text);
    // The privacy guards in force stay in view after a line of news.
    std::string WithGuards(const std::string& line) const;
    std::string ClockText(int64_t when);

    platform::Clock& clock_;
    Notifier* notifier_;
    LineSink sink_;
    bool notify_ = false;
    std::string text_;
    Run images_;
    Run uploads_;
    std::string lastPageFailure_;
    std::string guards_;
    std::string folder_;
    std::string paused_;  // "Paused by request since 12:03:05" while paused
    std::string warning_;  // "The screen is blank (one colour) since 12:03:05" while so
    bool pingFailing_ = false;
    bool archiveFailing_ = false;
    std::string lastImageClock_;  // when the run's newest image was written
};

}  // namespace platform::desktop
