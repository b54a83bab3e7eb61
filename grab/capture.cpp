#include "grab/capture.h"

namespace grab {

namespace {

platform::RowSpan CaptionRows(platform::Screen& screen, const CaptureInputs& inputs, int height) {
    if (!inputs.addText && !inputs.addDateStamp) return {};
    int lineHeight = screen.GetTextExtent("some text").cy;
    // A line high above and below too: glyphs may reach past the line.
    return {CaptionTop(inputs.textPosition, height, lineHeight) - lineHeight, 3 * lineHeight};
}

// The copy, of only the rows that may have changed where the screen can.
bool CopyFrame(platform::Screen& screen, const CaptureInputs& inputs, const platform::ClientArea& area,
               const std::vector<platform::ClientArea>& covers, platform::Bitmap& bitmap, FrameDamage* damage,
               platform::Clock& clock) {
    if (!inputs.changes) return screen.CopyToBitmap(bitmap, area);
    ChangeWatch::ScreenFrame next;
    next.area = area;
    next.covers = covers;
    next.caption = CaptionRows(screen, inputs, area.height);
    next.captionPlace = next.caption.count > 0 ? inputs.textPosition : -1;
    next.now = clock.Now();
    next.intervalSeconds = inputs.intervalSeconds;
    ChangeWatch::Plan plan = inputs.changes->PlanScreenFrame(screen, next);
    *damage = plan.damage;
    if (plan.copyRows && screen.CopyRowsToBitmap(bitmap, area, plan.rows)) return true;
    return screen.CopyToBitmap(bitmap, area);
}

void Stamp(platform::Screen& screen, platform::Clock& clock, const CaptureInputs& inputs, platform::Bitmap& bitmap,
           int width, int height) {
    int lineHeight = screen.GetTextExtent("some text").cy;
    int y = CaptionTop(inputs.textPosition, height, lineHeight);
    if (inputs.addText) screen.TextOut(bitmap, 0, y, inputs.captionText);
    if (inputs.addDateStamp) {
        std::string stamp = clock.FormatLocal(clock.Now(), kDateStampFormat);
        int stampWidth = screen.GetTextExtent(stamp).cx;
        screen.TextOut(bitmap, width - stampWidth, y, stamp);
    }
}

// One colour, the words in the middle (above a caption line that is there
// too), then the caption and the stamp as on any frame. Nothing is read
// from the screen.
int PausedFrame(platform::Screen& screen, platform::Clock& clock, const CaptureInputs& inputs, int width,
                int height, const std::string& words, CapturedFrame& frame, platform::Palette& palette) {
    if (width <= 0 || height <= 0) {
        platform::ClientArea whole;
        if (!screen.GetClientArea(screen.DesktopWindow(), &whole)) return 1;
        width = whole.width;
        height = whole.height;
    }
    std::unique_ptr<platform::Bitmap> bitmap = screen.CreateCompatibleBitmap(width, height);
    if (!bitmap || !screen.BlankBitmap(*bitmap)) return 1;
    screen.GetSystemPalette(palette);
    const platform::ClientArea all{0, 0, width, height};
    if (!CoverAreas(*bitmap, palette, all, {all})) return 1;
    platform::TextSize size = screen.GetTextExtent(words);
    int y = height / 2 - size.cy / 2;
    bool captionInMiddle = (inputs.addText || inputs.addDateStamp) && inputs.textPosition != 0 &&
                           inputs.textPosition != 1;
    if (captionInMiddle) y -= 2 * size.cy;
    screen.TextOut(*bitmap, (width - size.cx) / 2, y, words);
    Stamp(screen, clock, inputs, *bitmap, width, height);
    frame.description = bitmap->Describe();
    frame.bitmap = std::move(bitmap);
    return 0;
}

AreaChoice ChooseScreenArea(platform::Screen& screen, const ScreenArea& wanted, const platform::ClientArea& source) {
    AreaSources sources;
    sources.source = source;
    sources.listed = screen.ListMonitors(&sources.monitors);
    sources.placed = screen.DesktopPlace(&sources.place);
    // A desktop that tells the shared output's place granted that one alone.
    sources.granted = sources.placed;
    return ChooseArea(wanted, sources);
}

// The screen held still while it lives or until Thaw, on every way out.
class FrozenScreen {
public:
    FrozenScreen(platform::Screen& screen, bool freeze) : screen_(freeze ? &screen : nullptr) {
        if (screen_) screen_->FreezeScreen();
    }
    ~FrozenScreen() { Thaw(); }
    FrozenScreen(const FrozenScreen&) = delete;
    FrozenScreen& operator=(const FrozenScreen&) = delete;
    void Thaw() {
        if (screen_) screen_->ThawScreen();
        screen_ = nullptr;
    }

private:
    platform::Screen* screen_;
};

}  // namespace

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
    frame.pausedWords.clear();
    frame.area = AreaChoice{};
    frame.damage = FrameDamage{};
    frame.look = FrameLook{};
    auto paused = [&](int width, int height, const std::string& words) {
        if (inputs.changes) frame.damage = inputs.changes->PlanOtherFrame(screen, clock.Now());
        int result = PausedFrame(screen, clock, inputs, width, height, words, frame, palette);
        if (result == 0) frame.pausedWords = words;
        return result;
    };
    if (!inputs.pausedWords.empty()) return paused(inputs.lastWidth, inputs.lastHeight, inputs.pausedWords);
    // From the source's area through the listing to the copy nothing may
    // move: a hidden window is covered exactly where the copy shows it.
    FrozenScreen frozen(screen, inputs.hide.Active());
    platform::WindowHandle source =
        inputs.grabForeground ? screen.ForegroundWindow() : screen.DesktopWindow();
    if (source == platform::kNoWindow) return 1;
    platform::ClientArea area;
    if (!screen.GetClientArea(source, &area)) return 1;
    // A minimised or empty window gives nothing worth writing.
    if (area.width <= 0 || area.height <= 0) return 1;
    // The whole screen asks the backend nothing more, as before there were areas.
    if (!inputs.grabForeground && inputs.area.kind != ScreenArea::Kind::Whole) {
        frame.area = ChooseScreenArea(screen, inputs.area, area);
        // Never the whole screen in place of a monitor that is gone.
        if (!frame.area.pausedWords.empty())
            return paused(inputs.lastWidth, inputs.lastHeight, frame.area.pausedWords);
        area = frame.area.rect;
    }
    std::vector<platform::WindowRecord> windows;
    const platform::WindowListing listing =
        inputs.hide.Active() ? screen.ListWindows(&windows) : platform::WindowListing::Unsupported;
    if (listing == platform::WindowListing::Pending) return kCapturePending;
    // Windows that should be hidden may be anywhere: nothing of the screen goes out.
    if (listing == platform::WindowListing::Failed) {
        frozen.Thaw();
        return paused(area.width, area.height, kUnlistedWords);
    }
    const bool listed = listing == platform::WindowListing::Listed;
    if (listed && inputs.grabForeground && ForegroundHidden(inputs.hide, windows)) {
        frozen.Thaw();
        return paused(area.width, area.height, kHiddenFocusWords);
    }
    std::unique_ptr<platform::Bitmap> bitmap = screen.CreateCompatibleBitmap(area.width, area.height);
    if (!bitmap) return 1;
    platform::BitmapDescription description = bitmap->Describe();
    const std::vector<platform::ClientArea> covers =
        listed ? HiddenAreas(inputs.hide, windows) : std::vector<platform::ClientArea>{};
    if (!CopyFrame(screen, inputs, area, covers, *bitmap, &frame.damage, clock)) return 1;
    frozen.Thaw();
    screen.GetSystemPalette(palette);
    // Before the caption: the stamped text stays readable over a cover.
    if (listed && !CoverAreas(*bitmap, palette, area, covers))
        return paused(area.width, area.height, kUncoverableWords);
    // Before the caption and the stamp, whose clock would make every
    // picture a new one.
    frame.look = LookAt(*bitmap, palette, inputs.look);
    Stamp(screen, clock, inputs, *bitmap, area.width, area.height);
    frame.bitmap = std::move(bitmap);
    frame.description = description;
    return 0;
}

}  // namespace grab
