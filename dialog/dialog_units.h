#pragma once
// Dialog units to pixels, and the pixel scale that follows the display's
// resolution. No toolkit here: the view measures its font and passes the
// numbers in.
#include <string>

namespace platform {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One horizontal unit is a quarter of the font's average character width,
// one vertical unit an eighth of its height.
class DialogUnits {
public:
    DialogUnits(double averageCharWidth, double fontHeight)
        : unitX_(averageCharWidth / 4.0), unitY_(fontHeight / 8.0) {}

    int X(int units) const;
    int Y(int units) const;
    // Edges are converted, not sizes, so neighbours that touch in dialog
    // units still touch in pixels.
    PixelRect Rect(int x, int y, int width, int height) const;

    double unitX() const { return unitX_; }
    double unitY() const { return unitY_; }

private:
    double unitX_;
    double unitY_;
};

// The "Xft.dpi" value of an X resource database text; 0 when absent or
// not a positive number.
double ParseXftDpi(const std::string& resources);
// Dots per inch of a screen dimension; 0 when the size is unknown.
double DpiFromScreenSize(int pixels, int millimetres);
// 96 dpi is scale 1. A resolution that is unknown or absurd counts as 96.
double ScaleForDpi(double dpi);

}  // namespace platform
