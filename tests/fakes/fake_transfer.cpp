#include "tests/fakes/fake_transfer.h"

#include <chrono>

namespace fakes {

platform::TransferResult FakeTransfer::Perform(const platform::TransferRequest& request,
                                               const std::atomic<bool>& abandon) {
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    while (held_ && !abandon) changed_.wait_for(lock, std::chrono::milliseconds(10));
    if (abandon) {
        platform::TransferResult r;
        r.error = "abandoned";
        return r;
    }
    lock.unlock();
    if (answer) return answer(request);
    platform::TransferResult ok;
    ok.ok = true;
    ok.bytesSent = request.body.size();
    return ok;
}

void FakeTransfer::Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void FakeTransfer::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

bool FakeTransfer::WaitForStarted(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
}

std::vector<platform::TransferRequest> FakeTransfer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

}  // namespace fakes
