#pragma once
// The ping to an uptime monitor, on a thread of its own with a transfer of
// its own, so a slow or silent monitor never holds up grabbing or uploads.
// At most one ping is in flight; one more may wait, a newer replacing it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/transfer.h"

namespace publish {

// A ping is given up after this long, whatever the monitor does.
constexpr long kPingSeconds = 10;

struct PingResult {
    bool ok = false;         // the monitor answered with a 2xx status
    bool failureForm = false;  // the ping told of a failure
    std::string shown;       // the address, without a password
    long status = 0;         // HTTP status; 0 without an answer
    std::string error;       // what went wrong, in words; empty when ok
    std::string answer;      // the start of the monitor's answer, made one line
};

// One ping, run on the calling thread: a GET of `address`.
PingResult RunPing(platform::Transfer& transfer, const std::string& address, bool failureForm,
                   const std::atomic<bool>& abandon);

// What the monitor answered, in words for the dialog's Test:
// "The monitor answered 200: {"ok":true}", "No answer: Connection refused".
std::string AnswerText(const PingResult& result);

class Pinger {
public:
    // The transfer is used from the pinger's thread only.
    explicit Pinger(std::unique_ptr<platform::Transfer> transfer);
    ~Pinger();  // abandons a ping in flight
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    // Hands a ping over; returns at once.
    void Send(const std::string& address, bool failureForm);
    // The results since the last call, oldest first.
    std::vector<PingResult> TakeResults();
    // True when nothing runs or waits within `timeout` (tests).
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    void Run();

    std::unique_ptr<platform::Transfer> transfer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    std::string address_;
    bool failureForm_ = false;
    bool busy_ = false;
    bool closing_ = false;
    std::vector<PingResult> results_;
    std::atomic<bool> abandon_{false};
    std::thread thread_;
};

}  // namespace publish
