// Tick sequences of the grab cycle, written as scripts:
//   S start   X stop   T one tick (the clock first moves on 1 s)
//   K clock set back 10 s   M a page input changed
// and what each tick did:
//   B a cycle began   P page written   p page step, nothing pending
//   C captured and written   c capture found nothing   . waited
//   w the capture is not ready yet (prepared off the interface thread)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "grab/scheduler.h"

namespace {

class RecordingHost : public grab::CycleHost {
public:
    int WriteWebPage(const std::string& path) override {
        pages.push_back(path);
        did += 'P';
        return pageResult;
    }
    int CaptureFrame(grab::CapturedFrame&) override {
        if (pendingCaptures > 0) {
            --pendingCaptures;
            did += 'w';
            return grab::kCapturePending;
        }
        if (captureResult != 0) did += 'c';
        return captureResult;
    }
    int WriteImageFile(const std::string& path, const grab::CapturedFrame&) override {
        images.push_back(path);
        did += 'C';
        return writeResult;
    }
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        if (whileOpen) whileOpen();
    }
    std::string PagePath() override { return "/www/index.html"; }
    std::string ImagePath() override { return "/www/Quorvane.jpg"; }

    std::string did;
    std::vector<std::string> pages, images, messages;
    int pageResult = 1, captureResult = 0, writeResult = 1;
    int pendingCaptures = 0;
    std::function<void()> whileOpen;
};

struct CycleRun {
    grab::GrabCycleState state;
    RecordingHost host;
    int64_t now = 1000;

    std::string Play(const std::string& script) {
        std::string out;
        for (char op : script) {
            switch (op) {
                case 'S': grab::Start(state, now); break;
                case 'X': grab::Stop(state); break;
                case 'K': now -= 10; break;
                case 'M': state.pagePending = true; break;
                case 'T': out += Tick(); break;
            }
        }
        return out;
    }

    char Tick() {
        ++now;
        int stepBefore = state.cycleStep;
        host.did.clear();
        grab::Tick(state, now, host);
        if (!host.did.empty()) return host.did.back();
        if (stepBefore == grab::kStepWait) return state.cycleStep == grab::kStepPage ? 'B' : '.';
        return stepBefore == grab::kStepPage ? 'p' : '?';
    }
};

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

TEST(Scheduler, TickSequences) {
    struct Case {
        const char* name;
        int32_t interval;
        std::string script;
        std::string expected;
    } cases[] = {
        {"first cycle begins on the first tick", 20, "STTTTT", "BPC.."},
        {"shortest interval: begin page capture wait wait begin", 5, "STTTTTTTT", "BPC..BpC"},
        {"a changed input is written at the next page step", 5, "STTTMTTTTT", "BPC..BPC"},
        {"stop and start within the interval begins at once", 20, "STTTTXSTTT", "BPC.BpC"},
        {"stop after the cycle began: the page step comes first", 20, "STXSTTTT", "BPCBp"},
        {"stop before the capture: the capture comes first", 20, "STTXSTTT", "BPCBp"},
        {"interval below 3 gives a cycle every 3 ticks", 1, "STTTTTTTTT", "BPCBpCBpC"},
        {"clock set back: nothing until it has caught up", 5, "STTTK" + Repeat('T', 12) + "TT",
         Repeat('.', 12) + "Bp"},
        {"no tick while stopped keeps the wait", 5, "T", "."},
    };
    for (const Case& c : cases) {
        CycleRun run;
        run.state.intervalSeconds = c.interval;
        std::string got = run.Play(c.script);
        if (c.script.find('K') != std::string::npos) got = got.substr(3);  // skip the first cycle
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(Scheduler, StartAndStopLeaveStepPendingAndIntervalAlone) {
    grab::GrabCycleState state;
    state.cycleStep = grab::kStepCapture;
    state.pagePending = false;
    state.intervalSeconds = 42;
    grab::Start(state, 5000);
    EXPECT_TRUE(state.grabbing);
    EXPECT_EQ(state.lastGrabTime, 5000);
    grab::Stop(state);
    EXPECT_FALSE(state.grabbing);
    EXPECT_FALSE(state.firstGrabDone);
    EXPECT_EQ(state.cycleStep, grab::kStepCapture);
    EXPECT_FALSE(state.pagePending);
    EXPECT_EQ(state.intervalSeconds, 42);
}

TEST(Scheduler, FailedPageIsNotRetriedUntilAnInputChanges) {
    CycleRun run;
    run.state.intervalSeconds = 5;
    run.host.pageResult = 0;
    EXPECT_EQ(run.Play("STTTTTTTT"), "BPC..BpC");
    EXPECT_FALSE(run.state.pagePending);
    EXPECT_EQ(run.host.pages.size(), 1u);
    EXPECT_EQ(run.host.pages[0], "/www/index.html");
}

TEST(Scheduler, CaptureThatFindsNothingIsSilent) {
    CycleRun run;
    run.state.intervalSeconds = 5;
    run.host.captureResult = 1;
    EXPECT_EQ(run.Play("STTTTTTTT"), "BPc..Bpc");
    EXPECT_TRUE(run.host.images.empty());
    EXPECT_TRUE(run.host.messages.empty());
    EXPECT_TRUE(run.state.grabbing);
}

// The cycle stays at its capture step, the interval counted from the cycle's
// start: a slow capture delays no later cycle.
TEST(Scheduler, CaptureNotReadyIsTakenAgainAtTheNextTicks) {
    const struct {
        const char* name;
        int pending, captureResult;
        std::string expected;
    } cases[] = {
        {"ready at the third time", 2, 0, "BPwwCBpC"},
        {"ready, and then nothing to capture", 2, 1, "BPwwcBpc"},
        {"not ready past the interval", 5, 0, "BPwwwwwC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRun run;
        run.state.intervalSeconds = 5;
        run.host.pendingCaptures = c.pending;
        run.host.captureResult = c.captureResult;
        EXPECT_EQ(run.Play("STTTTTTTT"), c.expected);
        EXPECT_EQ(run.host.images.size(), static_cast<size_t>(std::count(c.expected.begin(), c.expected.end(), 'C')));
    }
}

TEST(Scheduler, FailedWriteIsReportedAndTheNextCycleTriesAgain) {
    CycleRun run;
    run.state.intervalSeconds = 5;
    run.host.writeResult = 0;
    EXPECT_EQ(run.Play("STTTTTTTT"), "BPC..BpC");
    ASSERT_EQ(run.host.messages.size(), 2u);
    EXPECT_EQ(run.host.messages[0], "Failed to write image to disk");
    EXPECT_EQ(run.host.images[0], "/www/Quorvane.jpg");
    EXPECT_EQ(run.state.cycleStep, grab::kStepWait);
}

TEST(Scheduler, TicksWhileAMessageIsOpenDoNothing) {
    CycleRun run;
    run.state.intervalSeconds = 5;
    run.host.writeResult = 0;
    int nestedTicks = 0;
    run.host.whileOpen = [&] {
        // The timer keeps firing inside the modal box.
        for (int i = 0; i < 5; ++i) {
            ++run.now;
            grab::Tick(run.state, run.now, run.host);
            ++nestedTicks;
        }
    };
    run.Play("STTT");
    EXPECT_EQ(nestedTicks, 5);
    EXPECT_EQ(run.host.images.size(), 1u);
    EXPECT_EQ(run.host.messages.size(), 1u);
    EXPECT_EQ(run.state.cycleStep, grab::kStepWait);
    EXPECT_FALSE(run.state.tickInProgress);
    // After the box closed the cycle goes on as usual.
    run.host.writeResult = 1;
    EXPECT_EQ(run.Play("TTTT"), "BpC.");
}
