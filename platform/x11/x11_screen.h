#pragma once
// The screen services on an X display: EWMH foreground window, root as the
// desktop, frames read into client images (shared memory where the server
// offers it), a UTF-8 font set for the stamped text.
// Xlib types stay in the implementation.
#include <memory>
#include <string>

#include "platform/screen.h"

namespace platform {

namespace x11 {
class MonitorWatch;
class ScreenDamage;
class WindowWatch;
}

class X11Screen : public Screen {
public:
    // Opens its own connection to `displayName` (null: $DISPLAY); throws
    // std::runtime_error when the display cannot be opened.
    explicit X11Screen(const char* displayName = nullptr);
    ~X11Screen() override;
    // Null when the display cannot be opened.
    static std::unique_ptr<X11Screen> Open(const char* displayName = nullptr);

    WindowHandle ForegroundWindow() override;
    WindowHandle DesktopWindow() override;
    bool GetClientArea(WindowHandle window, ClientArea* area) override;
    std::unique_ptr<Bitmap> CreateCompatibleBitmap(int width, int height) override;
    bool CopyToBitmap(Bitmap& bitmap, const ClientArea& area) override;
    bool GetSystemPalette(Palette& palette) override;
    TextSize GetTextExtent(const std::string& text) override;
    void TextOut(Bitmap& bitmap, int x, int y, const std::string& text) override;
    // Windows are followed from the start of grabbing, so that the places
    // they leave before the first picture are known.
    void BeginGrabbing(const GrabRequest& request) override;
    void EndGrabbing() override;
    GrabEvents TakeGrabEvents() override;
    void ReleaseCaptureMemory() override;
    bool BlankBitmap(Bitmap& bitmap) override;
    WindowListing ListWindows(std::vector<WindowRecord>* windows) override;
    // Holds the server (XGrabServer): no other client draws, moves or maps
    // a window until ThawScreen. Nested calls hold it once.
    void FreezeScreen() override;
    void ThawScreen() override;
    bool DisplaySaverOn() override;
    bool TellsDisplaySaver() override;
    bool ListMonitors(std::vector<MonitorRecord>* monitors) override;
    bool TakeChangedAreas(std::vector<ClientArea>* areas) override;
    bool CopyRowsToBitmap(Bitmap& bitmap, const ClientArea& area, const std::vector<RowSpan>& rows) override;

    // Pixel reads go through MIT-SHM when the server offers it; switching
    // it off forces the plain XGetImage path.
    void UseSharedMemory(bool use);
    bool UsesSharedMemory() const;
    // The id of the segment kept for the next capture; -1 when none is kept.
    int KeptSegmentId() const;

    // The stamped text alone, black on its opaque white box as TextOut draws
    // it, in a 32-bit bitmap (0x00RRGGBB) of the text's extent: for frames
    // that do not come from this display. Null for an empty text.
    std::unique_ptr<MemoryBitmap> RenderText(const std::string& text);

    // Inside a Wayland session the root may be XWayland's own, all black:
    // such a copy fails and tells the user to install a portal. On by
    // default in a Wayland session and on an XWayland server.
    void RefuseBlackRoot(bool refuse) { refuseBlackRoot_ = refuse; }
    bool RefusesBlackRoot() const { return refuseBlackRoot_; }

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<x11::MonitorWatch> monitors_;  // made at the first listing
    bool refuseBlackRoot_ = false;
    int freezes_ = 0;
    // What the listings of the cycles keep of the windows.
    std::unique_ptr<x11::WindowWatch> watch_;
    double watchBegunAt_ = 0;  // steady seconds when grabbing began it, 0 otherwise
    std::string failure_;
    // Declared after the connection: gone before it closes.
    std::unique_ptr<x11::ScreenDamage> damage_;
    bool damageWatched_ = false;
};

}  // namespace platform
