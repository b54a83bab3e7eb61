#include "publish/pinger.h"

#include "publish/ping_address.h"
#include "text/safe_line.h"

namespace publish {

PingResult RunPing(platform::Transfer& transfer, const std::string& address, bool failureForm,
                   const std::atomic<bool>& abandon) {
    PingResult result;
    result.failureForm = failureForm;
    result.shown = ShownPingAddress(address);
    const CheckedPing checked = CheckPingAddress(address);
    if (!checked.ok) {
        result.error = checked.error;
        return result;
    }
    platform::TransferRequest request;
    request.url = address;
    request.method = "GET";  // only the start of the answer is kept
    request.limits.connectSeconds = kPingSeconds;
    request.limits.totalSeconds = kPingSeconds;
    request.limits.lowSpeedSeconds = kPingSeconds;
    const platform::TransferResult r = transfer.Perform(request, abandon);
    result.ok = r.ok;
    result.status = r.status;
    result.error = r.ok ? "" : platform::SafeLine(r.error, 300);
    result.answer = platform::SafeLine(r.response, 200);
    return result;
}

std::string AnswerText(const PingResult& r) {
    if (r.status == 0) return "No answer from " + r.shown + ": " + r.error;
    std::string text = "The monitor answered " + std::to_string(r.status);
    if (!r.answer.empty()) text += ": " + r.answer;
    return text;
}

Pinger::Pinger(std::unique_ptr<platform::Transfer> transfer) : transfer_(std::move(transfer)) {}

Pinger::~Pinger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        waiting_ = false;
    }
    abandon_ = true;
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Pinger::Send(const std::string& address, bool failureForm) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return;
        waiting_ = true;
        address_ = address;
        failureForm_ = failureForm;
        // From the first ping on: a program that never pings keeps no thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

std::vector<PingResult> Pinger::TakeResults() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PingResult> taken;
    taken.swap(results_);
    return taken;
}

bool Pinger::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !busy_ && !waiting_; });
}

void Pinger::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || waiting_; });
        if (closing_) return;
        const std::string address = address_;
        const bool failureForm = failureForm_;
        waiting_ = false;
        busy_ = true;
        lock.unlock();
        PingResult result = RunPing(*transfer_, address, failureForm, abandon_);
        lock.lock();
        busy_ = false;
        results_.push_back(std::move(result));
        changed_.notify_all();
    }
}

}  // namespace publish
