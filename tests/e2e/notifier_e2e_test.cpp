// Desktop notifications against a real session bus of the test's own:
// delivered to a notification server, and never a wait for the caller when
// the server hangs or is missing.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/dbus/session_bus.h"
#include "platform/desktop/dbus_notifier.h"
#include "session_bus.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Notifier, DeliversSummaryAndBodyToTheServer) {
    TempDir dir;
    SessionBus bus(dir.path());
    ASSERT_TRUE(bus.StartRecorder());
    platform::desktop::DbusNotifier notifier(bus.address());
    notifier.Notify("Quorvane: cannot write the image", "Cannot write /srv/a.jpg: No space left on device");
    notifier.Notify("Quorvane: images are written again", "Last image 12:03:05 \u00b7 4 KB \u00b7 38 ms");
    ASSERT_TRUE(WaitUntil([&] { return bus.Received().size() == 2; }, 10));
    EXPECT_EQ(bus.Received(), (std::vector<std::string>{
                                  "Quorvane: cannot write the image\tCannot write /srv/a.jpg: No space left on device",
                                  "Quorvane: images are written again\tLast image 12:03:05 \u00b7 4 KB \u00b7 38 ms",
                              }));
}

TEST(Notifier, AServerThatNeverAnswersDoesNotHoldTheCaller) {
    TempDir dir;
    SessionBus bus(dir.path());
    ASSERT_TRUE(bus.StartRecorder(/*hang=*/true));
    Clock::time_point start = Clock::now();
    {
        platform::desktop::DbusNotifier notifier(bus.address());
        for (int i = 0; i < 20; ++i) notifier.Notify("summary " + std::to_string(i), "body");
        // Each call waits on the server for seconds; the caller must not.
        EXPECT_LT(SecondsSince(start), 1.0);
        ASSERT_TRUE(WaitUntil([&] { return !bus.Received().empty(); }, 10));
    }
    // Leaving abandons the call in progress instead of waiting it out.
    EXPECT_LT(SecondsSince(start), 8.0);
    // Only the newest few waited behind the hung call.
    EXPECT_LE(bus.Received().size(), 5u);
}

TEST(Notifier, NoServerOrNoBusIsNothing) {
    TempDir dir;
    SessionBus bus(dir.path());
    Clock::time_point start = Clock::now();
    {
        platform::desktop::DbusNotifier onBus(bus.address());
        onBus.Notify("nobody", "listens");
        platform::desktop::DbusNotifier noBus("");
        noBus.Notify("no", "bus");
        // A bus address where nothing listens.
        platform::desktop::DbusNotifier deadBus("unix:path=" + dir.path() + "/no-such-socket");
        deadBus.Notify("dead", "bus");
        EXPECT_LT(SecondsSince(start), 1.0);
    }
    EXPECT_LT(SecondsSince(start), 8.0);
}

TEST(SessionBusAddress, FromTheEnvironmentOrTheRuntimeFolder) {
    TempDir dir;
    const char* saved = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedAddress = saved ? saved : "";
    const char* savedRuntime = getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeDir = savedRuntime ? savedRuntime : "";

    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/some/bus", 1);
    EXPECT_EQ(platform::dbus::SessionBusAddress(), "unix:path=/some/bus");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(platform::dbus::SessionBusAddress(), "") << "no socket there";
    {
        SessionBus bus(dir.path());  // its socket is DIR/bus
        EXPECT_EQ(platform::dbus::SessionBusAddress(), "unix:path=" + dir.path() + "/bus");
    }

    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    if (savedRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntimeDir.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

}  // namespace e2e
