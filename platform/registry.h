#pragma once
// The registry calls the settings store relies on. Every call returns 0 for
// success and an error code otherwise.
#include <cstdint>

namespace platform {

using HKEY = uintptr_t;  // 0: no key
constexpr HKEY HKEY_USERS = 0x80000003u;

constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_WRITE_FAULT = 29;
constexpr long ERROR_INVALID_DATA = 13;
constexpr long ERROR_LOCK_VIOLATION = 33;
constexpr long ERROR_MORE_DATA = 234;

constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

class Registry {
public:
    virtual ~Registry() = default;
    // With a null subKey: a new handle on `key` itself.
    virtual long RegOpenKeyExA(HKEY key, const char* subKey, HKEY* result) = 0;
    virtual long RegCreateKeyExA(HKEY key, const char* subKey, HKEY* result, uint32_t* disposition) = 0;
    // data null: stores the value's size into *size. Otherwise copies the
    // bytes and stores their count; fails when the value is missing,
    // unreadable, or longer than *size.
    virtual long RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) = 0;
    virtual long RegSetValueExA(HKEY key, const char* name, uint32_t type, const uint8_t* data,
                                uint32_t size) = 0;
    virtual long RegFlushKey(HKEY key) = 0;
    virtual long RegCloseKey(HKEY key) = 0;

    // Not a registry call of its own: the values set on `key` from here to
    // EndWriteBatch are held back and stored together, so an interrupted
    // save leaves all of them or none. Each set still fails at once where
    // that can be known, and RegFlushKey stores what is held back.
    virtual void BeginWriteBatch(HKEY key) { (void)key; }
    // 0 when what was held back is stored (or nothing was).
    virtual long EndWriteBatch(HKEY key) {
        (void)key;
        return ERROR_SUCCESS;
    }
};

}  // namespace platform
