#pragma once
// The screen services on an X display: EWMH foreground window, root as the
// desktop, frames read into client images (shared memory where the server
// offers it), a UTF-8 font set for the stamped text.
// Xlib types stay in the implementation.
#include <memory>
#include <string>

#include "platform/screen.h"

namespace platform {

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
    void ReleaseCaptureMemory() override;

    // Pixel reads go through MIT-SHM when the server offers it; switching
    // it off forces the plain XGetImage path.
    void UseSharedMemory(bool use);
    bool UsesSharedMemory() const;
    // The id of the segment kept for the next capture; -1 when none is kept.
    int KeptSegmentId() const;

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace platform
