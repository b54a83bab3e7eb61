#pragma once
// The upload values of the settings key. They sit beside the panel's own
// values; a missing one means off or empty and is no failure.
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace publish {

struct UploadSettings {
    std::string url;       // never holds a password
    int32_t on = 0;        // 1: upload every image and page
    std::string region;    // S3
    std::string endpoint;  // S3-compatible store: "https://host[:port]"
    std::string profile;   // S3: profile in the AWS credentials file
    std::string caFile;    // an extra CA for a private server
    int32_t fleet = 0;     // 1: keep a page of all PCs above a "%h" folder
    std::string publicUrl;  // where viewers find the uploaded files, if the user says

    bool operator==(const UploadSettings& o) const {
        return url == o.url && on == o.on && region == o.region && endpoint == o.endpoint &&
               profile == o.profile && caFile == o.caFile && fleet == o.fleet && publicUrl == o.publicUrl;
    }
    bool operator!=(const UploadSettings& o) const { return !(*this == o); }
};

// Reads the values that are there; the others keep their value. True when
// the key has an upload address.
bool LoadUploadSettings(platform::Registry& registry, platform::HKEY key, UploadSettings& s);
// Writes all seven, and the public address once there is one; false when a
// write failed (the first failure ends it, so
// a store that waits for a lock waits once).
bool SaveUploadSettings(platform::Registry& registry, platform::HKEY key, const UploadSettings& s);

}  // namespace publish
