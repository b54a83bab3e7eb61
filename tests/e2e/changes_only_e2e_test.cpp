// The program with "Encode changes only" on, iconified, grabbing the
// whole screen: every row of its files outside the caption's line is
// byte for byte the row cjpeg -quality 60 -restart 1 makes of a capture of
// the screen, before and after the screen changes in one place.
// gtest first: Xlib's None macro would break its headers.
#include "panel_fixture.h"
#include "tests/unit/reference_jpeg.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "grab/capture.h"
#include "imagefile/row_coded_jpeg.h"
#include "platform/x11/x11_screen.h"
#include "process/clock.h"

namespace e2e {
namespace {

class ChangesOnly : public PanelTest {
protected:
    // The screen as it is now, as cjpeg codes it, split into rows.
    imagefile::RowCodedJpeg Reference() {
        std::unique_ptr<platform::X11Screen> screen = platform::X11Screen::Open(x_->display().c_str());
        EXPECT_TRUE(screen);
        platform::SystemClock clock;
        grab::CaptureInputs inputs;
        inputs.grabForeground = false;
        grab::CapturedFrame frame;
        platform::Palette palette{};
        EXPECT_EQ(grab::CaptureFrame(*screen, clock, inputs, frame, palette), 0);
        const platform::BitmapDescription d = frame.description;
        platform::PixelRows rows = frame.bitmap->Rows();
        std::vector<uint8_t> rgb;
        for (int y = 0; y < d.bmHeight; ++y)
            for (int x = 0; x < d.bmWidth; ++x) {
                const uint8_t* p = rows.Row(y) + size_t(x) * 4;
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        imagefile::RowCodedJpeg split;
        EXPECT_TRUE(imagefile::SplitRowCodedJpeg(jpegtest::ReferenceJpeg(rgb, d.bmWidth, d.bmHeight, 60), &split));
        return split;
    }
    ino_t Inode() {
        struct stat st {};
        return stat(image.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The next file the program puts in place, split into rows.
    imagefile::RowCodedJpeg NextImage() {
        const ino_t last = Inode();
        EXPECT_TRUE(WaitUntil([&] { return Inode() != 0 && Inode() != last; }, kPatience));
        imagefile::RowCodedJpeg split;
        EXPECT_TRUE(imagefile::SplitRowCodedJpeg(ReadFile(image), &split)) << "a file with a marker per row";
        return split;
    }
    // Rows that differ from the reference's; the caption's line is in the middle.
    std::vector<size_t> Differing(const imagefile::RowCodedJpeg& file, const imagefile::RowCodedJpeg& reference) {
        std::vector<size_t> rows;
        EXPECT_EQ(file.rows.size(), reference.rows.size());
        for (size_t i = 0; i < file.rows.size() && i < reference.rows.size(); ++i)
            if (file.rows[i] != reference.rows[i]) rows.push_back(i);
        return rows;
    }
    void Paint(int x, int y, int w, int h, unsigned long seed) {
        Display* display = XOpenDisplay(x_->display().c_str());
        ASSERT_TRUE(display);
        Window root = DefaultRootWindow(display);
        GC gc = XCreateGC(display, root, 0, nullptr);
        for (int row = y; row < y + h; row += 3)
            for (int column = x; column < x + w; column += 7) {
                XSetForeground(display, gc, (seed * 2654435761u + unsigned(row * 31 + column)) & 0xFFFFFF);
                XFillRectangle(display, root, gc, column, row, 5, 2);
            }
        XFreeGC(display, gc);
        XCloseDisplay(display);
    }
    std::string image;
};

TEST_F(ChangesOnly, FilesEqualTheReferenceRowsOutsideTheCaption) {
    image = webDir() + "/Quorvane.jpg";
    Paint(0, 0, 1280, 1024, 1);
    WriteSettings(2, "Test page", {}, "\"Encode changes only\"=hex:01,00,00,00\n");
    StartProgram({"--start", "--minimized"});
    NextImage();
    const imagefile::RowCodedJpeg before = Reference();
    std::vector<size_t> differing = Differing(NextImage(), before);
    // The caption and stamp: one line high, around the middle row.
    EXPECT_GE(differing.size(), 1u);
    EXPECT_LE(differing.size(), 2u);
    for (size_t row : differing) EXPECT_NEAR(double(row), 32, 1.5);

    Paint(100, 700, 300, 40, 2);
    const imagefile::RowCodedJpeg after = Reference();
    EXPECT_NE(after.rows[44], before.rows[44]);
    // The first image after the change may have been taken before it.
    NextImage();
    differing = Differing(NextImage(), after);
    EXPECT_LE(differing.size(), 2u);
    for (size_t row : differing) EXPECT_NEAR(double(row), 32, 1.5);
    EXPECT_EQ(programLog().find("cannot"), std::string::npos) << programLog();
}

}  // namespace
}  // namespace e2e
