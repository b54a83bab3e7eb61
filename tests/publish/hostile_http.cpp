#include "hostile_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace publishtest {

namespace {

std::string Header(const std::vector<std::string>& headers, const std::string& name) {
    for (const std::string& line : headers) {
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':') {
            size_t start = line.find_first_not_of(' ', name.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

std::string Reply(int status, const char* reason, const std::string& body = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The path of a URL or of a Destination header's full URL.
std::string PathOf(const std::string& target) {
    size_t scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    size_t slash = target.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : target.substr(slash);
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

HostileHttp::HostileHttp() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 16);
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            std::lock_guard<std::mutex> lock(mutex_);
            sockets_.push_back(fd);
            threads_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

HostileHttp::~HostileHttp() {
    stop_ = true;
    acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_) t.join();
    for (int fd : sockets_) close(fd);
    close(listener_);
}

void HostileHttp::Refuse(const std::string& suffix, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseSuffix_ = suffix;
    refuseTimes_ = times;
}

void HostileHttp::FailWith(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    failBody_ = body;
}

bool HostileHttp::File(const std::string& path, std::string* body) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(path);
    if (found == files_.end()) return false;
    *body = found->second;
    return true;
}

std::vector<HostileHttp::Request> HostileHttp::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string HostileHttp::Answer(const Request& r, bool* trickle) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(r);
    std::string path = PathOf(r.target);
    if (r.method == "PUT") {
        if (this->trickle) {
            *trickle = true;
            return "";
        }
        if (!failBody_.empty()) return Reply(500, "Internal Server Error", failBody_);
        if (refuseTimes_ > 0 && path.size() >= refuseSuffix_.size() &&
            path.compare(path.size() - refuseSuffix_.size(), refuseSuffix_.size(), refuseSuffix_) == 0) {
            --refuseTimes_;
            return Reply(503, "Service Unavailable", "busy\n");
        }
        files_[path] = r.body;
        return Reply(201, "Created");
    }
    if (r.method == "MOVE") {
        auto found = files_.find(path);
        if (found == files_.end()) return Reply(404, "Not Found");
        files_[PathOf(Header(r.headers, "Destination"))] = found->second;
        files_.erase(found);
        return Reply(201, "Created");
    }
    if (r.method == "DELETE") return Reply(files_.erase(path) ? 204 : 404, "Done");
    if (r.method == "GET") {
        auto found = files_.find(path);
        return found == files_.end() ? Reply(404, "Not Found") : Reply(200, "OK", found->second);
    }
    return Reply(405, "Method Not Allowed");
}

void HostileHttp::Serve(int fd) {
    std::string buffer;
    char chunk[16384];
    auto fill = [&]() {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (poll(&p, 1, 50) != 1) continue;
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    };
    while (!stop_) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return;
        Request r;
        std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t space = first.find(' ');
        r.method = first.substr(0, space);
        r.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        while (lineEnd != std::string::npos) {
            size_t next = head.find("\r\n", lineEnd + 2);
            r.headers.push_back(head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2));
            lineEnd = next;
        }
        size_t length = std::strtoul(Header(r.headers, "Content-Length").c_str(), nullptr, 10);
        while (buffer.size() < length)
            if (!fill()) return;
        r.body = buffer.substr(0, length);
        buffer.erase(0, length);
        bool slow = false;
        std::string answer = Answer(r, &slow);
        if (slow) {
            // A success that never quite arrives: 100 bytes every 50 ms.
            if (!SendAll(fd, "HTTP/1.1 201 Created\r\nContent-Length: 10000000\r\n\r\n")) return;
            while (!stop_) {
                if (!SendAll(fd, std::string(100, ' '))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return;
        }
        if (!SendAll(fd, answer)) return;
    }
}

}  // namespace publishtest
