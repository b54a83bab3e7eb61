#pragma once
// The screen services the capture uses: foreground and desktop windows,
// client areas, off-screen bitmaps, the copy, the palette and text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixels/bitmap.h"
#include "pixels/row_span.h"

namespace platform {

using WindowHandle = unsigned long;  // 0: no window
constexpr WindowHandle kNoWindow = 0;

// A window's client area in root (screen) coordinates.
struct ClientArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct TextSize {
    int cx = 0;
    int cy = 0;
};

// What a backend that must be granted the screen first (a screen-cast
// portal) needs when grabbing starts.
struct GrabRequest {
    bool foreground = false;
    std::string restoreToken;  // the desktop's last grant; empty for none
    int intervalSeconds = 0;   // the grab interval, for how long a picture may be missing
};

// What happened in such a backend since the UI thread last looked.
struct GrabEvents {
    std::string failure;  // not empty: tell the user, grabbing stops
    // Not empty: the screen was granted but gives nothing to grab. A failure
    // like a write's: with "Keep grabbing after errors" on, grabbing goes on
    // and a new session is asked for from time to time.
    std::string silent;
    bool tokenChanged = false;
    std::string restoreToken;  // the newest grant, when tokenChanged
    // Not empty: what the desktop granted ("shared HEADLESS-2 · 1024x768 at
    // 1280,0"), for the status line and the log.
    std::string notice;
};

// A window on the screen as the privacy rules see it: names and the outer
// rectangle (frame included) in the coordinates CopyToBitmap takes.
struct WindowRecord {
    std::string windowClass;  // WM_CLASS's class, or a Wayland app id
    std::string instance;     // WM_CLASS's instance
    std::string title;
    ClientArea area;
    bool notification = false;  // _NET_WM_WINDOW_TYPE_NOTIFICATION
    bool foreground = false;    // the window a foreground grab takes
    bool popup = false;         // override-redirect: a menu or tooltip of its client
    unsigned long client = 0;   // windows of one client share it; 0: unknown
    // Where the window was a moment ago (it moved, resized or unmapped
    // since): what it left there shows until the windows beneath redraw.
    std::vector<ClientArea> recentAreas;
    // Gone from the screen before its names were read: it may have been one
    // to hide, so its recent places are covered whatever the rules.
    bool namesUnknown = false;
};

// A monitor as the screen area sees it: its name (RandR 1.5's on X11, the
// output's on Wayland) and its rectangle in the coordinates CopyToBitmap takes.
struct MonitorRecord {
    std::string name;
    ClientArea area;
    bool primary = false;
};

// What ListWindows could tell.
enum class WindowListing {
    Listed,       // every mapped window is in the list
    Unsupported,  // this backend cannot tell where windows are (hiding is off here)
    Failed,       // it can, but the windows could not be listed this time
    Pending,      // a capture's listing is under way off this thread: ask again soon
};

class Screen {
public:
    virtual ~Screen() = default;
    virtual WindowHandle ForegroundWindow() = 0;  // kNoWindow when there is none
    virtual WindowHandle DesktopWindow() = 0;
    // The window's client area; false when the window has no drawing context
    // (gone, unmapped).
    virtual bool GetClientArea(WindowHandle window, ClientArea* area) = 0;
    // A bitmap in the screen's pixel format; null when it cannot be made.
    virtual std::unique_ptr<Bitmap> CreateCompatibleBitmap(int width, int height) = 0;
    // Copies what the screen shows at `area` into the bitmap's (0,0); false
    // when the copy failed. Parts outside the screen come out black.
    virtual bool CopyToBitmap(Bitmap& bitmap, const ClientArea& area) = 0;
    // Fills all 256 entries on a palette display and returns true; false and
    // leaves `palette` alone otherwise.
    virtual bool GetSystemPalette(Palette& palette) = 0;
    // Size of a UTF-8 text in the default font; cy is the line height.
    virtual TextSize GetTextExtent(const std::string& text) = 0;
    // Black text on an opaque white box, top left at (x, y) of the bitmap.
    virtual void TextOut(Bitmap& bitmap, int x, int y, const std::string& text) = 0;
    // Grabbing has stopped: gives back the memory kept from one capture for
    // the next. Bitmaps that still live keep theirs.
    virtual void ReleaseCaptureMemory() {}

    // Gives a new bitmap rows without reading the screen (contents
    // undefined); false when it cannot. A memory bitmap has them already.
    virtual bool BlankBitmap(Bitmap& bitmap) { return bitmap.Rows().data != nullptr; }
    // Every mapped window, bottom of the stack first. A backend that knows
    // where windows are answers Failed when it could not read them this
    // time (an X error, a compositor that did not answer): that cycle then
    // publishes the paused frame, never the uncovered picture.
    virtual WindowListing ListWindows(std::vector<WindowRecord>* windows) {
        (void)windows;
        return WindowListing::Unsupported;
    }
    // From the listing to the copy the screen must not change, so that a
    // hidden window is covered where the copy shows it. A backend that can
    // hold its screen still does so between these two calls (a few
    // milliseconds, never across a wait on another process); ThawScreen
    // follows every FreezeScreen, on every path.
    virtual void FreezeScreen() {}
    virtual void ThawScreen() {}

    // Encoding only what changed. The areas of the screen (root
    // coordinates) drawn on since the last call; false when this backend
    // cannot tell, and at the first call, which starts the watch.
    // ReleaseCaptureMemory ends it.
    virtual bool TakeChangedAreas(std::vector<ClientArea>* areas) {
        (void)areas;
        return false;
    }
    // Copies only `rows` (bitmap rows) of `area`, when the bitmap's memory
    // still holds the last copy of that same area; false when it does not
    // or the copy failed (then copy it whole).
    virtual bool CopyRowsToBitmap(Bitmap& bitmap, const ClientArea& area, const std::vector<RowSpan>& rows) {
        (void)bitmap;
        (void)area;
        (void)rows;
        return false;
    }
    // The display's own screen saver is on (X's MIT-SCREEN-SAVER); asked
    // at the capture, so it needs no watching between cycles.
    virtual bool DisplaySaverOn() { return false; }
    // Whether the display has such a screen saver to ask.
    virtual bool TellsDisplaySaver() { return false; }

    // The monitors the whole-screen source holds; false when this backend
    // cannot tell them.
    virtual bool ListMonitors(std::vector<MonitorRecord>* monitors) {
        (void)monitors;
        return false;
    }
    // Where the whole-screen source lies on the desktop, for a region given
    // in desktop pixels: the root itself on X11, the shared output's place
    // on Wayland. False when unknown (then the source's own coordinates).
    virtual bool DesktopPlace(ClientArea* place) {
        (void)place;
        return false;
    }

    // Grabbing starts and stops. A backend that reads the screen directly
    // needs neither; a screen-cast backend opens and closes its session.
    virtual void BeginGrabbing(const GrabRequest&) {}
    virtual void EndGrabbing() {}
    // Called on the UI thread once per tick; the events are taken, not peeked.
    virtual GrabEvents TakeGrabEvents() { return {}; }
};

}  // namespace platform
