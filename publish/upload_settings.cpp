#include "publish/upload_settings.h"

#include "settings/extra_value.h"

namespace publish {

using settings::ReadSwitch;
using settings::ReadText;
using settings::WriteSwitch;
using settings::WriteText;

bool LoadUploadSettings(platform::Registry& registry, platform::HKEY key, UploadSettings& s) {
    // A local page may keep a page of all PCs with no uploads at all.
    ReadSwitch(registry, key, "Fleet page", s.fleet);
    // Without an address the others mean nothing, and the store is not asked
    // again (it may be waiting for a lock each time).
    if (!ReadText(registry, key, "Upload URL", s.url)) return false;
    ReadSwitch(registry, key, "Upload on", s.on);
    ReadText(registry, key, "Upload region", s.region);
    ReadText(registry, key, "Upload endpoint", s.endpoint);
    ReadText(registry, key, "Upload profile", s.profile);
    ReadText(registry, key, "Upload CA file", s.caFile);
    ReadText(registry, key, "Public address", s.publicUrl);
    return true;
}

bool SaveUploadSettings(platform::Registry& registry, platform::HKEY key, const UploadSettings& s) {
    // Every value is set even after a failure: in the save's batch, the
    // batch's end decides what is stored, so no value is left behind.
    bool ok = WriteText(registry, key, "Upload URL", s.url);
    ok &= WriteSwitch(registry, key, "Upload on", s.on);
    ok &= WriteText(registry, key, "Upload region", s.region);
    ok &= WriteText(registry, key, "Upload endpoint", s.endpoint);
    ok &= WriteText(registry, key, "Upload profile", s.profile);
    ok &= WriteText(registry, key, "Upload CA file", s.caFile);
    ok &= WriteSwitch(registry, key, "Fleet page", s.fleet);
    if (!s.publicUrl.empty()) ok &= WriteText(registry, key, "Public address", s.publicUrl);
    return ok;
}

}  // namespace publish
