#pragma once
// A screen held in memory at 32 bits per pixel (blue, green, red, unused),
// with one optional foreground window. Text is drawn as a white box of the
// measured size with a black bar, so placement can be checked exactly.
#include <string>
#include <vector>

#include "pixels/bitmap.h"
#include "platform/screen.h"

namespace fakes {

class FakeScreen : public platform::Screen {
public:
    FakeScreen(int width, int height);

    platform::WindowHandle ForegroundWindow() override { return foreground; }
    platform::WindowHandle DesktopWindow() override { return kDesktop; }
    bool GetClientArea(platform::WindowHandle window, platform::ClientArea* area) override;
    std::unique_ptr<platform::Bitmap> CreateCompatibleBitmap(int width, int height) override;
    bool CopyToBitmap(platform::Bitmap& bitmap, const platform::ClientArea& area) override;
    bool GetSystemPalette(platform::Palette& palette) override;
    platform::TextSize GetTextExtent(const std::string& text) override;
    void TextOut(platform::Bitmap& bitmap, int x, int y, const std::string& text) override;
    void ReleaseCaptureMemory() override { ++releases; }

    void BeginGrabbing(const platform::GrabRequest& request) override { begun.push_back(request); }
    void EndGrabbing() override { ++ended; }
    platform::GrabEvents TakeGrabEvents() override {
        platform::GrabEvents e = events;
        events = platform::GrabEvents{};
        return e;
    }

    platform::WindowListing ListWindows(std::vector<platform::WindowRecord>* list) override {
        ++listings;
        if (!listsWindows) return platform::WindowListing::Unsupported;
        if (listingFails) return platform::WindowListing::Failed;
        if (pendingListings > 0) {
            --pendingListings;
            return platform::WindowListing::Pending;
        }
        *list = windows;
        return platform::WindowListing::Listed;
    }
    // Counted so that a test sees every freeze thawed.
    void FreezeScreen() override { ++freezes; }
    void ThawScreen() override { ++thaws; }
    bool DisplaySaverOn() override { return saverOn; }
    bool TellsDisplaySaver() override { return tellsSaver; }
    bool ListMonitors(std::vector<platform::MonitorRecord>* list) override {
        if (listsMonitors) *list = monitors;
        return listsMonitors;
    }
    bool DesktopPlace(platform::ClientArea* where) override {
        if (placed) *where = place;
        return placed;
    }

    void Fill(uint32_t bgrx);  // 0x00RRGGBB

    static constexpr platform::WindowHandle kDesktop = 1;
    static constexpr platform::WindowHandle kWindow = 2;

    platform::WindowHandle foreground = kWindow;
    platform::ClientArea window{10, 20, 64, 48};  // the foreground window's client area
    bool windowHasContext = true;
    bool failBitmap = false;
    int charWidth = 6;
    int lineHeight = 13;
    struct Drawn {
        int x, y;
        std::string text;
    };
    std::vector<Drawn> drawn;
    int captures = 0;
    std::vector<platform::GrabRequest> begun;
    int ended = 0;
    platform::GrabEvents events;  // handed out at the next look
    int releases = 0;  // ReleaseCaptureMemory calls
    bool listsWindows = false;  // a backend that knows where windows are
    std::vector<platform::WindowRecord> windows;
    bool listingFails = false;  // it knows, but cannot list them this time
    int pendingListings = 0;    // this many listings answer Pending first
    int listings = 0;
    int freezes = 0;
    int thaws = 0;
    bool saverOn = false;
    bool tellsSaver = false;
    bool listsMonitors = false;  // a backend that knows its monitors
    std::vector<platform::MonitorRecord> monitors;
    bool placed = false;  // the source is one output at `place` on the desktop
    platform::ClientArea place;

    int width;
    int height;
    std::vector<uint8_t> pixels;  // width * 4 bytes a row
};

}  // namespace fakes
