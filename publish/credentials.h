#pragma once
// Where each scheme's credentials come from. None of them is in our
// settings file: SSH keys and the agent, the keyring or ~/.netrc, the AWS
// environment or credentials file.
#include <string>

#include "platform/secret_store.h"
#include "platform/transfer.h"
#include "publish/address_names.h"
#include "publish/destination.h"
#include "publish/upload_settings.h"

namespace publish {

// The process's view of the user: read once, or set by a test.
struct UserEnvironment {
    std::string home;                // no trailing "/"
    bool sshAgent = false;           // SSH_AUTH_SOCK is set
    std::string awsAccessKey, awsSecretKey, awsSessionToken;
    std::string awsCredentialsFile;  // AWS_SHARED_CREDENTIALS_FILE, else ~/.aws/credentials
    std::string awsRegion;           // AWS_REGION, else AWS_DEFAULT_REGION
    AddressNames names;              // what "%h" and "%u" in an address stand for
};
UserEnvironment ProcessEnvironment();

struct Credentials {
    bool ok = false;
    std::string error;  // what the user must set up, when not ok
    platform::TransferSecurity security;
    std::string sessionToken;  // S3 temporary keys
    std::string region;        // S3
};

// `keyring` may be null (no keyring on this desktop).
Credentials ResolveCredentials(const Destination& d, const UploadSettings& s, const UserEnvironment& env,
                               platform::SecretStore* keyring);

// The two keys of `profile` in an AWS credentials file's text; false when
// the profile or either key is missing.
bool ReadAwsProfile(const std::string& fileText, const std::string& profile, std::string* accessKey,
                    std::string* secretKey, std::string* sessionToken);

}  // namespace publish
