#pragma once
// A small WebDAV-like HTTP server of the tests' own on 127.0.0.1 that can
// misbehave on purpose: refuse a file's upload with a 503 a number of
// times, trickle its answer at 2 KB/s, or answer with an error body full of
// control bytes. It keeps the files in memory and records every request.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace publishtest {

class HostileHttp {
public:
    struct Request {
        std::string method, target;
        std::vector<std::string> headers;  // "Name: value", as sent
        std::string body;
    };

    HostileHttp();
    ~HostileHttp();
    HostileHttp(const HostileHttp&) = delete;
    HostileHttp& operator=(const HostileHttp&) = delete;

    int port() const { return port_; }
    std::string Url(const std::string& folder = "/dav/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + folder;
    }

    // PUTs whose target ends in `suffix` get a 503 this many times.
    void Refuse(const std::string& suffix, int times);
    // Every PUT is answered at 2 KB/s with a body that takes minutes.
    std::atomic<bool> trickle{false};
    // Every PUT is answered with 500 and this body.
    void FailWith(const std::string& body);

    // The stored file at `path` ("/dav/cam.jpg"); false when none.
    bool File(const std::string& path, std::string* body);
    std::vector<Request> Requests();
    int connections() const { return connections_; }

private:
    void Serve(int fd);
    std::string Answer(const Request& request, bool* trickle);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<Request> requests_;
    std::string refuseSuffix_;
    int refuseTimes_ = 0;
    std::string failBody_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace publishtest
