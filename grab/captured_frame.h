#pragma once
// The picture of one capture. It belongs to the tick that made it.
#include <memory>
#include <string>

#include "grab/screen_area.h"
#include "grab/change_watch.h"
#include "grab/frame_look.h"
#include "pixels/bitmap.h"

namespace grab {

// A capture whose backend prepares it off the interface thread (the frame
// tied to a compositor's window tree) answers this until it is ready: the
// cycle stays at its capture step and asks again at the next tick.
constexpr int kCapturePending = 2;

struct CapturedFrame {
    std::unique_ptr<platform::Bitmap> bitmap;  // empty until a capture fills it
    platform::BitmapDescription description;
    std::string pausedWords;  // a paused frame's words; empty for the screen
    AreaChoice area;          // what of the screen a whole-screen grab took
    FrameDamage damage;       // when the capture was asked to watch changes
    FrameLook look;           // of the screen's picture, when asked for
};

}  // namespace grab
