// The window's pixels in memory shared with the X server (MIT-SHM), sent without
// waiting for the server. SDL's own present waits for an answer after every frame: a
// second wake a display frame for the show's main thread. Here the server's word that
// it has read a frame comes as an event, taken with the window's other events, and the
// next frame is drawn only once it came.
//
// Xlib and its shared-memory extension are reached where SDL's X11 driver loaded them,
// so nothing here is linked to them: where the window is not on X11, or the server
// cannot share memory with us (a display across the network), there is no frame and
// the window is drawn through SDL's surface.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace host {

struct X11Frame;

// The pixels to draw into: 32 bits each, 8-bit red, green and blue at these shifts.
struct FramePixels {
    uint8_t* pixels = nullptr;
    int pitch = 0; // bytes a row
    int width = 0, height = 0;
    int red_shift = 16, green_shift = 8, blue_shift = 0;
};

struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A frame of this size for the window; nullptr where there can be none.
X11Frame* x11_frame_open(SDL_Window* window, int width, int height);
void x11_frame_close(X11Frame* frame);
FramePixels x11_frame_pixels(const X11Frame& frame);
// Whether the server has read the last frame sent, so its pixels may change: looks at
// the events that came meanwhile (the others stay in SDL's queue). A frame whose word
// has not come within a tenth of a second is taken as read: a word lost to an error
// must not stop the picture for good.
bool x11_frame_free(X11Frame& frame);
// Sends the rectangles to the window, not waiting.
void x11_frame_send(X11Frame& frame, const FrameRect* rects, int count);
// Takes the server's word on a frame from SDL's queue; false for any other event.
bool x11_frame_take_event(X11Frame& frame, const SDL_Event& e);

} // namespace host
