#pragma once
// An uptime monitor's push endpoint of the tests' own on 127.0.0.1: it
// answers as Uptime Kuma does under /api/push/<token> and as healthchecks.io
// does under /<uuid>[/fail], records every request, and can hang on the
// first requests it gets (reading them, never answering) until it stops.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace publishtest {

class PushMonitor {
public:
    PushMonitor();
    ~PushMonitor();
    PushMonitor(const PushMonitor&) = delete;
    PushMonitor& operator=(const PushMonitor&) = delete;

    int port() const { return port_; }
    std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
    // The first `count` requests from now on get no answer.
    void HangFirst(int count) { hang_ = count; }
    // The request targets, as sent ("/api/push/Ab3?status=up&msg=OK&ping=").
    std::vector<std::string> Targets();
    // Kuma's push token that is known; any other gets Kuma's 404.
    static constexpr const char* kToken = "Ab3";

private:
    void Serve(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> hang_{0};
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace publishtest
