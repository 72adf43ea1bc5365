/*
 * Shows frames in an X11 window through memory shared with the X server, so that pixels need not
 * be sent over the connection. x11_frame_open creates and attaches that memory, and
 * x11_frame_pixels tells where and in which layout to draw. x11_frame_send marks the frame busy,
 * because the server may still be reading the memory. The server's completion event clears the
 * mark, through x11_frame_take_event or x11_frame_free, so x11_frame_free has to be asked before
 * drawing again.
 */
#include "host/sdl_x11_frame.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <memory>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Xlib's and the extension's functions as SDL's driver loaded them.
struct Xlib {
    Status (*get_window_attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    int (*free_gc)(Display*, GC) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    Bool (*shm_query_extension)(Display*) = nullptr;
    int (*shm_get_event_base)(Display*) = nullptr;
    XImage* (*shm_create_image)(Display*, Visual*, unsigned int, int, char*, XShmSegmentInfo*,
                                unsigned int, unsigned int) = nullptr;
    Bool (*shm_attach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shm_detach)(Display*, XShmSegmentInfo*) = nullptr;
    Bool (*shm_put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int,
                          unsigned int, Bool) = nullptr;
};

template <class F> bool find(void* library, const char* name, F& f) {
    f = library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
    return f != nullptr;
}

// False where either library is not in the process.
bool load(Xlib& x) {
    // Looked up once, on the first call: RTLD_NOLOAD finds only what is loaded by then, and a null
    // stays null. The handles are never closed, so the function pointers stay valid.
    static void* const xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    static void* const xext = ::dlopen("libXext.so.6", RTLD_NOW | RTLD_NOLOAD);
    return find(xlib, "XGetWindowAttributes", x.get_window_attributes) &&
           find(xlib, "XCreateGC", x.create_gc) && find(xlib, "XFreeGC", x.free_gc) &&
           find(xlib, "XFlush", x.flush) && find(xlib, "XSync", x.sync) &&
           find(xlib, "XSetErrorHandler", x.set_error_handler) &&
           find(xext, "XShmQueryExtension", x.shm_query_extension) &&
           find(xext, "XShmGetEventBase", x.shm_get_event_base) &&
           find(xext, "XShmCreateImage", x.shm_create_image) &&
           find(xext, "XShmAttach", x.shm_attach) && find(xext, "XShmDetach", x.shm_detach) &&
           find(xext, "XShmPutImage", x.shm_put_image);
}

// Set by the handler that stands while the server attaches the memory: a server that
// cannot reach it answers with an error, which Xlib's own handler would end us for.
bool attach_failed = false;
int on_attach_error(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

// The shift of an 8-bit colour mask; -1 for any other mask.
int shift_of(unsigned long mask) {
    // 0xFF0000 gives 16; a 5-bit mask such as 0xF800 matches none and gives -1.
    for (int s = 0; s < 32; s += 8)
        if (mask == 0xFFul << s) return s;
    return -1;
}

// After this long without the server's word, a sent frame counts as done, so that a lost event
// cannot hold up drawing for ever.
constexpr uint64_t kLostWordMs = 100;

} // namespace

// The display and the window belong to SDL; the GC, the image and the mapping belong to the frame.
// The defaults mean "not acquired yet", which lets x11_frame_close take a half-built frame.
struct X11Frame {
    Xlib x;
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    int completion_type = -1;
    bool events_on = false; // SDL hands out the X server's events
    bool busy = false;
    uint64_t sent_ms = 0;
    FramePixels pixels;
};

// Until the image exists there is nothing to release and a plain return is enough; after that,
// each failure goes through x11_frame_close.
X11Frame* x11_frame_open(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (width <= 0 || height <= 0 || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    auto f = std::make_unique<X11Frame>();
    if (!load(f->x)) return nullptr;
    f->display = info.info.x11.display;
    f->window = info.info.x11.window;
    f->segment.shmid = -1;
    const Xlib& x = f->x;
    XWindowAttributes attributes{};
    if (!x.shm_query_extension(f->display) ||
        !x.get_window_attributes(f->display, f->window, &attributes) || !attributes.visual)
        return nullptr;
    const Visual& visual = *attributes.visual;
    f->pixels.red_shift = shift_of(visual.red_mask);
    f->pixels.green_shift = shift_of(visual.green_mask);
    f->pixels.blue_shift = shift_of(visual.blue_mask);
    if (f->pixels.red_shift < 0 || f->pixels.green_shift < 0 || f->pixels.blue_shift < 0)
        return nullptr;
    // No data yet: the size of the memory depends on the bytes_per_line that Xlib works out here.
    // The image keeps a pointer to the segment record, so that record must not move while the
    // image lives.
    f->image = x.shm_create_image(f->display, attributes.visual, unsigned(attributes.depth),
                                  ZPixmap, nullptr, &f->segment, unsigned(width), unsigned(height));
    if (!f->image || f->image->bits_per_pixel != 32) {
        x11_frame_close(f.release());
        return nullptr;
    }
    // For 720 x 540 at 4 bytes a pixel without padding: 2880 * 540 = 1555200 bytes.
    f->segment.shmid = ::shmget(
        IPC_PRIVATE, std::size_t(f->image->bytes_per_line) * unsigned(height), IPC_CREAT | 0600);
    if (f->segment.shmid < 0) {
        x11_frame_close(f.release());
        return nullptr;
    }
    void* memory = ::shmat(f->segment.shmid, nullptr, 0);
    // shmat fails with -1, not null. shmaddr is still null here, so x11_frame_close unmaps
    // nothing.
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(f->segment.shmid, IPC_RMID, nullptr);
        x11_frame_close(f.release());
        return nullptr;
    }
    f->segment.shmaddr = f->image->data = static_cast<char*>(memory);
    f->segment.readOnly = False;
    attach_failed = false;
    // The attach call only queues a request, and a refusal comes back later as an error. The sync
    // brings it in while this handler still stands; restoring the old one sooner would let the
    // refusal end the process.
    XErrorHandler before = x.set_error_handler(on_attach_error);
    const bool attached = x.shm_attach(f->display, &f->segment);
    x.sync(f->display, False);
    x.set_error_handler(before);
    // Gone once both sides let go of it, however the program ends.
    ::shmctl(f->segment.shmid, IPC_RMID, nullptr);
    f->attached = attached && !attach_failed;
    f->gc = f->attached ? x.create_gc(f->display, f->window, 0, nullptr) : nullptr;
    // Covers a refused attach too, since no GC is made then.
    if (!f->gc) {
        x11_frame_close(f.release());
        return nullptr;
    }
    // The server assigns extension event numbers at run time, so this one is computed for the
    // display.
    f->completion_type = x.shm_get_event_base(f->display) + ShmCompletion;
    // The server's words on frames come among the window's events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    f->events_on = true;
    f->pixels.pixels = reinterpret_cast<uint8_t*>(f->image->data);
    f->pixels.pitch = f->image->bytes_per_line;
    f->pixels.width = width;
    f->pixels.height = height;
    return f.release();
}

void x11_frame_close(X11Frame* f) {
    if (!f) return;
    const Xlib& x = f->x;
    if (f->gc) x.free_gc(f->display, f->gc);
    if (f->attached) {
        x.shm_detach(f->display, &f->segment);
        // The server lets go of the memory before it is unmapped here.
        x.sync(f->display, False);
    }
    if (f->segment.shmaddr) ::shmdt(f->segment.shmaddr);
    if (f->image) {
        f->image->data = nullptr; // the shared memory, not Xlib's to free
        XDestroyImage(f->image);
    }
    if (f->events_on) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    delete f;
}

// The copy points into the shared memory, so it is valid only until x11_frame_close.
FramePixels x11_frame_pixels(const X11Frame& f) {
    return f.pixels;
}

bool x11_frame_take_event(X11Frame& f, const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11 ||
        e.syswm.msg->msg.x11.event.type != f.completion_type)
        return false;
    f.busy = false;
    return true;
}

bool x11_frame_free(X11Frame& f) {
    if (!f.busy) return true;
    SDL_PumpEvents();
    SDL_Event e;
    // Takes only the X server's events; keys and window events stay queued for the window's own
    // loop.
    while (f.busy && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT) > 0)
        x11_frame_take_event(f, e);
    // Sent at 5000 ms, a frame without an answer is still busy at 5100 and free at 5101.
    if (f.busy && SDL_GetTicks64() - f.sent_ms > kLostWordMs) f.busy = false;
    return !f.busy;
}

void x11_frame_send(X11Frame& f, const FrameRect* rects, int count) {
    // With nothing sent no completion would come, so the frame must not become busy.
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
        const FrameRect& r = rects[i];
        // The last one asks for the server's word: it reads them in order.
        f.x.shm_put_image(f.display, f.window, f.gc, f.image, r.x, r.y, r.x, r.y, unsigned(r.w),
                          unsigned(r.h), i == count - 1 ? True : False);
    }
    // Xlib buffers requests; unflushed, the frame could stay on our side and its completion would
    // not come.
    f.x.flush(f.display);
    f.busy = true;
    f.sent_ms = SDL_GetTicks64();
}

#else

// Without SDL's X11 driver no frame is ever opened; x11_frame_free answers true, so nothing waits
// for one.
struct X11Frame {};
X11Frame* x11_frame_open(SDL_Window*, int, int) {
    return nullptr;
}
void x11_frame_close(X11Frame*) {}
FramePixels x11_frame_pixels(const X11Frame&) {
    return {};
}
bool x11_frame_free(X11Frame&) {
    return true;
}
void x11_frame_send(X11Frame&, const FrameRect*, int) {}
bool x11_frame_take_event(X11Frame&, const SDL_Event&) {
    return false;
}

#endif

} // namespace host
