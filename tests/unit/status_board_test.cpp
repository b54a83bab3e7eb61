// The status line's words, and what the board makes of a sequence of
// reports: the line, the notifications of a run of failures, the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop/status_board.h"
#include "platform/desktop/status_text.h"
#include "dialog/dialog_model.h"
#include "process/log.h"
#include "text/short_text.h"
#include "tests/fakes/fakes.h"

using namespace platform::desktop;

namespace {

TEST(StatusText, PlainWordsFromPlainValues) {
    struct Case {
        std::string got;
        std::string expected;
    } cases[] = {
        {SizeText(900), "900 bytes"},
        {SizeText(1024), "1 KB"},
        {SizeText(412 * 1024 + 100), "412 KB"},
        {SizeText(10ull * 1024 * 1024), "10.0 MB"},
        {SecondsText(300), "0.3 s"},
        {SecondsText(12345), "12.3 s"},
        {ImageWrittenText("12:03:05", 412 * 1024, 38), "Last image 12:03:05 \u00b7 412 KB \u00b7 38 ms"},
        {ImageFailedText("/srv/cam/Quorvane.jpg", "No space left on device"),
         "Cannot write /srv/cam/Quorvane.jpg: No space left on device"},
        // A library's message over several lines stays on the one line.
        {ImageFailedText("/a.bmp", "Cannot write image file!\nToo large"), "Cannot write /a.bmp: Cannot write image file! Too large"},
        {UploadedText("12:03:05", "sftp://cam@example.net/www/", 412 * 1024, 300),
         "Uploaded 12:03:05 to sftp://cam@example.net/www/ \u00b7 412 KB \u00b7 0.3 s"},
        {UploadFailedText("https://example.net/dav/", "Connection refused"),
         "Cannot upload to https://example.net/dav/: Connection refused"},
        {AtTime("Cannot write /a.jpg: Permission denied", "01:46:40"),
         "Cannot write /a.jpg: Permission denied (01:46:40)"},
        {RecoveredText("images are written", 1), "images are written again after 1 failure"},
        {RecoveredText("images are written", 3), "images are written again after 3 failures"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// What the program writes on standard error while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(file_);
    }
    std::vector<std::string> Lines() {
        Restore();
        std::vector<std::string> lines;
        std::rewind(file_);
        char buf[1024];
        while (std::fgets(buf, sizeof buf, file_)) {
            std::string line = buf;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            // "YYYY-MM-DD HH:MM:SS quorvane: text"
            size_t at = line.find(" quorvane: ");
            lines.push_back(at == std::string::npos ? line : line.substr(at + 11));
        }
        return lines;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_ = -1;
};

class Board : public ::testing::Test {
protected:
    Board() : board(clock, &notifier) {
        board.SetLineSink([this](const std::string& text) { lines.push_back(text); });
        clock.now = 6 * 3600;  // 06:00:00 UTC
    }
    void Later() { clock.now += 5; }

    fakes::FakeClock clock;
    fakes::FakeNotifier notifier;
    StatusBoard board;
    std::vector<std::string> lines;
    const std::string path = "/srv/cam/Quorvane.jpg";
};

TEST_F(Board, StartsWithNotGrabbingAndFollowsStartAndStop) {
    EXPECT_EQ(lines, std::vector<std::string>{"Not grabbing"});
    board.GrabbingStarted(clock.now);
    EXPECT_EQ(board.text(), "Grabbing since 06:00:00");
    Later();
    board.GrabbingStopped(clock.now);
    EXPECT_EQ(board.text(), "Stopped 06:00:05");
}

TEST_F(Board, AStopKeepsTheLastImageAndAnOpenFailureInView) {
    board.GrabbingStarted(clock.now);
    Later();
    board.ImageWritten(clock.now, path, 2048, 38);
    Later();
    board.GrabbingStopped(clock.now);
    EXPECT_EQ(board.text(), "Stopped 06:00:10 \u00b7 last image 06:00:05");

    // A new run forgets the old run's image; its failures stay until they recover.
    board.GrabbingStarted(clock.now);
    Later();
    board.UploadFailed(clock.now, "sftp://cam@127.0.0.1/www/", "Connection refused");
    Later();
    board.GrabbingStopped(clock.now);
    EXPECT_EQ(board.text(), "Stopped 06:00:20 \u00b7 Cannot upload to sftp://cam@127.0.0.1/www/: "
                            "Connection refused (06:00:15)");
    board.GrabbingStarted(clock.now);
    Later();
    board.ImageWritten(clock.now, path, 2048, 38);
    Later();
    board.ImageFailed(clock.now, path, "No space left on device");
    Later();
    board.GrabbingStopped(clock.now);
    EXPECT_EQ(board.text(), "Stopped 06:00:35 \u00b7 last image 06:00:25 \u00b7 Cannot write " + path +
                                ": No space left on device (06:00:30)");
}

TEST_F(Board, ARunOfFailuresNotifiesOnceAndItsEndOnceMore) {
    board.SetNotify(true);
    StderrCapture log;
    board.ImageFailed(clock.now, path, "No such file or directory");
    EXPECT_EQ(board.text(), "Cannot write /srv/cam/Quorvane.jpg: No such file or directory (06:00:00)");
    Later();
    board.ImageFailed(clock.now, path, "No such file or directory");
    EXPECT_EQ(board.text(), "Cannot write /srv/cam/Quorvane.jpg: No such file or directory (06:00:05)");
    Later();
    board.ImageFailed(clock.now, path, "No space left on device");
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_EQ(notifier.sent[0].summary, "Quorvane: cannot write the image");
    EXPECT_EQ(notifier.sent[0].body, "Cannot write /srv/cam/Quorvane.jpg: No such file or directory");

    Later();
    board.ImageWritten(clock.now, path, 2048, 38);
    const std::string written = "Last image 06:00:15 \u00b7 2 KB \u00b7 38 ms";
    EXPECT_EQ(board.text(), written);
    ASSERT_EQ(notifier.sent.size(), 2u);
    EXPECT_EQ(notifier.sent[1].summary, "Quorvane: images are written again");
    EXPECT_EQ(notifier.sent[1].body, written);

    // Successes that follow are not news; a new failure starts a new run.
    Later();
    board.ImageWritten(clock.now, path, 2048, 38);
    board.ImageFailed(clock.now, path, "Permission denied");
    EXPECT_EQ(notifier.sent.size(), 3u);

    // The log tells each new cause once, not every cycle, and the recovery.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Cannot write /srv/cam/Quorvane.jpg: No such file or directory",
                               "Cannot write /srv/cam/Quorvane.jpg: No space left on device",
                               "images are written again after 3 failures",
                               "Cannot write /srv/cam/Quorvane.jpg: Permission denied",
                           }));
}

TEST_F(Board, VerboseLogHasALinePerCycle) {
    platform::SetVerboseLog(true);
    StderrCapture log;
    board.ImageWritten(clock.now, path, 2048, 38);
    board.ImageFailed(clock.now, path, "Permission denied");
    board.ImageFailed(clock.now, path, "Permission denied");
    platform::SetVerboseLog(false);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Last image 06:00:00 \u00b7 2 KB \u00b7 38 ms",
                               "Cannot write /srv/cam/Quorvane.jpg: Permission denied",
                               "Cannot write /srv/cam/Quorvane.jpg: Permission denied",
                           }));
}

TEST_F(Board, NoNotificationsWhileTheyAreOff) {
    board.ImageFailed(clock.now, path, "No such file or directory");
    board.ImageWritten(clock.now, path, 2048, 38);
    EXPECT_TRUE(notifier.sent.empty());
    // Turned on in the middle of a run: the run is told once, its end too.
    board.ImageFailed(clock.now, path, "No such file or directory");
    board.SetNotify(true);
    board.ImageFailed(clock.now, path, "No such file or directory");
    board.ImageFailed(clock.now, path, "No such file or directory");
    board.ImageWritten(clock.now, path, 2048, 38);
    ASSERT_EQ(notifier.sent.size(), 2u);
    EXPECT_EQ(notifier.sent[1].summary, "Quorvane: images are written again");
}

TEST_F(Board, AnImageDoesNotHideAnUploadThatStillFails) {
    board.SetNotify(true);
    board.UploadFailed(clock.now, "sftp://cam@example.net/www/", "Connection refused");
    const std::string failed = "Cannot upload to sftp://cam@example.net/www/: Connection refused (06:00:00)";
    EXPECT_EQ(board.text(), failed);
    Later();
    board.ImageWritten(clock.now, path, 2048, 38);
    EXPECT_EQ(board.text(), failed);
    board.Uploaded(clock.now, "sftp://cam@example.net/www/", 2048, 300);
    EXPECT_EQ(board.text(), "Uploaded 06:00:05 to sftp://cam@example.net/www/ \u00b7 2 KB \u00b7 0.3 s");
    ASSERT_EQ(notifier.sent.size(), 2u);
    EXPECT_EQ(notifier.sent[0].summary, "Quorvane: cannot upload");
    EXPECT_EQ(notifier.sent[1].summary, "Quorvane: uploads work again");
}

TEST_F(Board, ThePrivacyGuardsInForceStayInViewAfterEachImageAndUpload) {
    board.SetGuards("pauses when locked, hides windows");
    board.GrabbingStarted(clock.now);
    EXPECT_EQ(board.text(), "Grabbing since 06:00:00 \u00b7 pauses when locked, hides windows");
    Later();
    board.ImageWritten(clock.now, path, 2048, 38);
    EXPECT_EQ(board.text(), "Last image 06:00:05 \u00b7 2 KB \u00b7 38 ms \u00b7 pauses when locked, hides windows");
    board.Uploaded(clock.now, "sftp://cam@example.net/www/", 2048, 300);
    EXPECT_EQ(board.text(), "Uploaded 06:00:05 to sftp://cam@example.net/www/ \u00b7 2 KB \u00b7 0.3 s \u00b7 "
                            "pauses when locked, hides windows");
    // A paused run says why it is paused instead.
    Later();
    board.Paused(clock.now, "Paused by request");
    board.ImageWritten(clock.now, path, 2048, 38);
    EXPECT_EQ(board.text(), "Paused by request since 06:00:10 \u00b7 Last image 06:00:10 \u00b7 2 KB \u00b7 38 ms");
}

TEST_F(Board, WithoutANotifierTheLineStillFollows) {
    StatusBoard quiet(clock, nullptr);
    quiet.SetNotify(true);
    quiet.ImageFailed(clock.now, path, "No such file or directory");
    EXPECT_EQ(quiet.text(), "Cannot write /srv/cam/Quorvane.jpg: No such file or directory (06:00:00)");
}

}  // namespace

namespace {

// One unit a character, so the cases read as counts.
double Chars(const std::string& text) { return static_cast<double>(platform::Utf8Length(text)); }

struct Shortening {
    std::string text;
    double width;
    std::string shown;
};

class ShortText : public ::testing::TestWithParam<Shortening> {};

TEST_P(ShortText, KeepsTheStartAndCutsAPathInItsMiddle) {
    const Shortening& c = GetParam();
    const std::string shown = platform::ShortenToFit(c.text, c.width, Chars);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(Chars(shown), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    StatusLine, ShortText,
    ::testing::Values(
        Shortening{"Last image 12:03:05 \u00b7 412 KB \u00b7 38 ms", 40, "Last image 12:03:05 \u00b7 412 KB \u00b7 38 ms"},
        // No path: the end goes, never the start.
        Shortening{"Cannot upload to 127.0.0.1: Failed to connect to 127.0.0.1 port 8099 after 0 ms", 40,
                   "Cannot upload to 127.0.0.1: Failed to c\u2026"},
        // The address loses its middle; its scheme and its last folder stay.
        Shortening{"Cannot upload to sftp://cam@example.net/srv/www/cameras/front/: Connection refused (12:03:05)",
                   70, "Cannot upload to sftp://cam@\u2026ras/front/: Connection refused (12:03:05)"},
        // The longest path first, then the next; then the end.
        Shortening{"Cannot write /srv/cam/a/very/long/folder/name/Quorvane.jpg: /srv/cam/a/b is gone", 50,
                   "Cannot write /srv/cam\u2026ne.jpg: /srv/cam/a/b is gone"},
        Shortening{"Cannot write /srv/cam/a/very/long/folder/name/Quorvane.jpg: /srv/cam/a/b is gone", 30,
                   "Cannot write /srv\u2026jpg: /srv\u2026/\u2026"},
        // Characters of several bytes are never split.
        Shortening{"Cannot write /home/\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9/cam.jpg: denied", 30,
                   "Cannot write /home\u2026jpg: denied"},
        Shortening{"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"}));

}  // namespace
