#pragma once
// An in-memory registry with failure injection.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace fakes {

class FakeRegistry : public platform::Registry {
public:
    long RegOpenKeyExA(platform::HKEY key, const char* subKey, platform::HKEY* result) override;
    long RegCreateKeyExA(platform::HKEY key, const char* subKey, platform::HKEY* result,
                         uint32_t* disposition) override;
    long RegQueryValueExA(platform::HKEY key, const char* name, uint8_t* data, uint32_t* size) override;
    long RegSetValueExA(platform::HKEY key, const char* name, uint32_t type, const uint8_t* data,
                        uint32_t size) override;
    long RegFlushKey(platform::HKEY key) override;
    long RegCloseKey(platform::HKEY key) override;
    void BeginWriteBatch(platform::HKEY key) override;
    long EndWriteBatch(platform::HKEY key) override;

    struct Value {
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    bool keyExists = false;
    std::map<std::string, Value> values;
    bool failOpenRoot = false;
    bool failCreateKey = false;
    std::set<std::string> failWrites;  // value names whose writes fail
    bool failAllWrites = false;
    bool failBatch = false;  // the batch's end fails
    std::vector<std::string> calls;  // "open", "create", "begin", "set NAME", "end", "flush", "close"
    std::set<platform::HKEY> openHandles;

private:
    platform::HKEY next_ = 100;
};

}  // namespace fakes
