// Grabbing through a backend that must be granted the screen: Start and
// Stop open and close its session, its failures stop grabbing with one
// message, and the grant it reports is stored at once as "Portal token".
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "temp_files.h"
#include "settings/portal_token.h"

using namespace res;

class GrabSession : public DialogFixture {
protected:
    void SetUp() override {
        Open();
        chooser.answer = temp.path() + "/index.html";
        Click(IDC_BROWSE);
        screen.Fill(0x336699);
    }
    testfiles::TempFolder temp;
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(1);
    }
    std::string StoredToken() {
        auto it = registry.values.find(settings::kPortalTokenValue);
        return it == registry.values.end() ? "<missing>"
                                           : std::string(it->second.bytes.begin(), it->second.bytes.end());
    }
};

TEST_F(GrabSession, StartAsksForTheScreenWithTheStoredGrantAndStopLetsGo) {
    values.portalToken = "5e0c3a52-8d1f-4b7e-9d2a-0f6b1c2d3e4f";
    dialog.UserSetCheck(IDC_GRAB_SCREEN, true);
    dialog.UserSetCheck(IDC_GRAB_FOREGROUND, false);
    Click(IDC_START_STOP);
    ASSERT_EQ(screen.begun.size(), 1u);
    EXPECT_EQ(screen.begun[0].restoreToken, values.portalToken);
    EXPECT_FALSE(screen.begun[0].foreground);
    EXPECT_EQ(screen.ended, 0);
    Click(IDC_START_STOP);
    EXPECT_EQ(screen.ended, 1);
}

TEST_F(GrabSession, FailureStopsGrabbingWithOneMessageAndStartAsksAgain) {
    Click(IDC_START_STOP);
    Tick();
    screen.events.failure = "The desktop stopped sharing the screen.";
    Tick();
    EXPECT_FALSE(cycle().grabbing);
    EXPECT_FALSE(timer.running(app::kGrabTimerId));
    EXPECT_EQ(screen.ended, 1);
    EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
    ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown[1].text;
    EXPECT_EQ(boxes.shown[0].text, "The desktop stopped sharing the screen.");
    // The timer is dead, but a tick already queued must not tell it again.
    Tick();
    EXPECT_EQ(boxes.shown.size(), 1u);
    Click(IDC_START_STOP);
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_EQ(screen.begun.size(), 2u);
}

TEST_F(GrabSession, FailureIsToldEvenWhenKeepingOnAfterErrors) {
    s().keepGoing = 1;
    Click(IDC_START_STOP);
    screen.events.failure = "The desktop stopped sharing the screen.";
    Tick();
    EXPECT_FALSE(cycle().grabbing);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The desktop stopped sharing the screen.");
}

TEST_F(GrabSession, FailureWhileAnEarlierTickShowsItsMessageWaits) {
    Click(IDC_START_STOP);
    screen.events.failure = "The screen could not be shared: gone";
    // A tick inside an earlier tick's message box does nothing.
    cycle().tickInProgress = true;
    Tick();
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_TRUE(boxes.shown.empty());
    cycle().tickInProgress = false;
    Tick();
    EXPECT_FALSE(cycle().grabbing);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(GrabSession, NewGrantIsWrittenAtOnceAndLoadedByTheNextRun) {
    Click(IDC_START_STOP);
    registry.calls.clear();
    screen.events.tokenChanged = true;
    screen.events.restoreToken = "0b6f7d52-1c2e-4a3b-8c9d-aabbccddeeff";
    Tick();
    EXPECT_EQ(StoredToken(), "0b6f7d52-1c2e-4a3b-8c9d-aabbccddeeff");
    ASSERT_GE(registry.calls.size(), 2u);
    EXPECT_EQ(registry.calls[0], std::string("set ") + settings::kPortalTokenValue);
    EXPECT_EQ(registry.calls[1], "flush");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(cycle().grabbing);

    // The next run: the settings load as before, with the grant.
    app::ProgramValues next;
    app::CGrabDlg again(services(), next, "/home/ann/");
    EXPECT_EQ(next.portalToken, "0b6f7d52-1c2e-4a3b-8c9d-aabbccddeeff");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(GrabSession, AGrantThatCannotBeStoredIsLoggedAndToldOnTheStatusLine) {
    Click(IDC_START_STOP);
    registry.failWrites.insert(settings::kPortalTokenValue);
    screen.events.tokenChanged = true;
    screen.events.restoreToken = "0b6f7d52-1c2e-4a3b-8c9d-aabbccddeeff";
    testing::internal::CaptureStderr();
    Tick();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string told = "The screen-sharing permission could not be saved in the settings file";
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_NE(dlg->statusText().find(told), std::string::npos) << dlg->statusText();
    // Grabbing goes on with the grant it has; no box waits for anyone.
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(values.portalToken, "0b6f7d52-1c2e-4a3b-8c9d-aabbccddeeff");
}

TEST_F(GrabSession, MissingGrantIsEmptyAndNoLoadFailure) {
    // The first run stored the thirteen values and no grant.
    ASSERT_EQ(registry.values.count(settings::kPortalTokenValue), 0u);
    app::ProgramValues next;
    app::CGrabDlg again(services(), next, "/home/ann/");
    EXPECT_EQ(next.portalToken, "");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    Click(IDC_START_STOP);
    EXPECT_EQ(screen.begun.back().restoreToken, "");
}

// A screen that was granted but gives nothing: told like a failed write.
TEST_F(GrabSession, SilentScreenStopsWithOneMessageAndTheStatusLineSaysSo) {
    Click(IDC_START_STOP);
    Tick();
    const std::string text = "The desktop shares the screen but has sent no picture of it for 10 seconds.";
    screen.events.silent = text;
    Tick();
    EXPECT_FALSE(cycle().grabbing);
    EXPECT_EQ(screen.ended, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, text);
    EXPECT_NE(dlg->statusText().find(text), std::string::npos) << dlg->statusText();
    EXPECT_TRUE(notifier.sent.empty());
    // Stopped: no new session comes later.
    for (int i = 0; i < 120; ++i) Tick();
    EXPECT_EQ(screen.begun.size(), 1u);
}

TEST_F(GrabSession, SilentScreenWhileKeepingOnNotifiesOnceAndAsksForANewSessionEveryMinute) {
    Click(IDC_KEEP_GOING);
    ASSERT_EQ(s().keepGoing, 1);
    screen.failBitmap = true;  // nothing to copy
    Click(IDC_START_STOP);
    const int64_t begun = clock.now;
    const std::string text = "The desktop shares the screen but has sent no picture of it for 10 seconds.";
    for (int i = 0; i < 10; ++i) Tick();
    screen.events.silent = text;
    Tick();
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_EQ(notifier.sent[0].summary, "Quorvane: nothing to grab");
    EXPECT_EQ(notifier.sent[0].body, text);
    EXPECT_NE(dlg->statusText().find(text), std::string::npos) << dlg->statusText();
    EXPECT_EQ(dlg->statusText().find("Grabbing since"), std::string::npos);

    // A minute after the first session was asked for, a new one; not before.
    while (clock.now < begun + app::kSessionRetrySeconds - 1) Tick();
    EXPECT_EQ(screen.begun.size(), 1u);
    Tick();
    ASSERT_EQ(screen.begun.size(), 2u);
    EXPECT_EQ(screen.ended, 1);
    EXPECT_EQ(screen.begun[1].restoreToken, screen.begun[0].restoreToken);
    // It stays silent: the next minute brings the next, one notification in all.
    for (int i = 0; i < 10; ++i) Tick();
    screen.events.silent = text;
    Tick();
    while (clock.now < begun + 2 * app::kSessionRetrySeconds) Tick();
    EXPECT_EQ(screen.begun.size(), 3u);
    EXPECT_EQ(notifier.sent.size(), 1u);
    EXPECT_NE(dlg->statusText().find(text), std::string::npos) << dlg->statusText();

    // Stop ends the retries.
    screen.events.silent = text;
    Tick();
    Click(IDC_START_STOP);
    for (int i = 0; i < 120; ++i) Tick();
    EXPECT_EQ(screen.begun.size(), 3u);

    // Pictures at last: the first image ends the run of failures.
    screen.failBitmap = false;
    Click(IDC_START_STOP);
    screen.events.silent = text;
    Tick();
    ASSERT_EQ(notifier.sent.size(), 1u);
    for (int i = 0; i < 3; ++i) Tick();
    ASSERT_EQ(notifier.sent.size(), 2u);
    EXPECT_EQ(notifier.sent[1].summary, "Quorvane: images are written again");
    EXPECT_EQ(dlg->statusText().find(text), std::string::npos) << dlg->statusText();
}

TEST_F(GrabSession, StartAsksForTheScreenWithTheGrabInterval) {
    TypeAndLeave(IDC_RATE, "7");
    Click(IDC_START_STOP);
    ASSERT_EQ(screen.begun.size(), 1u);
    EXPECT_EQ(screen.begun[0].intervalSeconds, cycle().intervalSeconds);
    EXPECT_GT(screen.begun[0].intervalSeconds, 0);
}
