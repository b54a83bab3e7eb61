#pragma once
// The requests that put one file on the server so that it replaces the
// old one in one step: a hidden temporary name in the same folder, then a
// rename over the target (an S3 PUT is already atomic).
#include <string>
#include <vector>

#include "platform/transfer.h"
#include "publish/credentials.h"
#include "publish/destination.h"

namespace publish {

struct RemoteFile {
    std::string name;         // the target's name in the folder
    std::string contentType;  // "image/jpeg", ...
    std::string body;
    // Set when other writers may replace the same file at the same moment:
    // each then sends to a temporary name of its own.
    std::string writer = "";
};

// "image/jpeg", "image/bmp", "text/html" or "application/json" by the name's extension.
std::string ContentTypeFor(const std::string& name);

// `endpoint` is the S3 endpoint as CheckUpload gives it (empty: AWS
// itself). A file name that FileNameProblem refuses gets no plan.
std::vector<platform::TransferRequest> PlanUpload(const Destination& d, const std::string& endpoint,
                                                  const Credentials& c, const RemoteFile& file);

// The Test button's round trip: a small file uploaded as above, then removed.
std::vector<platform::TransferRequest> PlanProbe(const Destination& d, const std::string& endpoint,
                                                 const Credentials& c);

// The URL of the folder's file `name`, its name percent-encoded.
std::string FileUrl(const Destination& d, const std::string& endpoint, const std::string& region,
                    const std::string& name);

constexpr const char* kProbeName = "quorvane-upload-test.txt";

// The SHA-256 of a body as S3 signs it, in lower-case hex; the empty
// body's, for a GET, a DELETE or a listing.
std::string BodySha256(const std::string& body);
constexpr const char* kEmptyBodySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace publish
