#pragma once
// The upload dialog's Test: a small file uploaded the way images are, then
// removed, told in plain words. It waits on the network: run it off the
// interface thread.
#include <atomic>
#include <string>

#include "platform/secret_store.h"
#include "platform/transfer.h"
#include "publish/credentials.h"
#include "publish/upload_settings.h"

namespace publish {

struct ProbeOutcome {
    bool ok = false;
    std::string text;
};

// `password`, when not empty, stands for the keyring's (it is not kept yet).
ProbeOutcome RunProbe(platform::Transfer& transfer, const UploadSettings& settings, const UserEnvironment& env,
                      platform::SecretStore* keyring, const std::string& password,
                      const std::atomic<bool>& abandon);

}  // namespace publish
