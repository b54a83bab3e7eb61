#pragma once
// A file server in memory: records every request, answers from a script,
// and can hold a request until the test lets it go.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/transfer.h"

namespace fakes {

class FakeTransfer : public platform::Transfer {
public:
    platform::TransferResult Perform(const platform::TransferRequest& request,
                                     const std::atomic<bool>& abandon) override;

    // Each request waits here while held (or until abandoned).
    void Hold();
    void Release();
    // Blocks until `count` requests have started.
    bool WaitForStarted(size_t count);
    std::vector<platform::TransferRequest> Requests();

    // Decides each answer; by default every request succeeds.
    std::function<platform::TransferResult(const platform::TransferRequest&)> answer;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<platform::TransferRequest> requests_;
};

}  // namespace fakes
