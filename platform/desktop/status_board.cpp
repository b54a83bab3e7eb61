#include "platform/desktop/status_board.h"

#include "platform/desktop/status_text.h"
#include "process/log.h"
#include "text/safe_line.h"

namespace platform::desktop {

namespace {

const char* const kClockFormat = "%H:%M:%S";
const StatusBoard::Kind kImages{kImageFailedSummary, kImagesAgainSummary, "images are written"};
// A screen that gives nothing is a run of failed images: the next image
// written ends it.
const StatusBoard::Kind kScreen{kScreenFailedSummary, kImagesAgainSummary, "images are written"};
const StatusBoard::Kind kUploads{kUploadFailedSummary, kUploadsAgainSummary, "uploads work"};

}  // namespace

StatusBoard::StatusBoard(platform::Clock& clock, Notifier* notifier)
    : clock_(clock), notifier_(notifier), text_(kNotGrabbingText) {}

void StatusBoard::SetLineSink(LineSink sink) {
    sink_ = std::move(sink);
    if (sink_) sink_(text_);
}

std::string StatusBoard::ClockText(int64_t when) { return clock_.FormatLocal(when, kClockFormat); }

void StatusBoard::Show(const std::string& shown) {
    const std::string text = SafeLine(shown);
    if (text == text_) return;
    text_ = text;
    if (sink_) sink_(text_);
}

std::string StatusBoard::WithGuards(const std::string& line) const {
    return guards_.empty() ? line : line + " · " + guards_;
}

void StatusBoard::GrabbingStarted(int64_t when) {
    LogLine(guards_.empty() ? "grabbing started" : "grabbing started; privacy: " + guards_);
    paused_.clear();
    warning_.clear();
    lastImageClock_.clear();
    std::string line = GrabbingSinceText(ClockText(when));
    if (!folder_.empty()) line += " into " + folder_;
    Show(WithGuards(line));
}

void StatusBoard::GrabbingStopped(int64_t when) {
    LogLine("grabbing stopped");
    paused_.clear();
    warning_.clear();
    // What the run ended with stays in view: the last image, and a failure
    // that has not recovered.
    const std::string& failure = images_.failures > 0 ? images_.lastLine : uploads_.lastLine;
    Show(StoppedText(ClockText(when), lastImageClock_, failure));
}

void StatusBoard::SetGuards(const std::string& note) { guards_ = note; }

void StatusBoard::Paused(int64_t when, const std::string& words) {
    LogLine(words);
    paused_ = words + " since " + ClockText(when);
    Show(paused_);
}

void StatusBoard::Resumed(int64_t when) {
    LogLine("publishing the screen again");
    paused_.clear();
    Show("Publishing the screen again since " + ClockText(when));
}

void StatusBoard::Told(int64_t when, const std::string& text, bool notify) {
    LogLine(text);
    if (notify && notifier_) notifier_->Notify("Quorvane", SafeLine(text));
    Show(AtTime(text, ClockText(when)));
}

void StatusBoard::ArchiveFailed(int64_t when, const std::string& failure) {
    if (archiveFailing_) return;
    archiveFailing_ = true;
    LogLine(failure);
    if (notifier_) notifier_->Notify(kArchiveFailedSummary, SafeLine(failure));
    Show(AtTime(failure, ClockText(when)));
}

void StatusBoard::ArchiveWorks() {
    if (!archiveFailing_) return;
    archiveFailing_ = false;
    LogLine("the archive is written again");
}

void StatusBoard::Failed(Run& run, const Kind& kind, const std::string& failure, int64_t when) {
    ++run.failures;
    // A failure that repeats every cycle is logged once; verbose logs each.
    if (failure != run.lastCause || VerboseLog()) LogLine(failure);
    run.lastCause = failure;
    run.lastLine = AtTime(failure, ClockText(when));
    if (notify_ && notifier_ && !run.notified) {
        notifier_->Notify(kind.failedSummary, SafeLine(failure));
        run.notified = true;
    }
    Show(run.lastLine);
}

void StatusBoard::Succeeded(Run& run, const Run& other, const Kind& kind, const std::string& line) {
    if (run.failures > 0) {
        LogLine(RecoveredText(kind.recovered, run.failures));
        if (run.notified && notify_ && notifier_) notifier_->Notify(kind.againSummary, SafeLine(line));
    } else if (VerboseLog()) {
        LogLine(line);
    }
    run = Run{};
    lastPageFailure_.clear();
    Show(other.failures > 0 ? other.lastLine : line);
}

void StatusBoard::ImageWritten(int64_t when, const std::string&, uint64_t bytes, int64_t milliseconds) {
    lastImageClock_ = ClockText(when);
    std::string line = ImageWrittenText(lastImageClock_, bytes, milliseconds);
    const std::string shown = !paused_.empty() ? paused_ + " · " + line
                              : !warning_.empty() ? warning_ + " · " + line
                                                  : WithGuards(line);
    Succeeded(images_, uploads_, kImages, shown);
}

void StatusBoard::ImageFailed(int64_t when, const std::string& path, const std::string& cause) {
    Failed(images_, kImages, ImageFailedText(path, cause), when);
}

void StatusBoard::ScreenFailed(int64_t when, const std::string& cause) {
    Failed(images_, kScreen, cause, when);
}

void StatusBoard::PageFailed(int64_t when, const std::string& path, const std::string& cause) {
    // Tried again every cycle while keeping on: logged once per cause.
    std::string failure = PageFailedText(path, cause);
    if (failure != lastPageFailure_ || VerboseLog()) LogLine(failure);
    lastPageFailure_ = failure;
    Show(AtTime(failure, ClockText(when)));
}

void StatusBoard::Uploaded(int64_t when, const std::string& destination, uint64_t bytes, int64_t milliseconds) {
    const std::string line = UploadedText(ClockText(when), destination, bytes, milliseconds);
    Succeeded(uploads_, images_, kUploads, paused_.empty() ? WithGuards(line) : paused_ + " · " + line);
}

void StatusBoard::UploadFailed(int64_t when, const std::string& destination, const std::string& cause) {
    Failed(uploads_, kUploads, UploadFailedText(destination, cause), when);
}

void StatusBoard::GrantNotStored(int64_t when) {
    const std::string text =
        "The screen-sharing permission could not be saved in the settings file: the desktop will ask again "
        "at the next start";
    LogLine(text);
    Show(AtTime(text, ClockText(when)));
}

void StatusBoard::ScreenWarning(const char* summary, const std::string& words) {
    LogLine(words);
    warning_ = words;
    // Told whether or not failures are notified: the user asked for this
    // warning, and no message box ever tells it.
    if (notifier_) notifier_->Notify(summary, SafeLine(words));
    Show(warning_);
}

void StatusBoard::ScreenShowsAgain(int64_t when) {
    const std::string words = "The screen shows again since " + ClockText(when);
    LogLine(words);
    warning_.clear();
    if (notifier_) notifier_->Notify(kScreenAgainSummary, words);
    Show(words);
}

void StatusBoard::PingFailed(int64_t when, const std::string& address, const std::string& cause) {
    if (pingFailing_ && !VerboseLog()) return;
    const std::string text = "The ping to " + address + " failed: " + cause;
    LogLine(text);
    if (!pingFailing_) Show(AtTime(text, ClockText(when)));
    pingFailing_ = true;
}

void StatusBoard::PingWorks(const std::string& address) {
    if (!pingFailing_) return;
    LogLine("the ping to " + address + " works again");
    pingFailing_ = false;
}

}  // namespace platform::desktop
