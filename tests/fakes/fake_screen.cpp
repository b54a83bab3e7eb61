#include "tests/fakes/fake_screen.h"

#include "dialog/dialog_model.h"

namespace fakes {

using namespace platform;

FakeScreen::FakeScreen(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}

void FakeScreen::Fill(uint32_t rgb) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i] = rgb & 0xFF;
        pixels[i + 1] = (rgb >> 8) & 0xFF;
        pixels[i + 2] = (rgb >> 16) & 0xFF;
        pixels[i + 3] = 0;
    }
}

bool FakeScreen::GetClientArea(WindowHandle w, ClientArea* area) {
    if (w == kDesktop) {
        *area = ClientArea{0, 0, width, height};
        return true;
    }
    if (w == kWindow && windowHasContext) {
        *area = window;
        return true;
    }
    return false;
}

std::unique_ptr<Bitmap> FakeScreen::CreateCompatibleBitmap(int w, int h) {
    if (failBitmap) return nullptr;
    BitmapDescription d;
    d.bmWidth = w;
    d.bmHeight = h;
    d.bmWidthBytes = EvenRowBytes(w, 32);
    d.bmPlanes = 1;
    d.bmBitsPixel = 32;
    d.redMask = 0xFF0000;
    d.greenMask = 0xFF00;
    d.blueMask = 0xFF;
    return std::make_unique<MemoryBitmap>(d);
}

bool FakeScreen::CopyToBitmap(Bitmap& bitmap, const ClientArea& area) {
    ++captures;
    auto& target = static_cast<MemoryBitmap&>(bitmap);
    BitmapDescription d = target.Describe();
    for (int y = 0; y < d.bmHeight; ++y) {
        for (int x = 0; x < d.bmWidth; ++x) {
            int sx = area.x + x, sy = area.y + y;
            uint8_t* out = &target.bits()[static_cast<size_t>(y) * d.bmWidthBytes + x * 4];
            if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            const uint8_t* in = &pixels[(static_cast<size_t>(sy) * width + sx) * 4];
            for (int i = 0; i < 4; ++i) out[i] = in[i];
        }
    }
    return true;
}

bool FakeScreen::GetSystemPalette(Palette&) { return false; }

TextSize FakeScreen::GetTextExtent(const std::string& text) {
    return TextSize{charWidth * static_cast<int>(Utf8Length(text)), lineHeight};
}

void FakeScreen::TextOut(Bitmap& bitmap, int x0, int y0, const std::string& text) {
    drawn.push_back({x0, y0, text});
    auto& target = static_cast<MemoryBitmap&>(bitmap);
    BitmapDescription d = target.Describe();
    TextSize size = GetTextExtent(text);
    for (int y = y0; y < y0 + size.cy; ++y) {
        for (int x = x0; x < x0 + size.cx; ++x) {
            if (x < 0 || y < 0 || x >= d.bmWidth || y >= d.bmHeight) continue;
            uint8_t* out = &target.bits()[static_cast<size_t>(y) * d.bmWidthBytes + x * 4];
            // The middle row of the box is black, the rest white.
            uint8_t v = (y == y0 + size.cy / 2) ? 0 : 255;
            out[0] = out[1] = out[2] = v;
        }
    }
}

}  // namespace fakes
