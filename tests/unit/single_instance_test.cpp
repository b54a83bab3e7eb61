// One instance per display: the lock, the request to the running one, a
// stale socket of a killed one, and paths that are not ours.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>

#include "platform/desktop/single_instance.h"
#include "temp_files.h"

using platform::desktop::InstanceName;
using platform::desktop::Request;
using platform::desktop::SingleInstance;
using Role = SingleInstance::Role;

namespace {

// Serves one request on `first` while `second` asks, as two processes would.
bool AskAndServe(SingleInstance& first, SingleInstance& second, Request asked, Request* served) {
    std::future<bool> answered = std::async(std::launch::async, [&] { return second.Ask(asked, 5); });
    pollfd p{first.listenFd(), POLLIN, 0};
    bool accepted = poll(&p, 1, 5000) == 1 && first.Accept(served);
    return answered.get() && accepted;
}

TEST(InstanceName, OnePerDisplayWhateverTheScreen) {
    struct Case {
        const char* display;
        const char* name;
    } cases[] = {
        {":0", "quorvane-:0"},
        {":0.0", "quorvane-:0"},
        {":12.1", "quorvane-:12"},
        {"localhost:10.0", "quorvane-localhost:10"},
        {"/tmp/launch/org.x:0", "quorvane-_tmp_launch_org.x:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(InstanceName(c.display), c.name) << c.display;
}

TEST(InstanceFolder, TheRuntimeFolderWhenItIsOursElseTheSettingsFolder) {
    testfiles::TempFolder temp;
    const char* savedRuntime = getenv("XDG_RUNTIME_DIR");
    const std::string runtimeBefore = savedRuntime ? savedRuntime : "";
    const char* savedConfig = getenv("XDG_CONFIG_HOME");
    const std::string configBefore = savedConfig ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", (temp.path() + "/config").c_str(), 1);

    setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
    EXPECT_EQ(platform::desktop::InstanceFolder(), temp.path());
    for (const char* unusable : {"", "relative/run", "/no/such/folder"}) {
        setenv("XDG_RUNTIME_DIR", unusable, 1);
        EXPECT_EQ(platform::desktop::InstanceFolder(), temp.path() + "/config/quorvane") << unusable;
    }

    if (savedRuntime)
        setenv("XDG_RUNTIME_DIR", runtimeBefore.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", configBefore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(SingleInstance, TheSecondAsksTheFirstAndTheFirstAnswers) {
    testfiles::TempFolder temp;
    SingleInstance first(temp.path(), "quorvane-:5");
    ASSERT_EQ(first.Claim(), Role::First);
    ASSERT_GE(first.listenFd(), 0);
    struct stat st {};
    ASSERT_EQ(stat(first.socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "others may not write to it";

    for (Request asked : {Request::Raise, Request::RaiseAndStart, Request::Pause, Request::Resume}) {
        SingleInstance second(temp.path(), "quorvane-:5");
        ASSERT_EQ(second.Claim(), Role::Second);
        Request served = Request::Raise;
        EXPECT_TRUE(AskAndServe(first, second, asked, &served));
        EXPECT_EQ(served, asked);
    }
    // Another display is another instance.
    SingleInstance other(temp.path(), "quorvane-:6");
    EXPECT_EQ(other.Claim(), Role::First);
}

TEST(SingleInstance, AKilledFirstLeavesNothingThatBlocks) {
    testfiles::TempFolder temp;
    const std::string socketPath = temp.path() + "/quorvane-:5.sock";
    // What a killed instance leaves: its lock file and a socket nobody listens on.
    testfiles::WriteFile(temp.path() + "/quorvane-:5.lock", "");
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    SingleInstance next(temp.path(), "quorvane-:5");
    ASSERT_EQ(next.Claim(), Role::First);
    SingleInstance second(temp.path(), "quorvane-:5");
    ASSERT_EQ(second.Claim(), Role::Second);
    Request served;
    EXPECT_TRUE(AskAndServe(next, second, Request::Raise, &served));
}

TEST(SingleInstance, ALockOrSocketNotOursIsLeftAlone) {
    testfiles::TempFolder temp;
    // A folder where the lock goes: run unguarded, touch nothing.
    std::filesystem::create_directories(temp.path() + "/quorvane-:5.lock");
    SingleInstance alone(temp.path(), "quorvane-:5");
    EXPECT_EQ(alone.Claim(), Role::Alone);
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() + "/quorvane-:5.lock"));

    // A plain file where the socket goes: the lock holds, but nobody can
    // ask this one, and a second start says so instead of opening a panel.
    const std::string socketPath = temp.path() + "/quorvane-:7.sock";
    testfiles::WriteFile(socketPath, "not a socket");
    {
        SingleInstance first(temp.path(), "quorvane-:7");
        EXPECT_EQ(first.Claim(), Role::First);
        EXPECT_EQ(first.listenFd(), -1);
        SingleInstance second(temp.path(), "quorvane-:7");
        ASSERT_EQ(second.Claim(), Role::Second);
        EXPECT_FALSE(second.Ask(Request::Raise, 5));
    }
    EXPECT_EQ(testfiles::ReadFile(socketPath), "not a socket");
}

TEST(SingleInstance, ASecondWithNobodyAnsweringGivesUp) {
    testfiles::TempFolder temp;
    SingleInstance first(temp.path(), "quorvane-:5");
    ASSERT_EQ(first.Claim(), Role::First);
    SingleInstance second(temp.path(), "quorvane-:5");
    ASSERT_EQ(second.Claim(), Role::Second);
    // The first never serves: the second's wait ends with its deadline.
    EXPECT_FALSE(second.Ask(Request::Raise, 0.5));
}

}  // namespace
