#pragma once
// Requests through one libcurl easy handle, kept for the life of the object
// so its connection and TLS session are reused between uploads.
#include "platform/transfer.h"

namespace platform {

class CurlTransfer : public Transfer {
public:
    CurlTransfer();
    ~CurlTransfer() override;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    TransferResult Perform(const TransferRequest& request, const std::atomic<bool>& abandon) override;

private:
    void* handle_;  // CURL*
};

}  // namespace platform
