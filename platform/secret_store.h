#pragma once
// The desktop's keyring: passwords kept by the Secret Service, looked up
// by the upload address they belong to.
#include <string>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // True and the password when the keyring has one for `address`.
    virtual bool Lookup(const std::string& address, std::string* password) = 0;
    // False with the reason when there is no keyring to keep it.
    virtual bool Store(const std::string& address, const std::string& password, std::string* error) = 0;
};

}  // namespace platform
