#include "tests/fakes/fake_registry.h"

#include <cstring>

namespace fakes {

using namespace platform;

long FakeRegistry::RegOpenKeyExA(HKEY, const char*, HKEY* result) {
    calls.push_back("open");
    if (failOpenRoot) return ERROR_ACCESS_DENIED;
    *result = next_++;
    openHandles.insert(*result);
    return ERROR_SUCCESS;
}

long FakeRegistry::RegCreateKeyExA(HKEY key, const char*, HKEY* result, uint32_t* disposition) {
    calls.push_back("create");
    if (failCreateKey || !openHandles.count(key)) return ERROR_ACCESS_DENIED;
    *disposition = keyExists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    keyExists = true;
    *result = next_++;
    openHandles.insert(*result);
    return ERROR_SUCCESS;
}

long FakeRegistry::RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) {
    if (!openHandles.count(key)) return ERROR_INVALID_HANDLE;
    auto it = values.find(name);
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    uint32_t stored = static_cast<uint32_t>(it->second.bytes.size());
    if (!data) {
        *size = stored;
        return ERROR_SUCCESS;
    }
    if (stored > *size) return ERROR_MORE_DATA;
    if (stored) std::memcpy(data, it->second.bytes.data(), stored);
    *size = stored;
    return ERROR_SUCCESS;
}

long FakeRegistry::RegSetValueExA(HKEY key, const char* name, uint32_t type, const uint8_t* data,
                                  uint32_t size) {
    calls.push_back(std::string("set ") + name);
    if (!openHandles.count(key)) return ERROR_INVALID_HANDLE;
    if (failAllWrites || failWrites.count(name)) return ERROR_WRITE_FAULT;
    values[name] = Value{type, std::vector<uint8_t>(data, data + size)};
    return ERROR_SUCCESS;
}

long FakeRegistry::RegFlushKey(HKEY key) {
    calls.push_back("flush");
    return openHandles.count(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long FakeRegistry::RegCloseKey(HKEY key) {
    calls.push_back("close");
    return openHandles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void FakeRegistry::BeginWriteBatch(HKEY) { calls.push_back("begin"); }

long FakeRegistry::EndWriteBatch(HKEY) {
    calls.push_back("end");
    return failBatch ? ERROR_WRITE_FAULT : ERROR_SUCCESS;
}

}  // namespace fakes
