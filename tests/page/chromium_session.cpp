#include "chromium_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "child_process.h"

namespace pagetest {

namespace {

// The text of `"key":"..."` in a message; our values hold no escapes.
std::string Field(const std::string& message, const std::string& key) {
    std::string open = "\"" + key + "\":\"";
    size_t at = message.find(open);
    if (at == std::string::npos) return {};
    at += open.size();
    size_t end = message.find('"', at);
    return end == std::string::npos ? std::string() : message.substr(at, end - at);
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

ChromiumSession::ChromiumSession() {
    profile_ = MakeTempFolder("quorvane-chromium");
    std::vector<std::string> args = {
        "/usr/bin/chromium", "--headless", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile_, "--remote-debugging-pipe"};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses root
    args.push_back("about:blank");
    Argv argv(args);

    int in[2], out[2];  // the browser reads commands on fd 3, writes replies on fd 4
    if (profile_.empty() || pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    AdoptOrphans();
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        // Move both ends clear of 3 and 4 before placing them there.
        int r = fcntl(in[0], F_DUPFD_CLOEXEC, 10);
        int w = fcntl(out[1], F_DUPFD_CLOEXEC, 10);
        dup2(r, 3);
        dup2(w, 4);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv.get()[0], argv.get());
        _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
}

ChromiumSession::~ChromiumSession() {
    Close();
    if (!profile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile_, ignored);
    }
}

void ChromiumSession::Close() {
    if (pid_ > 0 && toBrowser_ >= 0) Send("Browser.close", "{}", false);
    StopGroup(pid_, 0, 5);  // let it close itself, then make sure
    pid_ = -1;
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
}

bool ChromiumSession::Open(const std::string& url) {
    if (pid_ <= 0) return false;
    std::string target =
        Field(Reply(Send("Target.createTarget", "{\"url\":" + Quoted(url) + "}", false), 60),
              "targetId");
    if (target.empty()) return false;
    session_ = Field(Reply(Send("Target.attachToTarget",
                                "{\"targetId\":" + Quoted(target) + ",\"flatten\":true}", false),
                           10),
                     "sessionId");
    return !session_.empty();
}

bool ChromiumSession::Open(const std::string& url, int width, int height, const std::string& before) {
    if (pid_ <= 0) return false;
    std::string target =
        Field(Reply(Send("Target.createTarget", "{\"url\":\"about:blank\"}", false), 60), "targetId");
    if (target.empty()) return false;
    session_ = Field(Reply(Send("Target.attachToTarget",
                                "{\"targetId\":" + Quoted(target) + ",\"flatten\":true}", false),
                           10),
                     "sessionId");
    if (session_.empty()) return false;
    const std::string size = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                             ",\"deviceScaleFactor\":1,\"mobile\":false}";
    if (Reply(Send("Emulation.setDeviceMetricsOverride", size, true), 10).empty()) return false;
    if (!before.empty() && Reply(Send("Page.enable", "{}", true), 10).empty()) return false;
    if (!before.empty() &&
        Reply(Send("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + Quoted(before) + "}", true), 10).empty())
        return false;
    return !Reply(Send("Page.navigate", "{\"url\":" + Quoted(url) + "}", true), 30).empty();
}

std::string ChromiumSession::Evaluate(const std::string& expression) {
    std::string reply = Reply(
        Send("Runtime.evaluate", "{\"expression\":" + Quoted(expression) + ",\"returnByValue\":true}",
             true),
        10);
    if (reply.find("\"exceptionDetails\"") != std::string::npos) return {};
    return Field(reply, "value");
}

int ChromiumSession::Send(const std::string& method, const std::string& params, bool inPage) {
    int id = nextId_++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + Quoted(method) +
                          ",\"params\":" + params;
    if (inPage) message += ",\"sessionId\":" + Quoted(session_);
    message += "}";
    message.push_back('\0');  // the pipe's message separator
    signal(SIGPIPE, SIG_IGN);  // a browser that died must not take the test with it
    const char* p = message.data();
    size_t left = message.size();
    while (left > 0) {
        ssize_t n = write(toBrowser_, p, left);
        if (n <= 0) return -1;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return id;
}

std::string ChromiumSession::Reply(int id, double seconds) {
    if (id < 0) return {};
    const std::string start = "{\"id\":" + std::to_string(id) + ",";
    double deadline = Now() + seconds;
    for (;;) {
        size_t end;
        while ((end = pending_.find('\0')) != std::string::npos) {
            std::string message = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (message.compare(0, start.size(), start) == 0) return message;
        }
        int left = static_cast<int>((deadline - Now()) * 1000);
        pollfd p{fromBrowser_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return {};
        char buf[65536];
        ssize_t n = read(fromBrowser_, buf, sizeof buf);
        if (n <= 0) return {};
        pending_.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace pagetest
