#pragma once
// A scale at which the dialogs fit the screen: on a small screen at a high
// resolution the scale the resolution asks for would leave a dialog's
// buttons below the screen's edge.
namespace platform::fltk {

// `wanted`, or when any of the program's dialogs would then be larger than
// the work area (with room for a window frame), the largest scale below it
// in eighth steps at which they all fit; never below a half.
double FittingScale(double wanted);

// The same with the work area and each dialog's size at a scale given.
struct PixelSize {
    int width, height;
};
double FittingScale(double wanted, int workWidth, int workHeight, PixelSize (*largestDialogAt)(double scale));

}  // namespace platform::fltk
