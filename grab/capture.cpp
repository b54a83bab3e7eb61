#include "grab/capture.h"

namespace grab {

int CaptionTop(int position, int height, int lineHeight) {
    switch (position) {
        case 0:
            return 0;
        case 1:
            return height - lineHeight;
        default:
            return height / 2 - lineHeight / 2;
    }
}

int CaptureFrame(platform::Screen& screen, platform::Clock& clock, const CaptureInputs& inputs,
                 CapturedFrame& frame, platform::Palette& palette) {
    platform::WindowHandle source =
        inputs.grabForeground ? screen.ForegroundWindow() : screen.DesktopWindow();
    if (source == platform::kNoWindow) return 1;
    platform::ClientArea area;
    if (!screen.GetClientArea(source, &area)) return 1;
    // A minimised or empty window gives nothing worth writing.
    if (area.width <= 0 || area.height <= 0) return 1;
    std::unique_ptr<platform::Bitmap> bitmap = screen.CreateCompatibleBitmap(area.width, area.height);
    if (!bitmap) return 1;
    platform::BitmapDescription description = bitmap->Describe();
    if (!screen.CopyToBitmap(*bitmap, area)) return 1;
    screen.GetSystemPalette(palette);

    int lineHeight = screen.GetTextExtent("some text").cy;
    int y = CaptionTop(inputs.textPosition, area.height, lineHeight);
    if (inputs.addText) screen.TextOut(*bitmap, 0, y, inputs.captionText);
    if (inputs.addDateStamp) {
        std::string stamp = clock.FormatLocal(clock.Now(), kDateStampFormat);
        int width = screen.GetTextExtent(stamp).cx;
        screen.TextOut(*bitmap, area.width - width, y, stamp);
    }
    frame.bitmap = std::move(bitmap);
    frame.description = description;
    return 0;
}

}  // namespace grab
