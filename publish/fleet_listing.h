#pragma once
// Listing the folders in a remote folder: the requests for each kind of
// server and the reading of their answers.
#include <string>
#include <vector>

#include "platform/transfer.h"
#include "publish/credentials.h"
#include "publish/destination.h"

namespace publish {

// One page of an S3 ListObjectsV2 answer with a "/" delimiter.
struct S3ListPage {
    bool ok = false;
    std::vector<std::string> folders;  // the last part of each common prefix
    std::vector<std::string> files;    // the names of the keys right under the prefix
    bool truncated = false;
    std::string nextToken;
};
S3ListPage ReadS3ListPage(const std::string& xml, const std::string& prefix);

// The folders a WebDAV PROPFIND with "Depth: 1" of `folderPath` found in it.
std::vector<std::string> ReadDavFolders(const std::string& xml, const std::string& folderPath);

// The files (not folders) the same answer found in it.
std::vector<std::string> ReadDavFiles(const std::string& xml, const std::string& folderPath);

// ListObjectsV2 of the folder's prefix; `token` continues an earlier page.
platform::TransferRequest S3ListRequest(const Destination& d, const std::string& endpoint, const Credentials& c,
                                        const std::string& token);
// PROPFIND of the folder with "Depth: 1".
platform::TransferRequest DavListRequest(const Destination& d, const Credentials& c);

// The names of the folders in the destination's folder; false with the
// reason when they cannot be listed.
bool ListFolders(platform::Transfer& transfer, const Destination& d, const std::string& endpoint,
                 const Credentials& c, const std::atomic<bool>& abandon, std::vector<std::string>* names,
                 std::string* error);
// The same, with the names of the files in it too (`files` may be null).
// A folder that is not there fails with `missing` set (when given); in a
// store, where folders are only prefixes, it is an empty one.
bool ListFolderEntries(platform::Transfer& transfer, const Destination& d, const std::string& endpoint,
                       const Credentials& c, const std::atomic<bool>& abandon, std::vector<std::string>* folders,
                       std::vector<std::string>* files, std::string* error, bool* missing = nullptr);

}  // namespace publish
