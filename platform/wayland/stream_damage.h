#pragma once
// What changed between the frame a capture copied last and the one it
// copies next, from the damage every buffer of the cast carries
// (SPA_META_VideoDamage): the compositor tells each buffer's damage against
// the buffer before it, so the damage of every buffer that arrived since
// the last copy is gathered, also of buffers dropped or replaced unseen.
// A buffer without damage, or anything that moves or resizes the frame,
// makes the next report "unknown" (then rows are compared instead).
#include <cstddef>
#include <vector>

#include "platform/screen.h"
#include "platform/wayland/frame_pixels.h"

struct spa_buffer;

namespace platform::wayland {

// A buffer's damage in frame pixels; `known` false when it carries none.
struct BufferDamage {
    bool known = false;
    std::vector<FrameRegion> areas;
};

// The damage a buffer carries: its SPA_META_VideoDamage regions up to the
// first empty one. A buffer without the meta, or with no region in it
// (a producer that made room and never fills it), tells nothing.
BufferDamage DamageOfBuffer(const spa_buffer* buffer);

class StreamDamage {
public:
    // More rectangles than this are kept as the one that holds them all.
    static constexpr size_t kMostAreas = 64;

    // A buffer arrived (kept, dropped or replaced). `waiting`: it waits
    // behind a frame a capture holds, so it belongs to the frame after.
    void Arrived(const BufferDamage& damage, bool waiting);
    // The waiting frame becomes the held one.
    void WaitingTaken();
    // The format changed or the stream began: nothing is known any more.
    void Forget();
    // The damage from the last copied frame to the held one, in the
    // coordinates of `visible` (the part of the frame a copy shows, which
    // counts from its corner), clipped to it; false when unknown. Starts
    // gathering anew for the next copy of `visible`.
    bool Take(const FrameRegion& visible, std::vector<ClientArea>* areas);

private:
    struct Gathered {
        bool known = true;
        std::vector<FrameRegion> areas;
        void Add(const BufferDamage& damage);
        void Add(const Gathered& other);
    };
    Gathered held_{false, {}};  // nothing copied yet: unknown
    Gathered waiting_;
    bool haveVisible_ = false;
    FrameRegion lastVisible_;
};

}  // namespace platform::wayland
