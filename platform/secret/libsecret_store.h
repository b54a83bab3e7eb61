#pragma once
// Passwords in the desktop keyring through libsecret. Each call talks to
// the Secret Service over D-Bus: call it off the interface thread where
// it can wait.
#include "platform/secret_store.h"

namespace platform {

class LibsecretStore : public SecretStore {
public:
    bool Lookup(const std::string& address, std::string* password) override;
    bool Store(const std::string& address, const std::string& password, std::string* error) override;
};

}  // namespace platform
