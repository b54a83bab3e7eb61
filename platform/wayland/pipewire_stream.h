#pragma once
// One PipeWire video stream from a screen-cast node, on PipeWire's own
// thread. The newest buffer is held until a newer one arrives, so a
// capture is a copy out of it and a still screen costs nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/bitmap.h"
#include "platform/screen.h"
#include "platform/wayland/frame_tie.h"

struct pw_buffer;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;

namespace platform::wayland {

struct FrameSize {
    int width = 0;
    int height = 0;
};

class PipeWireStream {
public:
    PipeWireStream();
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Connects over the portal's PipeWire remote `fd` (taken) to `node`,
    // at most one frame per `secondsPerFrame`. False with `error` set when
    // it cannot start.
    bool Open(int fd, uint32_t node, int secondsPerFrame, std::string* error);
    void Close();

    // True once the stream has delivered a frame.
    bool HasFrame();
    // The size of what the newest frame shows of the source: the region the
    // compositor's crop names, less invisible borders, or the whole frame.
    FrameSize Size();
    // Copies the part of that region at (x, y) into `target`, a 32-bit
    // bitmap (0x00RRGGBB pixels); what lies outside it is black.
    bool CopyTo(MemoryBitmap& target, int x, int y);
    // What changed from the frame copied last to the held one, in the
    // coordinates CopyTo takes; false when the compositor did not tell
    // (then any row may have changed). Until the next CopyTo (or Size),
    // the held frame stays the one CopyTo reads.
    bool TakeDamage(std::vector<ClientArea>* areas);
    // The newest frame arrived, held or waiting behind a pinned one.
    FrameStamp Newest();
    // Until Unpin, the newest frame is the one Size and CopyTo read, and
    // later ones wait: a capture copies the frame it has tied to sway's tree.
    FrameStamp Pin();
    void Unpin();
    // The stream ended after it had started (the desktop stopped sharing,
    // the output went away), or failed to start.
    bool Ended();

    struct State;

private:
    State* state_;
};

}  // namespace platform::wayland
