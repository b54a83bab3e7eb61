#include "platform/wayland/pipewire_stream.h"
#include "process/log.h"
#include "platform/wayland/frame_pixels.h"
#include "platform/wayland/stream_damage.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/debug/types.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cstring>

namespace platform::wayland {

using platform::LogLine;
using platform::VerboseLog;

struct PipeWireStream::State {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    uint32_t node = 0;
    // Everything below is guarded by the thread loop's lock.
    spa_video_info_raw format{};
    pw_buffer* held = nullptr;
    bool heldCropped = false;  // the held frame came with a crop region
    FrameRegion heldCrop;
    FrameStamp heldStamp;
    // While a capture has pinned the held frame, newer ones wait here.
    bool pinned = false;
    pw_buffer* next = nullptr;
    bool nextCropped = false;
    FrameRegion nextCrop;
    FrameStamp nextStamp;
    uint64_t frames = 0;  // frames arrived
    // Damage told since the last copy; while a capture has taken it, the
    // held frame is reserved for that capture's copy as if pinned.
    StreamDamage damage;
    bool reserved = false;
    int damageSent = -1;      // whether the first buffer told its damage; -1: none came
    bool damageTold = false;  // whether that was logged
    bool streaming = false;
    bool ended = false;
};

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ProcessFrame(void* data) {
    auto* s = static_cast<PipeWireStream::State*>(data);
    // Keep only the newest buffer; older ones go back at once.
    pw_buffer* newest = nullptr;
    // A reservation without a held frame (the format changed) holds nothing.
    const bool waiting = s->pinned || (s->reserved && s->held);
    while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
        if (newest) pw_stream_queue_buffer(s->stream, newest);
        newest = b;
        // Every buffer's damage, also of one never kept: it tells what
        // changed since the buffer before.
        BufferDamage damage = DamageOfBuffer(b->buffer);
        if (s->damageSent < 0) s->damageSent = damage.known ? 1 : 0;
        s->damage.Arrived(damage, waiting);
    }
    if (!newest) return;
    spa_buffer* buffer = newest->buffer;
    auto* header = static_cast<spa_meta_header*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    bool usable = buffer->n_datas > 0 && buffer->datas[0].data && buffer->datas[0].chunk->size > 0 &&
                  !(header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED));
    if (!usable) {
        pw_stream_queue_buffer(s->stream, newest);
        return;
    }
    // A window inside a larger frame (mutter sends every window at the
    // monitor's size): the crop says where it is.
    auto* crop = static_cast<spa_meta_region*>(
        spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    bool cropped = crop && crop->region.size.width > 0 && crop->region.size.height > 0;
    FrameRegion region;
    if (cropped)
        region = FrameRegion{crop->region.position.x, crop->region.position.y,
                             static_cast<int>(crop->region.size.width), static_cast<int>(crop->region.size.height)};
    FrameStamp stamp{++s->frames, SteadyMs(), 0};
    // The compositor's time of the frame, on the same clock (xdpw gives
    // screencopy's): believed only when it lies in the second before now.
    if (header && header->pts > 0) {
        int64_t made = static_cast<int64_t>(header->pts / 1000000);
        if (made <= stamp.arrivedMs && made > stamp.arrivedMs - 1000) stamp.madeMs = made;
    }
    if (waiting) {
        if (s->next) pw_stream_queue_buffer(s->stream, s->next);
        s->next = newest;
        s->nextCropped = cropped;
        s->nextCrop = region;
        s->nextStamp = stamp;
        return;
    }
    if (s->held) pw_stream_queue_buffer(s->stream, s->held);
    s->held = newest;
    s->heldCropped = cropped;
    s->heldCrop = region;
    s->heldStamp = stamp;
}

// The waiting frame, if any, takes the held one's place.
void TakeNext(PipeWireStream::State* s) {
    if (!s->next) return;
    s->damage.WaitingTaken();
    if (s->held) pw_stream_queue_buffer(s->stream, s->held);
    s->held = std::exchange(s->next, nullptr);
    s->heldCropped = s->nextCropped;
    s->heldCrop = s->nextCrop;
    s->heldStamp = s->nextStamp;
}

void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* s = static_cast<PipeWireStream::State*>(data);

    if (state == PW_STREAM_STATE_STREAMING) s->streaming = true;
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && s->streaming))
        s->ended = true;
}

void ParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* s = static_cast<PipeWireStream::State*>(data);
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info_raw format{};
    if (spa_format_video_raw_parse(param, &format) < 0) return;
    for (pw_buffer** b : {&s->held, &s->next}) {
        if (*b) pw_stream_queue_buffer(s->stream, *b);
        *b = nullptr;
    }
    s->format = format;
    s->damage.Forget();
    if (VerboseLog()) {
        const char* name = spa_debug_type_find_short_name(spa_type_video_format, format.format);
        LogLine(std::string("screen cast format: ") + (name ? name : "?") + " " +
                std::to_string(format.size.width) + "x" + std::to_string(format.size.height));
    }
    uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[4];
    int32_t stride = static_cast<int32_t>(format.size.width) * 4;
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * static_cast<int32_t>(format.size.height)),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    // What changed in each frame, for encoding only that; the frames are
    // copied whole either way.
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
        SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoDamage),
        SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * 16,
                                                      sizeof(spa_meta_region) * 1,
                                                      sizeof(spa_meta_region) * 16)));
    pw_stream_update_params(s->stream, params, 4);
}

// Buffers go away when the stream renegotiates or its node disappears.
void RemoveBuffer(void* data, pw_buffer* buffer) {
    auto* s = static_cast<PipeWireStream::State*>(data);
    if (s->held == buffer) s->held = nullptr;
    if (s->next == buffer) s->next = nullptr;
}

void CoreError(void* data, uint32_t id, int, int, const char*) {
    auto* s = static_cast<PipeWireStream::State*>(data);
    if (id == PW_ID_CORE) s->ended = true;
}

// The cast's node leaving the graph ends the stream (the producer quit);
// the stream itself only pauses then.
void GlobalRemoved(void* data, uint32_t id) {
    auto* s = static_cast<PipeWireStream::State*>(data);
    if (id == s->node) s->ended = true;
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global_remove = GlobalRemoved;
    return e;
}();

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = StateChanged;
    e.param_changed = ParamChanged;
    e.process = ProcessFrame;
    e.remove_buffer = RemoveBuffer;
    return e;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = CoreError;
    return e;
}();

PixelOrder OrderOf(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelOrder::RGBx;
        case SPA_VIDEO_FORMAT_xRGB:
        case SPA_VIDEO_FORMAT_ARGB:
            return PixelOrder::xRGB;
        case SPA_VIDEO_FORMAT_xBGR:
        case SPA_VIDEO_FORMAT_ABGR:
            return PixelOrder::xBGR;
        default:  // BGRx, BGRA
            return PixelOrder::BGRx;
    }
}

bool HasAlpha(spa_video_format format) {
    return format == SPA_VIDEO_FORMAT_BGRA || format == SPA_VIDEO_FORMAT_RGBA || format == SPA_VIDEO_FORMAT_ARGB ||
           format == SPA_VIDEO_FORMAT_ABGR;
}

class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

}  // namespace

PipeWireStream::PipeWireStream() : state_(new State) { pw_init(nullptr, nullptr); }

PipeWireStream::~PipeWireStream() {
    Close();
    delete state_;
}

bool PipeWireStream::Open(int fd, uint32_t node, int secondsPerFrame, std::string* error) {
    Close();
    State* s = state_;
    s->loop = pw_thread_loop_new("quorvane-cast", nullptr);
    if (!s->loop) {
        close(fd);
        *error = "no PipeWire loop";
        return false;
    }
    s->context = pw_context_new(pw_thread_loop_get_loop(s->loop), nullptr, 0);
    if (!s->context || pw_thread_loop_start(s->loop) < 0) {
        close(fd);
        *error = "no PipeWire context";
        return false;
    }
    LoopLock lock(s->loop);
    s->core = pw_context_connect_fd(s->context, fd, nullptr, 0);
    if (!s->core) {
        *error = "cannot connect to the portal's PipeWire remote";
        return false;
    }
    pw_core_add_listener(s->core, &s->coreListener, &kCoreEvents, s);
    s->node = node;
    s->registry = pw_core_get_registry(s->core, PW_VERSION_REGISTRY, 0);
    if (s->registry) pw_registry_add_listener(s->registry, &s->registryListener, &kRegistryEvents, s);
    s->stream = pw_stream_new(s->core, "quorvane",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!s->stream) {
        *error = "cannot make a PipeWire stream";
        return false;
    }
    pw_stream_add_listener(s->stream, &s->streamListener, &kStreamEvents, s);

    // Shared-memory formats only, without modifiers: no GPU import needed.
    uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1),
                  maxSize = SPA_RECTANGLE(16384, 16384);
    spa_fraction noRate = SPA_FRACTION(0, 1);
    spa_fraction cap = SPA_FRACTION(1, static_cast<uint32_t>(std::max(1, secondsPerFrame)));
    spa_fraction minRate = SPA_FRACTION(0, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&noRate),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&cap, &minRate, &cap)));
    int result = pw_stream_connect(
        s->stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    if (result < 0) {
        *error = std::string("cannot connect the PipeWire stream: ") + std::strerror(-result);
        return false;
    }
    return true;
}

void PipeWireStream::Close() {
    State* s = state_;
    if (s->loop) pw_thread_loop_stop(s->loop);
    if (s->stream) {
        if (s->held) pw_stream_queue_buffer(s->stream, s->held);
        if (s->next) pw_stream_queue_buffer(s->stream, s->next);
        pw_stream_destroy(s->stream);
    }
    if (s->registry) {
        spa_hook_remove(&s->registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(s->registry));
    }
    if (s->core) pw_core_disconnect(s->core);
    if (s->context) pw_context_destroy(s->context);
    if (s->loop) pw_thread_loop_destroy(s->loop);
    *s = State{};
}

bool PipeWireStream::HasFrame() {
    if (!state_->loop) return false;
    LoopLock lock(state_->loop);
    return state_->held != nullptr;
}

namespace {

// The held frame as plain pixels; the loop's lock is held.
FramePixels HeldPixels(const PipeWireStream::State* s) {
    const spa_data& data = s->held->buffer->datas[0];
    FramePixels frame;
    frame.width = static_cast<int>(s->format.size.width);
    frame.height = static_cast<int>(s->format.size.height);
    frame.stride = data.chunk->stride > 0 ? data.chunk->stride : frame.width * 4;
    frame.data = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
    frame.size = std::min<size_t>(data.chunk->size, data.maxsize - data.chunk->offset);
    frame.order = OrderOf(s->format.format);
    frame.alpha = HasAlpha(s->format.format);
    return frame;
}

FrameRegion HeldRegion(const PipeWireStream::State* s, const FramePixels& frame) {
    return VisibleRegion(frame, s->heldCropped ? &s->heldCrop : nullptr);
}

// The capture that took the damage has copied its frame, or has ended
// without (the next one begins by asking the size).
void ReleaseReserved(PipeWireStream::State* s) {
    if (!s->reserved) return;
    s->reserved = false;
    if (!s->pinned) TakeNext(s);
}

}  // namespace

FrameSize PipeWireStream::Size() {
    if (!state_->loop) return {};
    LoopLock lock(state_->loop);
    ReleaseReserved(state_);
    if (!state_->held) return {};
    FrameRegion region = HeldRegion(state_, HeldPixels(state_));
    return FrameSize{region.width, region.height};
}

bool PipeWireStream::Ended() {
    if (!state_->loop) return false;
    LoopLock lock(state_->loop);
    return state_->ended;
}

bool PipeWireStream::CopyTo(MemoryBitmap& target, int x, int y) {
    if (!state_->loop) return false;
    LoopLock lock(state_->loop);
    State* s = state_;
    if (!s->held) return false;
    FramePixels frame = HeldPixels(s);
    bool copied = CopyFramePixels(frame, HeldRegion(s, frame), target, x, y);
    ReleaseReserved(s);
    return copied;
}

bool PipeWireStream::TakeDamage(std::vector<ClientArea>* areas) {
    if (!state_->loop) return false;
    LoopLock lock(state_->loop);
    State* s = state_;
    if (!s->pinned) TakeNext(s);
    if (!s->held) return false;
    // Told once a stream, to those who encode only what changed.
    if (!s->damageTold && s->damageSent >= 0) {
        s->damageTold = true;
        LogLine(s->damageSent ? "screen cast: the compositor tells what changed in each frame"
                              : "screen cast: the compositor does not tell what changed; rows are compared");
    }
    s->reserved = true;
    return s->damage.Take(HeldRegion(s, HeldPixels(s)), areas);
}

}  // namespace platform::wayland

namespace platform::wayland {

FrameStamp PipeWireStream::Newest() {
    if (!state_->loop) return {};
    LoopLock lock(state_->loop);
    if (state_->next) return state_->nextStamp;
    return state_->held ? state_->heldStamp : FrameStamp{};
}

FrameStamp PipeWireStream::Pin() {
    if (!state_->loop) return {};
    LoopLock lock(state_->loop);
    TakeNext(state_);
    state_->pinned = true;
    return state_->held ? state_->heldStamp : FrameStamp{};
}

void PipeWireStream::Unpin() {
    if (!state_->loop) return;
    LoopLock lock(state_->loop);
    state_->pinned = false;
    if (!state_->reserved) TakeNext(state_);
}

}  // namespace platform::wayland
