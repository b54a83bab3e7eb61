// The SFTP client against OpenSSH's own server on 127.0.0.1, reached through
// the real ssh client: the protocol's calls, a replace that no reader can
// miss, a server without posix-rename, and sessions that die.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "jpeg_bytes.h"
#include "platform/sftp/askpass.h"
#include "platform/sftp/sftp_client.h"
#include "platform/sftp/sftp_transfer.h"
#include "servers.h"
#include "tests/page/child_process.h"

extern char** environ;

namespace {

using namespace publishtest;
using namespace platform::sftp;

std::vector<std::string> Environment() {
    std::vector<std::string> env;
    for (char** v = environ; *v; ++v) env.push_back(*v);
    return env;
}

// The processes sshd started for its sessions: its children.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    for (dirent* e; proc && (e = readdir(proc));) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) children.push_back(pid);
    }
    if (proc) closedir(proc);
    return children;
}

// Standard error into a file while it lives: the log's lines.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& path) : path_(path) {
        fflush(stderr);
        saved_ = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedLog() { Restore(); }
    std::string Text() {
        Restore();
        return ReadFile(path_);
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SftpOnOpenSsh : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-sftp");
        ASSERT_FALSE(folder_.empty());
        www_ = folder_ + "/www/";
    }
    void TearDown() override {
        transfer_.reset();
        ssh_.process.Stop();
        Shell("rm -rf '" + folder_ + "'");
    }
    void StartServer() { ASSERT_TRUE(ssh_.Start(folder_)) << "sshd did not start; see " << folder_ << "/sshd.log"; }
    SshTarget Target() const {
        SshTarget t;
        t.host = "127.0.0.1";
        t.port = ssh_.port;
        t.user = "root";
        t.sshFolder = ssh_.home + "/.ssh";
        return t;
    }
    platform::TransferRequest Put(const std::string& name, const std::string& body) {
        platform::TransferRequest r;
        r.url = ssh_.Url(www_ + "." + name + ".upload");
        r.upload = true;
        r.body = body;
        r.createFolders = true;
        r.replaces = name;
        r.security.sshFolder = ssh_.home + "/.ssh";
        return r;
    }
    platform::TransferResult Perform(const platform::TransferRequest& r) {
        if (!transfer_) transfer_ = std::make_unique<SftpTransfer>("");
        return transfer_->Perform(r, abandon_);
    }

    std::string folder_, www_;
    SshServer ssh_;
    std::unique_ptr<SftpTransfer> transfer_;
    std::atomic<bool> abandon_{false};
};

TEST_F(SftpOnOpenSsh, TheSessionsCallsDoWhatTheySay) {
    StartServer();
    Shell("mkdir -p '" + www_ + "' && printf old > '" + www_ + "cam.jpg'");
    SftpClient c;
    SftpStatus up = c.Connect(Target(), "", Environment(), "", SftpLimits{});
    ASSERT_TRUE(up) << up.text << "\n" << c.sshSaid().Said();
    EXPECT_TRUE(c.HasExtension("posix-rename@openssh.com"));
    EXPECT_TRUE(c.HasExtension("fsync@openssh.com"));

    // Many writes in flight, answered out of step with nothing lost.
    std::string body(3 << 20, '\0');
    unsigned state = 5;
    for (char& b : body) b = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    ASSERT_GT(body.size(), 40u * 32 * 1024) << "the body should need more writes than are kept in flight";
    std::string handle;
    ASSERT_TRUE(c.Open(www_ + ".new", kOpenWrite | kOpenCreate | kOpenTruncate, Attributes{}, &handle));
    ASSERT_TRUE(c.Write(handle, body));
    ASSERT_TRUE(c.Fsync(handle));
    ASSERT_TRUE(c.Close(handle));
    Attributes a;
    ASSERT_TRUE(c.Stat(www_ + ".new", &a));
    EXPECT_EQ(a.size, body.size());

    // Plain rename refuses an existing target; posix-rename replaces it.
    SftpStatus plain = c.Rename(www_ + ".new", www_ + "cam.jpg");
    EXPECT_FALSE(plain);
    EXPECT_EQ(plain.code, kFailure);
    ASSERT_TRUE(c.PosixRename(www_ + ".new", www_ + "cam.jpg"));
    EXPECT_EQ(ReadFile(www_ + "cam.jpg"), body);

    ASSERT_TRUE(c.Mkdir(www_ + "sub"));
    std::vector<std::string> names;
    ASSERT_TRUE(c.OpenDir(www_, &handle));
    for (bool end = false; !end;) ASSERT_TRUE(c.ReadDir(handle, &names, &end));
    ASSERT_TRUE(c.Close(handle));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cam.jpg", "sub"}));

    ASSERT_TRUE(c.Remove(www_ + "cam.jpg"));
    SftpStatus gone = c.Stat(www_ + "cam.jpg", &a);
    EXPECT_EQ(gone.code, kNoSuchFile);
    SftpStatus noFolder = c.Open(www_ + "nowhere/x", kOpenWrite | kOpenCreate, Attributes{}, &handle);
    EXPECT_EQ(noFolder.code, kNoSuchFile) << noFolder.text;
    uint64_t free = 0;
    EXPECT_TRUE(c.FreeBytes(www_, &free));
    EXPECT_GT(free, 0u);
    EXPECT_TRUE(c.Alive());
}

TEST_F(SftpOnOpenSsh, AReaderFindsTheReplacedFileWholeAtEveryRead) {
    StartServer();
    const std::string versions[2] = {NoiseJpeg(1600, 1200, 7), NoiseJpeg(1200, 900, 8)};
    ASSERT_TRUE(Perform(Put("cam.jpg", versions[0])).ok);
    const char* soak = getenv("QUORVANE_SFTP_SOAK_SECONDS");
    const double seconds = soak ? std::atof(soak) : 6;
    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, missing{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            std::ifstream in(www_ + "cam.jpg", std::ios::binary);
            if (!in) {
                ++missing;
                continue;
            }
            std::stringstream copy;
            copy << in.rdbuf();
            ++reads;
            const std::string bytes = copy.str();
            if ((bytes != versions[0] && bytes != versions[1]) || !DecodesWhole(bytes)) ++torn;
        }
    });
    long uploads = 0, failed = 0;
    const double end = pagetest::Now() + seconds;
    while (pagetest::Now() < end || uploads < 10) {
        platform::TransferResult r = Perform(Put("cam.jpg", versions[++uploads % 2]));
        if (!r.ok) {
            ++failed;
            ADD_FAILURE() << r.error;
        }
    }
    done = true;
    reader.join();
    std::printf("soak: %.0f s, %ld uploads, %ld reads, %ld missing, %ld torn\n", seconds, uploads, reads.load(),
                missing.load(), torn.load());
    EXPECT_EQ(failed, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(access((www_ + ".cam.jpg.upload").c_str(), F_OK), -1) << "the temporary name stayed";
}

TEST_F(SftpOnOpenSsh, WithoutPosixRenameTheOldFileGoesFirstAndTheLogSaysWhyOnce) {
    ssh_.subsystem = QUORVANE_SFTP_FILTER " posix-rename@openssh.com";
    StartServer();
    CapturedLog log(folder_ + "/log");
    for (unsigned version = 1; version <= 3; ++version) {
        const std::string body = "version " + std::to_string(version);
        platform::TransferResult r = Perform(Put("cam.html", body));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(ReadFile(www_ + "cam.html"), body);
    }
    const std::string text = log.Text();
    EXPECT_EQ(Count(text, "has no posix-rename@openssh.com"), 1u) << text;
}

TEST_F(SftpOnOpenSsh, ASessionThatDiesIsReplacedByTheNextRequest) {
    StartServer();
    ASSERT_TRUE(Perform(Put("cam.jpg", "one")).ok);
    // The server ends the session between uploads; the next upload finds it
    // dead and goes on a new one.
    std::vector<pid_t> sessions = ChildrenOf(ssh_.process.pid());
    ASSERT_FALSE(sessions.empty());
    for (pid_t pid : sessions) kill(pid, SIGKILL);
    platform::TransferResult r = Perform(Put("cam.jpg", "two"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(www_ + "cam.jpg"), "two");

    // With no server at all the failure says so, and once it is back the
    // uploads are too. Its sessions outlive it unless ended too.
    sessions = ChildrenOf(ssh_.process.pid());
    ssh_.process.Stop();
    for (pid_t pid : sessions) kill(pid, SIGKILL);
    r = Perform(Put("cam.jpg", "three"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot connect"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("Connection refused"), std::string::npos) << r.error;
    ASSERT_TRUE(ssh_.Run());
    r = Perform(Put("cam.jpg", "four"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(www_ + "cam.jpg"), "four");
}

TEST_F(SftpOnOpenSsh, AFolderIsListedByNameAndAFileReadWhole) {
    StartServer();
    Shell("mkdir -p '" + www_ + "a' && touch '" + www_ + "one.jpg' '" + www_ + ".hidden'");
    platform::TransferRequest list;
    list.url = ssh_.Url(www_);
    list.list = true;
    list.security.sshFolder = ssh_.home + "/.ssh";
    platform::TransferResult r = Perform(list);
    ASSERT_TRUE(r.ok) << r.error;
    std::sort(r.names.begin(), r.names.end());
    EXPECT_EQ(r.names, (std::vector<std::string>{".hidden", "a", "one.jpg"}));
    EXPECT_EQ(r.folders, (std::vector<std::string>{"a"}));
    // A file is read whole, as the fleet page reads what is there.
    WriteFile(www_ + "index.html", "<p>all</p>");
    platform::TransferRequest get;
    get.url = ssh_.Url(www_ + "index.html");
    get.wholeAnswer = true;
    get.security.sshFolder = ssh_.home + "/.ssh";
    platform::TransferResult read = Perform(get);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.response, "<p>all</p>");
    list.url = ssh_.Url(www_ + "nowhere/");
    r = Perform(list);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no such file or folder"), std::string::npos) << r.error;
}

}  // namespace

namespace {

// What our askpass side prints for `prompt`, run as ssh would run it: a
// process of its own whose standard output is read; "" when it refused.
std::string AskpassAnswer(platform::sftp::AskpassServer& server, const char* prompt, bool* refused) {
    int out[2];
    if (pipe(out) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        _exit(platform::sftp::AskpassMain(server.socketPath().c_str(), prompt));
    }
    close(out[1]);
    // The helper waits for our answer: serve its one connection.
    pollfd p{server.fd(), POLLIN, 0};
    if (poll(&p, 1, 10000) == 1) server.Serve();
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *refused = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return answer;
}

TEST(Askpass, AnswersOnePasswordPromptAndNothingElse) {
    // Names with "pin" in them are no PIN prompt, each answered once by a server of its own.
    for (const char* prompt : {"pinky@example.net's password: ", "ann@shopping.example's password: ",
                               "(spinner@example.net) Password: "}) {
        platform::sftp::AskpassServer server("s3cret");
        ASSERT_TRUE(server.ok());
        bool refused = true;
        EXPECT_EQ(AskpassAnswer(server, prompt, &refused), "s3cret\n") << prompt;
        EXPECT_FALSE(refused) << prompt;
    }
    platform::sftp::AskpassServer server("s3cret");
    ASSERT_TRUE(server.ok());
    struct stat st {};
    ASSERT_EQ(stat(server.socketPath().substr(0, server.socketPath().rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket's folder is open to others";
    struct Case {
        const char* prompt;
        const char* answer;  // nullptr: refused
    } cases[] = {
        {"Enter passphrase for key '/home/ann/.ssh/id_ed25519': ", nullptr},
        {"Enter PIN for ED25519-SK key /home/ann/.ssh/id_ed25519_sk: ", nullptr},
        {"Enter PIN for 'SoftHSM slot 0': ", nullptr},
        {"Enter passphrase for key '/home/pinky/.ssh/password_key': ", nullptr},
        {"confirm: Allow use of key ann@example.net's password?", nullptr},
        {"pinky@shopping.example's password: ", "s3cret\n"},
        {"ann@example.net's password: ", nullptr},  // a second try gets nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        bool refused = false;
        std::string answer = AskpassAnswer(server, c.prompt, &refused);
        EXPECT_EQ(refused, c.answer == nullptr);
        EXPECT_EQ(answer, c.answer ? c.answer : "");
    }
}

}  // namespace

namespace {

// Servers whose SFTP subsystem speaks nonsense: each connection is given up
// at once with words that say why, and nothing waits for a packet of 4 GiB.
TEST(SftpHostileServer, NonsenseEndsTheSessionAtOnce) {
    pagetest::AdoptOrphans();
    struct Case {
        const char* name;
        std::string reply;  // what the server sends first
        const char* said;
    } cases[] = {
        {"a length of 4 GiB", std::string("\xff\xff\xff\xff", 4), "impossible length"},
        {"a status before any version", std::string("\0\0\0\x05\x65\0\0\0\0", 9), "did not start SFTP"},
        {"a version 2 server", std::string("\0\0\0\x05\x02\0\0\0\x02", 9), "version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = pagetest::MakeTempFolder("quorvane-sftp-hostile");
        WriteFile(folder + "/reply", c.reply);
        WriteFile(folder + "/hostile.sh", "cat '" + folder + "/reply'; exec sleep 20\n");
        SshServer ssh;
        ssh.subsystem = "/bin/sh " + folder + "/hostile.sh";
        ASSERT_TRUE(ssh.Start(folder));
        SftpTransfer transfer("");
        std::atomic<bool> abandon{false};
        platform::TransferRequest r;
        r.url = ssh.Url(folder + "/www/.cam.jpg.upload");
        r.upload = true;
        r.body = "bytes";
        r.replaces = "cam.jpg";
        r.security.sshFolder = ssh.home + "/.ssh";
        const double start = pagetest::Now();
        platform::TransferResult done = transfer.Perform(r, abandon);
        EXPECT_FALSE(done.ok);
        EXPECT_NE(done.error.find(c.said), std::string::npos) << done.error;
        EXPECT_LT(pagetest::Now() - start, 15) << "waited for the server rather than giving up";
        ssh.process.Stop();
        Shell("rm -rf '" + folder + "'");
    }
}

}  // namespace

namespace {

// The process's largest resident size so far, in bytes.
size_t PeakResidentBytes() {
    std::istringstream status(ReadFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// Servers that answer without end: a folder listing past its cap, and a
// flood behind an impossible length, each given up with words that say
// so, long before the memory fills.
TEST(SftpHostileServer, WhatNeverEndsIsCutOffAtItsCap) {
    pagetest::AdoptOrphans();
    struct Case {
        const char* mode;
        bool list;
        const char* said;
    } cases[] = {
        {"endless-folder", true, "more than 100,000 names"},
        {"flood", false, "impossible length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string folder = pagetest::MakeTempFolder("quorvane-sftp-endless");
        SshServer ssh;
        ssh.subsystem = std::string(QUORVANE_SFTP_HOSTILE) + " " + c.mode;
        ASSERT_TRUE(ssh.Start(folder));
        SftpTransfer transfer("");
        std::atomic<bool> abandon{false};
        platform::TransferRequest r;
        r.url = ssh.Url(folder + "/www/");
        r.list = c.list;
        r.wholeAnswer = !c.list;
        if (!c.list) r.url += "Quorvane.html";
        r.security.sshFolder = ssh.home + "/.ssh";
        // Without the cap the listing would run until this deadline.
        r.limits.totalSeconds = 60;
        const size_t peakBefore = PeakResidentBytes();
        platform::TransferResult done = transfer.Perform(r, abandon);
        EXPECT_FALSE(done.ok);
        EXPECT_NE(done.error.find(c.said), std::string::npos) << done.error;
        EXPECT_TRUE(done.names.empty());
        EXPECT_LT(PeakResidentBytes(), peakBefore + (256u << 20)) << "the memory grew with what the server sent";
        ssh.process.Stop();
        Shell("rm -rf '" + folder + "'");
    }
}

}  // namespace
