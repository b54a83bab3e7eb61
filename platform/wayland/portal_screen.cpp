#include "platform/wayland/portal_screen.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/dbus/portal_request.h"
#include "platform/dbus/session_bus.h"
#include "process/log.h"
#include "process/session_type.h"
#include "platform/wayland/cast_backend.h"
#include "platform/wayland/pipewire_stream.h"
#include "platform/wayland/frame_pixels.h"
#include "platform/wayland/screencast_portal.h"
#include "platform/wayland/screenshot_permission.h"
#include "platform/wayland/screenshot_portal.h"
#include "platform/wayland/sway_focus.h"
#include "platform/wayland/sway_outputs.h"
#include "platform/wayland/sway_windows.h"

namespace platform::wayland {

const char* const kCastCancelledMessage =
    "Screen sharing was cancelled, so nothing is grabbed. Start grabbing again to choose what to share.";
const char* const kCastRefusedMessage = "The desktop did not allow the screen to be shared.";
const char* const kCastEndedMessage =
    "The desktop stopped sharing the screen. Start grabbing again to share it anew.";
const char* const kCastFailedMessage = "The screen could not be shared: ";

std::string CastSilentMessage(int seconds) {
    return "The desktop shares the screen but has sent no picture of it for " + std::to_string(seconds) +
           " seconds.";
}

namespace {

// The whole shared screen or window, which stands for the desktop window.
constexpr WindowHandle kCastSource = 1;
// sway's focused window; X window ids are never this small.
constexpr WindowHandle kSwayFocus = 2;

// Between two readings of sway's tree while a capture ties its frame: a
// window moved more often than the readings come may be missed in
// between. A reading takes a millisecond or two; while the tree keeps
// still, readings come less often (a person's drag moves every 16 ms).
constexpr std::chrono::milliseconds kTreeReadingGap{1};
constexpr std::chrono::milliseconds kStillTreeReadingGap{8};
// A tied frame not copied within this long is let go and tied anew: the
// cycle that waited for it would publish an old screen.
constexpr int64_t kTiedFrameFreshMs = 1000;

// How long a cast may stay without a frame before a still picture stands in.
constexpr std::chrono::milliseconds kFirstFrameWait{FrameWatch::kFirstPictureMs};
// How long a capture waits for the still picture, and how old one may be.
constexpr std::chrono::seconds kStillWait{2};
// A Screenshot portal slower than this puts a question to the user first.
constexpr int kStillAnswerMs = 2000;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool NameOwned(GDBusConnection* connection, const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// A refusal from a backend made for other desktops, as what it is; empty
// when this desktop has a ScreenCast backend of its own.
std::string NoCastOnThisDesktop(GDBusConnection* connection) {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::vector<PortalBackend> backends = ReadPortalBackends(PortalBackendFolder());
    const PortalBackend* answered = ForeignCastBackend(
        backends, desktops ? desktops : "", [connection](const std::string& name) { return NameOwned(connection, name); });
    return answered ? NoCastOnThisDesktopMessage(desktops ? desktops : "", *answered) : std::string();
}

void OnSessionClosed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                     gpointer data) {
    static_cast<std::atomic<bool>*>(data)->store(true);
}

}  // namespace

PortalScreen::PortalScreen(std::unique_ptr<X11Screen> local)
    : local_(std::move(local)), stream_(std::make_unique<PipeWireStream>()),
      still_(std::make_unique<StillPicture>()) {}

PortalScreen::~PortalScreen() { EndGrabbing(); }

void PortalScreen::SetParentWindow(const std::string& handle) { parentWindow_ = handle; }

WindowHandle PortalScreen::ForegroundWindow() {
    // Until the desktop has granted something there is nothing to choose
    // from, and the dialog may still be open.
    if (!streaming_) return kCastSource;
    // Where the desktop's dialog offers windows (GNOME, KDE) the foreground
    // window is the one the user picked there; an X window's place on an
    // output is never used.
    if (windowSource_ || windowsOffered_) {
        if (lastSource_ != 3)
            LogLine(windowSource_ ? "foreground grab: the window picked in the desktop's sharing dialog"
                                  : "foreground grab: the desktop shared a screen, not a window; the whole of it");
        lastSource_ = 3;
        return kCastSource;
    }
    // The portal shares outputs only (wlroots): cut the active window out of
    // the output, an X window by its root position, a native one by sway's
    // tree, or take the whole output when neither is known.
    WindowHandle window = local_->ForegroundWindow();
    int source = 1;
    const char* sway = std::getenv("SWAYSOCK");
    if (window == kNoWindow) {
        std::string tree;
        source = sway && ReadSwayTree(sway, &tree) && FocusedWindowInTree(tree, &swayFocus_) ? 2 : 0;
        swayFocusOutput_ = source == 2 ? FocusedWindowOutput(tree) : "";
        window = source == 2 ? kSwayFocus : kCastSource;
    }
    if (source != lastSource_) {
        static const char* const kSources[] = {
            "no active window known, the whole shared output",
            "the active XWayland window, cut from the shared output",
            "sway's focused window, cut from the shared output",
        };
        LogLine(std::string("foreground grab: ") + kSources[source]);
        lastSource_ = source;
    }
    return window;
}

WindowHandle PortalScreen::DesktopWindow() { return kCastSource; }

WindowListing PortalScreen::ListWindows(std::vector<WindowRecord>* windows) {
    // A window the desktop shares alone holds no other window to cover.
    if (windowSource_) return WindowListing::Unsupported;
    const char* sway = std::getenv("SWAYSOCK");
    if (!sway) return WindowListing::Unsupported;
    // Outside a capture (the panel asking what this desktop can do), or with
    // only a still picture to copy (no frame came: the screen kept still),
    // one reading is the answer.
    WindowListing listing = WindowListing::Failed;
    if (!frozen_ || !streaming_ || stream_->Newest().sequence == 0) {
        std::string json;
        if (ReadSwayTree(sway, &json) && WindowsInTree(json, windows)) listing = WindowListing::Listed;
    } else {
        listing = TiedListing(sway, windows);
    }
    if (listing != WindowListing::Listed) return listing;
    // XWayland's menus and tooltips are not in sway's tree: its X windows
    // are, with their makers, so that a hidden X program's popups are
    // covered too, at their places in the shared output.
    const size_t fromX = windows->size();
    if (local_ && local_->ListWindows(windows) == WindowListing::Failed) return WindowListing::Failed;
    if (streaming_ && shared_.placed()) {
        for (size_t i = fromX; i < windows->size(); ++i) {
            (*windows)[i].area.x -= shared_.output().area.x;
            (*windows)[i].area.y -= shared_.output().area.y;
        }
    }
    return WindowListing::Listed;
}

// The first call of a capture starts the tie on its thread and answers
// Pending; the cycle asks again until the tie is done, and then copies the
// frame it pinned.
WindowListing PortalScreen::TiedListing(const std::string& sway, std::vector<WindowRecord>* windows) {
    if (!tie_.joinable()) {
        tieDone_ = false;
        tieStop_ = false;
        tieResult_ = TieResult{};
        tie_ = std::thread([this, sway] {
            tieResult_.listing = ListWindowsOfTheFrame(sway, &tieResult_.windows, &tieResult_.pinned);
            tieResult_.doneMs = SteadyMs();
            tieDone_ = true;
        });
        return WindowListing::Pending;
    }
    if (!tieDone_) return WindowListing::Pending;
    tie_.join();
    if (SteadyMs() - tieResult_.doneMs > kTiedFrameFreshMs) {
        DropTie();
        return TiedListing(sway, windows);
    }
    // Pinned even by a tie that failed: the thaw lets go of it.
    const WindowListing listing = tieResult_.listing;
    pinned_ = tieResult_.pinned;
    windows->insert(windows->end(), tieResult_.windows.begin(), tieResult_.windows.end());
    tieResult_ = TieResult{};
    return listing;
}

void PortalScreen::DropTie() {
    if (tie_.joinable()) {
        tieStop_ = true;
        tie_.join();
    }
    if (tieResult_.pinned) stream_->Unpin();
    tieResult_ = TieResult{};
}

// Reads the tree until the frame to copy is tied to the readings (see
// FrameTie), pins that frame for the copy and lists every window of every
// reading: a window that moved meanwhile is covered at each of its places.
// On the tie's own thread: the stream is safe to ask from any thread.
WindowListing PortalScreen::ListWindowsOfTheFrame(const std::string& sway, std::vector<WindowRecord>* windows,
                                                  bool* pinned) {
    FrameTie tie(SteadyMs());
    FrameStamp pinnedFrame;
    // Each reading; readings that answered alike share one.
    std::vector<std::shared_ptr<const SwayReading>> readings;
    std::string json, previous;
    for (;;) {
        int64_t sent = SteadyMs();
        if (!ReadSwayTree(sway, &json)) return WindowListing::Failed;
        int64_t answered = SteadyMs();
        const bool changed = readings.empty() || json != previous;
        if (changed) {
            auto reading = std::make_shared<SwayReading>();
            if (!WindowsInTree(json, &reading->windows, &reading->ids)) return WindowListing::Failed;
            readings.push_back(std::move(reading));
            previous.swap(json);
        } else {
            readings.push_back(readings.back());
        }
        tie.TreeRead(sent, answered);
        if (!*pinned && tie.Tied(stream_->Newest(), answered)) {
            // A frame that came since is not the one tied: pinned, it needs
            // readings of its own.
            pinnedFrame = stream_->Pin();
            *pinned = true;
        }
        ReadingRange range;
        if (*pinned && tie.Readings(pinnedFrame, SteadyMs(), &range)) {
            std::vector<const SwayReading*> tied;
            for (size_t i = range.first; i <= range.last; ++i) tied.push_back(readings[i].get());
            std::vector<WindowRecord> listed = WindowsOfReadings(tied);
            windows->insert(windows->end(), listed.begin(), listed.end());
            return WindowListing::Listed;
        }
        if (tieStop_) return WindowListing::Failed;
        if (tie.GivenUp(answered)) {
            LogLine("hidden windows: no frame of the screen cast could be tied to sway's tree");
            return WindowListing::Failed;
        }
        std::this_thread::sleep_for(changed ? kTreeReadingGap : kStillTreeReadingGap);
    }
}

void PortalScreen::FreezeScreen() { frozen_ = true; }

void PortalScreen::ThawScreen() {
    frozen_ = false;
    if (pinned_) stream_->Unpin();
    pinned_ = false;
}

bool PortalScreen::GetClientArea(WindowHandle window, ClientArea* area) {
    // The worker opens the stream; it is ours to read once streaming_ says so.
    FrameSize size = streaming_ ? stream_->Size() : FrameSize{};
    bool streamFrame = size.width > 0 && size.height > 0;
    if (!streamFrame && !StillInstead()) return false;  // nothing to copy yet
    ResolveSharedOutput();
    if (window == kSwayFocus) {
        // Its place is on its own output: cut from another one it would
        // show what is there, not the window.
        if (shared_.unknownAmongMany())
            return WindowNotShared("The focused window cannot be cut out: which output is shared is not known");
        if (shared_.named() && !swayFocusOutput_.empty() && swayFocusOutput_ != shared_.output().name)
            return WindowNotShared("The focused window is on " + swayFocusOutput_ + ", an output that is not shared");
        windowNoticeTold_.clear();
        *area = swayFocus_;
        return true;
    }
    if (window != kCastSource) {
        // An X window's place is on XWayland's root, which spans the
        // desktop: in the frame it lies at that place less the output's.
        if (!local_->GetClientArea(window, area)) return false;
        if (shared_.unknownAmongMany())
            return WindowNotShared("The active window cannot be cut out: which output is shared is not known");
        if (shared_.placed()) {
            area->x -= shared_.output().area.x;
            area->y -= shared_.output().area.y;
        }
        bool inside = area->x < size.width && area->y < size.height && area->x + area->width > 0 &&
                      area->y + area->height > 0;
        if (streamFrame && !inside) return WindowNotShared("The active window is on an output that is not shared");
        windowNoticeTold_.clear();
        return true;
    }
    if (!streamFrame) {
        std::lock_guard<std::mutex> lock(mutex_);
        size = FrameSize{still_->width, still_->height};
    }
    *area = ClientArea{0, 0, size.width, size.height};
    return true;
}

bool PortalScreen::StillInstead() {
    if (!streaming_ || stillUnavailable_ || std::chrono::steady_clock::now() - streamStart_ < kFirstFrameWait)
        return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // One taken long before this capture shows an old screen.
    int64_t taken = stillAtMs_;
    if (stillFresh_ && SteadyMs() - taken > std::chrono::milliseconds(kStillWait).count()) stillFresh_ = false;
    if (!stillFresh_ && !stillPending_) {
        stillPending_ = true;
        g_main_context_wakeup(context_);
    }
    stillDone_.wait_for(lock, kStillWait, [this] { return !stillPending_; });
    return stillFresh_;
}

void PortalScreen::TakeStill(GDBusConnection* connection, const std::string& parentWindow) {
    auto picture = std::make_unique<StillPicture>();
    std::string error;
    bool taken = TakePortalScreenshot(connection, parentWindow, stop_, kStillAnswerMs, picture.get(), &error);
    if (taken && !stillTold_) {
        LogLine("no frame from the screen cast yet: still pictures from the Screenshot portal instead");
        stillTold_ = true;
    } else if (!taken && !stop_) {
        if (!stillUnavailableTold_)
            LogLine("the Screenshot portal gives no picture without asking (" + error +
                    "): no still picture stands in for a screen cast that sends none");
        stillUnavailableTold_ = true;
        stillUnavailable_ = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (taken) {
        still_ = std::move(picture);
        stillAtMs_ = SteadyMs();
    }
    stillFresh_ = taken;
    stillPending_ = false;
    stillDone_.notify_all();
}

void PortalScreen::ResolveSharedOutput() {
    if (!streaming_ || shared_.resolved()) return;
    FrameSize size = stream_->Size();
    const char* sway = std::getenv("SWAYSOCK");
    std::string notice = shared_.Resolve(size.width, size.height, sway ? sway : "");
    if (!notice.empty()) grantNotice_ = notice;
}

bool PortalScreen::WindowNotShared(const std::string& text) {
    if (text != windowNoticeTold_) {
        windowNoticeTold_ = text;
        grantNotice_ = grantNotice_.empty() ? text : grantNotice_ + "; " + text;
    }
    return false;
}

bool PortalScreen::ListMonitors(std::vector<MonitorRecord>* monitors) {
    ResolveSharedOutput();
    if (!streaming_ || windowSource_ || !shared_.named()) return false;
    const ClientArea& a = shared_.output().area;
    *monitors = {MonitorRecord{shared_.output().name, ClientArea{0, 0, a.width, a.height}, false}};
    return true;
}

bool PortalScreen::DesktopPlace(ClientArea* place) {
    ResolveSharedOutput();
    if (!streaming_ || windowSource_ || !shared_.placed()) return false;
    *place = shared_.output().area;
    return true;
}

bool PortalScreen::TakeChangedAreas(std::vector<ClientArea>* areas) {
    // A still picture in place of the cast tells nothing.
    return streaming_ && stream_->TakeDamage(areas);
}

std::unique_ptr<Bitmap> PortalScreen::CreateCompatibleBitmap(int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    BitmapDescription d;
    d.bmWidth = width;
    d.bmHeight = height;
    d.bmBitsPixel = 32;
    d.bmWidthBytes = EvenRowBytes(width, 32);
    d.redMask = 0xff0000;
    d.greenMask = 0x00ff00;
    d.blueMask = 0x0000ff;
    try {
        return std::make_unique<MemoryBitmap>(d);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool PortalScreen::CopyToBitmap(Bitmap& bitmap, const ClientArea& area) {
    auto* target = dynamic_cast<MemoryBitmap*>(&bitmap);
    if (!target) return false;
    // A copy outside a capture that hides windows never gets the frame a
    // tie pinned for one: that frame would be old by now.
    if (!frozen_) DropTie();
    if (streaming_ && stream_->CopyTo(*target, area.x, area.y)) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stillFresh_) return false;
    stillFresh_ = false;  // each capture asks for a new one
    FramePixels frame;
    frame.data = still_->bgra.data();
    frame.size = still_->bgra.size();
    frame.width = still_->width;
    frame.height = still_->height;
    frame.stride = still_->width * 4;
    frame.order = PixelOrder::BGRx;
    return CopyFramePixels(frame, *target, area.x, area.y);
}

bool PortalScreen::GetSystemPalette(Palette&) { return false; }

TextSize PortalScreen::GetTextExtent(const std::string& text) { return local_->GetTextExtent(text); }

void PortalScreen::TextOut(Bitmap& bitmap, int x, int y, const std::string& text) {
    auto* target = dynamic_cast<MemoryBitmap*>(&bitmap);
    if (!target) return;
    // The X screen draws the box; its pixels are then laid onto the frame,
    // so the stamps look as they do on X11.
    std::unique_ptr<MemoryBitmap> box = local_->RenderText(text);
    if (!box) return;
    const BitmapDescription b = box->Describe();
    const BitmapDescription d = target->Describe();
    for (int row = 0; row < b.bmHeight; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= d.bmHeight) continue;
        const uint8_t* in = box->bits().data() + static_cast<size_t>(row) * b.bmWidthBytes;
        uint8_t* out = target->bits().data() + static_cast<size_t>(ty) * d.bmWidthBytes;
        int first = std::max(0, -x), last = std::min(b.bmWidth, d.bmWidth - x);
        if (first < last)
            std::copy(in + first * 4, in + last * 4, out + (x + first) * 4);
    }
}

void PortalScreen::BeginGrabbing(const GrabRequest& request) {
    EndGrabbing();
    stop_ = false;
    streaming_ = false;
    sessionClosed_ = false;
    windowSource_ = false;
    windowsOffered_ = false;
    endTold_ = false;
    silentTold_ = false;
    watchStarted_ = false;
    intervalSeconds_ = request.intervalSeconds;
    lastSource_ = -1;
    grantNotice_.clear();
    windowNoticeTold_.clear();
    stillTold_ = false;
    stillAtMs_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = GrabEvents{};
        stillPending_ = false;
        stillFresh_ = false;
    }
    context_ = g_main_context_new();
    worker_ = std::thread(&PortalScreen::Run, this, request, parentWindow_);
}

void PortalScreen::EndGrabbing() {
    DropTie();
    if (!worker_.joinable()) return;
    stop_ = true;
    g_main_context_wakeup(context_);
    worker_.join();
    g_main_context_unref(context_);
    context_ = nullptr;
    streaming_ = false;
}

GrabEvents PortalScreen::TakeGrabEvents() {
    if (streaming_ && !endTold_ && (sessionClosed_ || stream_->Ended())) {
        endTold_ = true;
        Fail(kCastEndedMessage);
    }
    if (streaming_ && !endTold_ && !silentTold_) WatchPictures();
    ResolveSharedOutput();
    std::lock_guard<std::mutex> lock(mutex_);
    GrabEvents events = pending_;
    pending_ = GrabEvents{};
    events.notice = std::move(grantNotice_);
    grantNotice_.clear();
    return events;
}

// A cast that streams and yet gives nothing to copy is told like any other
// failure, once the still picture has had its chance.
void PortalScreen::WatchPictures() {
    int64_t now = SteadyMs();
    if (!watchStarted_) {
        watch_.Start(startedAtMs_, intervalSeconds_);
        watchStarted_ = true;
    }
    if (stream_->HasFrame()) watch_.Delivered(now);
    if (int64_t still = stillAtMs_) watch_.Delivered(still);
    // The still picture is asked for early enough that its answer, or its
    // giving up, is in by the time the wait runs out.
    if (!watch_.Silent(now + kStillAnswerMs)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stillUnavailable_) {
        if (!watch_.Silent(now)) return;
        silentTold_ = true;
        if (pending_.silent.empty()) pending_.silent = CastSilentMessage(watch_.AllowedSeconds());
    } else if (!stillPending_ && !stillFresh_) {
        stillPending_ = true;
        g_main_context_wakeup(context_);
    }
}

void PortalScreen::Fail(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.failure.empty()) pending_.failure = message;
}

void PortalScreen::Run(GrabRequest request, std::string parentWindow) {
    g_main_context_push_thread_default(context_);
    std::string error;
    // A connection of our own: its signals reach this thread's context and
    // closing it ends whatever the portal still holds for us.
    GDBusConnection* connection = dbus::OpenSessionBus({}, nullptr, &error);
    if (!connection) {
        LogLine("screen cast: " + error);
        Fail(kNoScreenCastPortalMessage);
        g_main_context_pop_thread_default(context_);
        return;
    }
    guint closed = g_dbus_connection_signal_subscribe(
        connection, dbus::kPortalBusName, "org.freedesktop.portal.Session", "Closed", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnSessionClosed, &sessionClosed_, nullptr);

    CastOptions options;
    options.preferWindow = request.foreground;
    options.restoreToken = request.restoreToken;
    options.parentWindow = parentWindow;
    CastGrant grant = OpenScreenCast(connection, options, stop_);
    switch (grant.outcome) {
        case CastOutcome::Started: {
            if (grant.tokenRejected) LogLine("the stored screen-cast grant was refused; asked again");
            if (!grant.restoreToken.empty() && grant.restoreToken != request.restoreToken) {
                std::lock_guard<std::mutex> lock(mutex_);
                pending_.tokenChanged = true;
                pending_.restoreToken = grant.restoreToken;
            }
            windowSource_ = grant.sourceType == 2;
            windowsOffered_ = request.foreground && grant.windowsOffered;
            // One frame a second at most: the compositor does next to no work
            // between cycles, and a cycle's frame is never older than that.
            std::string asks;
            if (!stillUnavailable_ && ScreenshotWouldAsk(connection, &asks)) {
                LogLine("the Screenshot portal is not asked for still pictures: " + asks);
                stillUnavailable_ = true;
            }
            shared_.Reset(StreamPlace{grant.hasPosition, grant.hasSize, grant.x, grant.y, grant.width, grant.height},
                          windowSource_);
            if (stream_->Open(grant.fd, grant.node, 1, &error)) {
                streamStart_ = std::chrono::steady_clock::now();
                startedAtMs_ = SteadyMs();
                streaming_ = true;
                LogLine(std::string("screen cast started: ") + (windowSource_ ? "a window" : "an output"));
            } else {
                Fail(kCastFailedMessage + error);
            }
            break;
        }
        case CastOutcome::NoPortal:
            LogLine("no screen-cast portal: " + grant.detail);
            Fail(kNoScreenCastPortalMessage);
            break;
        case CastOutcome::Cancelled:
            Fail(kCastCancelledMessage);
            break;
        case CastOutcome::Refused:
        case CastOutcome::Failed: {
            std::string foreign = NoCastOnThisDesktop(connection);
            if (grant.outcome == CastOutcome::Failed) LogLine("screen cast: " + grant.detail);
            if (!foreign.empty()) Fail(foreign);
            else if (grant.outcome == CastOutcome::Refused) Fail(kCastRefusedMessage);
            else Fail(kCastFailedMessage + grant.detail);
            break;
        }
        case CastOutcome::Stopped:
            break;
    }
    while (!stop_) {
        g_main_context_iteration(context_, TRUE);
        bool wanted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wanted = stillPending_;
        }
        if (wanted && !stop_) TakeStill(connection, parentWindow);
    }
    {
        // A capture waiting for a still picture gets its answer: none.
        std::lock_guard<std::mutex> lock(mutex_);
        stillPending_ = false;
        stillDone_.notify_all();
    }

    stream_->Close();
    CloseCastSession(connection, grant.sessionHandle);
    g_dbus_connection_signal_unsubscribe(connection, closed);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_main_context_pop_thread_default(context_);
}

}  // namespace platform::wayland
