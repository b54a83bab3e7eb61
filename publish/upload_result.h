#pragma once
// What one upload did, and how it reads on the status line and in the log.
#include <cstdint>
#include <string>

#include "platform/transfer.h"
#include "publish/destination.h"

namespace publish {

enum class FileKind { Image, Page };

struct UploadResult {
    FileKind kind = FileKind::Image;
    bool ok = false;
    std::string address;   // the destination as shown: no password
    std::string fileName;
    uint64_t bytes = 0;
    double seconds = 0;
    int64_t finishedAt = 0;  // time()
    std::string error;
};

// Plain words for a failed request: curl's message, or what the server
// said, or how to trust an SSH host key.
std::string FailureText(const Destination& d, const platform::TransferResult& r);

// "Uploaded 12:03:05 to sftp://cam@example.net/www/ · 412 KB · 0.3 s", or
// "Upload to ... failed at 12:03:05: ...". `clock` is finishedAt as H:M:S.
std::string StatusText(const UploadResult& r, const std::string& clock);

}  // namespace publish
