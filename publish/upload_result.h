#pragma once
// What one upload did, and the words for a failure.
#include <cstdint>
#include <string>

#include "platform/transfer.h"
#include "publish/destination.h"

namespace publish {

// A status file goes after the image it names, before a waiting page.
// SmallImage: a small copy of the image, for the page of all PCs.
// Archive: the archive's copy at the destination, its files and its
// retention; told when its failures start and when they end.
enum class FileKind { Image, Page, StatusFile, SmallImage, Archive };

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

}  // namespace publish
