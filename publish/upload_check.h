#pragma once
// All upload values checked together before anything is sent: the address,
// and for S3 the region, profile and endpoint; the CA file for the schemes
// that use it. A value that would change a request (a line break in a
// header, a scheme curl would follow to a local file) is refused with words
// that name the value.
#include <string>

#include "publish/address_names.h"
#include "publish/destination.h"
#include "publish/upload_settings.h"

namespace publish {

struct CheckedUpload {
    enum class Value { Address, Region, Profile, Endpoint, CaFile };
    bool ok = false;
    std::string error;
    Value refused = Value::Address;  // the value `error` is about
    Destination destination;
    std::string endpoint;  // S3: the store's URL with its scheme; empty for AWS
};

// The address is taken with this PC's names put in.
CheckedUpload CheckUpload(const UploadSettings& settings, const AddressNames& names);

// An AWS region's name: letters, digits and "-".
bool IsRegionName(const std::string& region);

// A file name as it goes into an upload's commands and URL: no line break
// or NUL, which would end an FTP command early. Empty when fine.
std::string FileNameProblem(const std::string& name);

}  // namespace publish
