#include "push_monitor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace publishtest {

PushMonitor::PushMonitor() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

PushMonitor::~PushMonitor() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : threads_) t.join();
    if (listener_ >= 0) close(listener_);
}

std::vector<std::string> PushMonitor::Targets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

void PushMonitor::Serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    const size_t space = request.find(' ');
    const std::string target = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(target);
    }
    if (hang_.fetch_sub(1) > 0) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            // The client giving up closes its end.
            if (poll(&p, 1, 50) > 0 && read(fd, buffer, sizeof buffer) <= 0) break;
        }
        close(fd);
        return;
    }
    std::string status = "200 OK", body = "OK";
    const std::string kuma = "/api/push/";
    if (target.compare(0, kuma.size(), kuma) == 0) {
        const std::string token = target.substr(kuma.size(), target.find('?') - kuma.size());
        if (token == kToken) {
            body = "{\"ok\":true}";
        } else {
            status = "404 Not Found";
            body = "{\"ok\":false,\"msg\":\"Monitor not found or not active.\"}";
        }
    }
    const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ssize_t ignored = write(fd, answer.data(), answer.size());
    (void)ignored;
    close(fd);
}

}  // namespace publishtest
