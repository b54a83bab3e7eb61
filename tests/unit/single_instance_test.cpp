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
#include <string>
#include <vector>

#include "platform/desktop/single_instance.h"
#include "temp_files.h"

using platform::desktop::InstanceName;
using platform::desktop::Request;
using platform::desktop::SingleInstance;
using Role = SingleInstance::Role;

namespace {

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// Serves one request on `first` while `second` asks, as two processes would.
bool AskAndServe(SingleInstance& first, SingleInstance& second, Request asked, Request* served) {
    std::future<bool> answered = std::async(std::launch::async, [&] { return second.Ask(asked, 5); });
    std::vector<int> clients;
    if (Readable(first.listenFd(), 5000)) clients = first.AcceptClients(0);
    bool done = clients.size() == 1, ok = false;
    while (done && Readable(clients[0], 5000) && !first.ReadClient(clients[0], &ok, served)) {
    }
    return answered.get() && done && ok;
}

// A client of the first's socket, as a hostile or broken program would be.
int Connect(const SingleInstance& first) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first.socketPath().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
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

namespace {

// What a client sends (in pieces, with a close or not) and what the first
// makes of it. Every read returns at once; the test process would die of
// SIGPIPE where an answer went to a client that is gone.
struct ClientCase {
    const char* name;
    std::vector<std::string> pieces;
    bool closeAfter;  // the client closes once it has sent them
    bool served;
    Request request;
};

TEST(SingleInstance, EachClientIsReadWithoutWaitingAndJunkIsDropped) {
    const ClientCase cases[] = {
        {"a start", {"start\n"}, false, true, Request::RaiseAndStart},
        {"a pause", {"pause\n"}, false, true, Request::Pause},
        {"a raise in two pieces", {"ra", "ise\n"}, false, true, Request::Raise},
        {"a raise, closed at once", {"raise\n"}, true, true, Request::Raise},
        {"closed without a word", {}, true, false, Request::Raise},
        {"junk", {"hello there\n"}, false, false, Request::Raise},
        {"a raise with more after it", {"raise\nstart\n"}, false, false, Request::Raise},
        {"half a line, then gone", {"rai"}, true, false, Request::Raise},
        {"too long a line", {std::string(SingleInstance::kMaxLine + 1, 'r')}, false, false, Request::Raise},
    };
    testfiles::TempFolder temp;
    SingleInstance first(temp.path(), "quorvane-:5");
    ASSERT_EQ(first.Claim(), Role::First);
    for (const ClientCase& c : cases) {
        SCOPED_TRACE(c.name);
        int client = Connect(first);
        ASSERT_GE(client, 0);
        ASSERT_TRUE(Readable(first.listenFd(), 5000));
        std::vector<int> fds = first.AcceptClients(0);
        ASSERT_EQ(fds.size(), 1u);
        bool done = false, served = false;
        Request request = Request::Raise;
        EXPECT_FALSE(first.ReadClient(fds[0], &served, &request)) << "nothing sent yet";
        for (const std::string& piece : c.pieces) {
            ASSERT_EQ(send(client, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
            ASSERT_TRUE(Readable(fds[0], 5000));
            done = first.ReadClient(fds[0], &served, &request);
            if (done) break;
        }
        if (c.closeAfter) {
            close(client);
            client = -1;
        }
        while (!done && Readable(fds[0], 5000)) done = first.ReadClient(fds[0], &served, &request);
        EXPECT_TRUE(done);
        EXPECT_EQ(served, c.served);
        if (c.served) {
            EXPECT_EQ(request, c.request);
        }
        EXPECT_EQ(first.clientCount(), 0u);
        if (client >= 0) {
            // Answered "ok", or closed without an answer.
            char reply[8] = {};
            ASSERT_TRUE(Readable(client, 5000));
            ssize_t n = recv(client, reply, sizeof reply - 1, 0);
            EXPECT_EQ(n > 0 ? std::string(reply) : std::string(), c.served ? "ok\n" : "");
            close(client);
        }
    }
}

TEST(SingleInstance, AClientThatSaysNothingIsDroppedAfterASecond) {
    testfiles::TempFolder temp;
    SingleInstance first(temp.path(), "quorvane-:5");
    ASSERT_EQ(first.Claim(), Role::First);
    int silent = Connect(first);
    int late = Connect(first);
    ASSERT_GE(silent, 0);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(Readable(first.listenFd(), 5000));
    std::vector<int> fds = first.AcceptClients(100);
    ASSERT_EQ(fds.size(), 2u);
    ASSERT_EQ(send(late, "rai", 3, MSG_NOSIGNAL), 3);
    bool served = false;
    Request request;
    ASSERT_TRUE(Readable(fds[1], 5000));
    EXPECT_FALSE(first.ReadClient(fds[1], &served, &request));
    EXPECT_TRUE(first.DropLateClients(100 + 0.9).empty());
    EXPECT_EQ(first.DropLateClients(100 + SingleInstance::kClientSeconds).size(), 2u);
    EXPECT_EQ(first.clientCount(), 0u);
    for (int fd : {silent, late}) {
        char c;
        ASSERT_TRUE(Readable(fd, 5000));
        EXPECT_EQ(recv(fd, &c, 1, 0), 0) << "closed without an answer";
        close(fd);
    }
}

TEST(SingleInstance, ClientsBeyondTheLimitAreClosedAtOnce) {
    testfiles::TempFolder temp;
    SingleInstance first(temp.path(), "quorvane-:5");
    ASSERT_EQ(first.Claim(), Role::First);
    std::vector<int> clients;
    size_t accepted = 0;
    // One at a time: the listening queue is short, and a full one makes
    // connect wait.
    for (size_t i = 0; i < SingleInstance::kMaxClients + 3; ++i) {
        clients.push_back(Connect(first));
        ASSERT_TRUE(Readable(first.listenFd(), 5000));
        accepted += first.AcceptClients(0).size();
    }
    EXPECT_EQ(accepted, SingleInstance::kMaxClients);
    EXPECT_EQ(first.clientCount(), SingleInstance::kMaxClients);
    for (int fd : clients) close(fd);
}

}  // namespace
