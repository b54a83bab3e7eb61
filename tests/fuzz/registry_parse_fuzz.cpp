// libFuzzer target for the settings file parser. Besides surviving any
// input, what it writes back must read back whole and the same.
#include <cstdlib>
#include <string_view>

#include "platform/registry/registry_text.h"

using namespace platform;

namespace {

bool SameReadableValues(const RegDocument& parsed, const RegDocument& reread) {
    if (parsed.keys.size() != reread.keys.size()) return false;
    for (size_t k = 0; k < parsed.keys.size(); ++k) {
        const RegKey& a = parsed.keys[k];
        const RegKey& b = reread.keys[k];
        if (a.name != b.name) return false;
        size_t j = 0;
        for (const RegValue& v : a.values) {
            if (!v.readable) continue;
            if (j >= b.values.size()) return false;
            const RegValue& w = b.values[j++];
            if (v.name != w.name || v.type != w.type || v.bytes != w.bytes || !w.readable) return false;
        }
        if (j != b.values.size()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegDocument parsed = ParseRegistryText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = FormatRegistryText(parsed);
    RegDocument reread = ParseRegistryText(written);
    if (reread.damaged || !SameReadableValues(parsed, reread)) std::abort();
    if (FormatRegistryText(reread) != written) std::abort();
    return 0;
}
