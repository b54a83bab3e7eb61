#include "platform/wayland/stream_damage.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <algorithm>
#include <cstdint>

namespace platform::wayland {

BufferDamage DamageOfBuffer(const spa_buffer* buffer) {
    BufferDamage damage;
    const spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_VideoDamage);
    if (!meta || !meta->data) return damage;
    const auto* regions = static_cast<const spa_meta_region*>(meta->data);
    const size_t count = meta->size / sizeof(spa_meta_region);
    for (size_t i = 0; i < count && spa_meta_region_is_valid(&regions[i]); ++i) {
        const spa_region& r = regions[i].region;
        damage.areas.push_back(
            FrameRegion{r.position.x, r.position.y, static_cast<int>(std::min<uint32_t>(r.size.width, INT32_MAX)),
                        static_cast<int>(std::min<uint32_t>(r.size.height, INT32_MAX))});
    }
    damage.known = !damage.areas.empty();
    return damage;
}

namespace {

FrameRegion Bounds(const std::vector<FrameRegion>& areas) {
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const FrameRegion& a : areas) {
        left = std::min<int64_t>(left, a.x);
        top = std::min<int64_t>(top, a.y);
        right = std::max<int64_t>(right, int64_t(a.x) + a.width);
        bottom = std::max<int64_t>(bottom, int64_t(a.y) + a.height);
    }
    auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return FrameRegion{clamp(left), clamp(top), clamp(right - left), clamp(bottom - top)};
}

}  // namespace

void StreamDamage::Gathered::Add(const BufferDamage& damage) {
    if (!damage.known) known = false;
    if (!known) {
        areas.clear();
        return;
    }
    areas.insert(areas.end(), damage.areas.begin(), damage.areas.end());
    // The watch looks at rows only: one rectangle over many costs a few
    // rows at most, and memory stays small however long no capture comes.
    if (areas.size() > kMostAreas) areas = {Bounds(areas)};
}

void StreamDamage::Gathered::Add(const Gathered& other) { Add(BufferDamage{other.known, other.areas}); }

void StreamDamage::Arrived(const BufferDamage& damage, bool waiting) { (waiting ? waiting_ : held_).Add(damage); }

void StreamDamage::WaitingTaken() {
    held_.Add(waiting_);
    waiting_ = Gathered{};
}

void StreamDamage::Forget() {
    held_ = Gathered{false, {}};
    waiting_ = Gathered{false, {}};
}

bool StreamDamage::Take(const FrameRegion& visible, std::vector<ClientArea>* areas) {
    // A crop that moved shifts every pixel of the copy.
    bool known = held_.known && haveVisible_ && visible == lastVisible_;
    if (known) {
        const int64_t right = int64_t(visible.x) + visible.width, bottom = int64_t(visible.y) + visible.height;
        for (const FrameRegion& a : held_.areas) {
            int64_t left = std::max<int64_t>(a.x, visible.x), top = std::max<int64_t>(a.y, visible.y);
            int64_t end = std::min<int64_t>(int64_t(a.x) + a.width, right);
            int64_t low = std::min<int64_t>(int64_t(a.y) + a.height, bottom);
            if (end <= left || low <= top) continue;
            areas->push_back(ClientArea{static_cast<int>(left - visible.x), static_cast<int>(top - visible.y),
                                        static_cast<int>(end - left), static_cast<int>(low - top)});
        }
    }
    held_ = Gathered{};
    haveVisible_ = true;
    lastVisible_ = visible;
    return known;
}

}  // namespace platform::wayland
