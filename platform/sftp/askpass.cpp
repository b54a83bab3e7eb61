#include "platform/sftp/askpass.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::sftp {

namespace {

constexpr size_t kPromptLimit = 4096;

// ssh asks for a security key's or a token's PIN with "Enter PIN for ...";
// a user, host or key named "pinky" or "shopping.example" is no PIN prompt.
bool AsksForPin(const std::string& lowerPrompt) { return lowerPrompt.compare(0, 10, "enter pin ") == 0; }

bool AsksForPassword(std::string prompt) {
    if (prompt.compare(0, 9, "confirm: ") == 0) return false;
    for (char& c : prompt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prompt.find("password") != std::string::npos && prompt.find("passphrase") == std::string::npos &&
           !AsksForPin(prompt);
}

// Reads until the peer shuts its side or `limit`; waits at most 5 s.
std::string ReadAll(int fd, size_t limit) {
    std::string text;
    char buffer[1024];
    while (text.size() < limit) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

AskpassServer::AskpassServer(std::string password) : password_(std::move(password)) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime ? runtime : "/tmp";
    std::string pattern = base + "/quorvane-askpass-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return;  // made 0700
    folder_ = name.data();
    socketPath_ = folder_ + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    listener_ = fd;
}

AskpassServer::~AskpassServer() {
    if (listener_ >= 0) close(listener_);
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    std::fill(password_.begin(), password_.end(), '\0');
}

void AskpassServer::Serve() {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Only a process of our own user gets an answer (the folder is ours
    // alone too).
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        close(fd);
        return;
    }
    std::string prompt = ReadAll(fd, kPromptLimit);
    if (answers_ > 0 && !password_.empty() && AsksForPassword(prompt)) {
        --answers_;
        WriteAll(fd, "1" + password_);
    } else {
        if (refused_.empty()) refused_ = prompt;
        WriteAll(fd, "0");
    }
    close(fd);
}

int AskpassMain(const char* socketPath, const char* prompt) {
    // ssh only shows a notification this way (a security key's touch).
    const char* kind = std::getenv("SSH_ASKPASS_PROMPT");
    if (kind && std::strcmp(kind, "none") == 0) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(socketPath) >= sizeof address.sun_path) return 1;
    std::strcpy(address.sun_path, socketPath);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    std::string question = prompt ? prompt : "";
    if (kind && std::strcmp(kind, "confirm") == 0) question = "confirm: " + question;
    if (!WriteAll(fd, question)) return 1;
    shutdown(fd, SHUT_WR);
    std::string answer = ReadAll(fd, kPromptLimit);
    close(fd);
    if (answer.empty() || answer[0] != '1') return 1;
    answer = answer.substr(1) + "\n";
    bool written = write(1, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    std::fill(answer.begin(), answer.end(), '\0');
    return written ? 0 : 1;
}

}  // namespace platform::sftp
