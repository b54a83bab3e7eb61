#include "platform/secret/libsecret_store.h"

#include <libsecret/secret.h>

namespace platform {

namespace {

const SecretSchema* UploadSchema() {
    static const SecretSchema schema = {
        "example.quorvane.Upload",
        SECRET_SCHEMA_NONE,
        {{"address", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

}  // namespace

bool LibsecretStore::Lookup(const std::string& address, std::string* password) {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(UploadSchema(), nullptr, &error, "address", address.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!found) return false;
    *password = found;
    secret_password_free(found);
    return true;
}

bool LibsecretStore::Store(const std::string& address, const std::string& password, std::string* error) {
    GError* failure = nullptr;
    std::string label = "Quorvane upload to " + address;
    gboolean ok = secret_password_store_sync(UploadSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             password.c_str(), nullptr, &failure, "address", address.c_str(),
                                             nullptr);
    if (!ok && error) *error = failure ? failure->message : "the keyring did not keep it";
    if (failure) g_error_free(failure);
    return ok;
}

}  // namespace platform
