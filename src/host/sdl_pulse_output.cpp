// A playback stream on libpulse's threaded main loop, whose write requests run the
// fill.
#include "host/sdl_pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/audio_feed.h"
#include "pc/clock.h"

namespace host {

struct PulseOutput {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::size_t frames = 0;
    int buffers = 4;
    PulseFill fill = nullptr;
    void* user = nullptr;
    // Set under the loop's lock: a request that was on its way when the stream was
    // corked gets nothing.
    bool corked = true;
    bool started = false;   // a buffer has been written
    bool timed_out = false; // the opening waited too long
    uint64_t written = 0;   // frames written since the start
    uint64_t heard = 0;     // the frame last found heard
    // One buffer, allocated at the opening: nothing is allocated while it plays.
    std::unique_ptr<int16_t[]> buffer;
};

namespace {

// How long the opening waits for the server and its stream: a server without a
// working session (PipeWire's pulse server without its session manager) takes the
// stream and never starts it.
constexpr pa_usec_t kOpenWaitUs = 2 * PA_USEC_PER_SEC;

void wake(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
void on_context_state(pa_context*, void* loop) {
    wake(loop);
}
void on_stream_state(pa_stream*, void* loop) {
    wake(loop);
}

// The server asks for data: whole buffers only, one at the start and then at most two
// a request, so that the stream fills up over its first buffers instead of at once:
// the machine then runs ahead of the sound by its usual lead from the first callback
// on, as the foreground's clock expects.
void on_write(pa_stream* s, std::size_t, void* data) {
    PulseOutput& o = *static_cast<PulseOutput*>(data);
    const std::size_t bytes = o.frames * sizeof(int16_t);
    for (int n = o.started ? 2 : 1; n > 0 && !o.corked && pa_stream_writable_size(s) >= bytes;
         --n) {
        o.fill(o.user, o.buffer.get(), o.frames);
        if (pa_stream_write(s, o.buffer.get(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        o.started = true;
        o.written += o.frames;
    }
}

void write_now(pa_mainloop_api*, void* data) {
    PulseOutput& o = *static_cast<PulseOutput*>(data);
    on_write(o.stream, 0, &o);
}

void on_open_timeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    PulseOutput& o = *static_cast<PulseOutput*>(data);
    o.timed_out = true;
    wake(o.loop);
}

void say(char* reason, std::size_t size, const char* what, pa_context* c) {
    std::snprintf(reason, size, "PulseAudio: %s: %s", what,
                  pa_strerror(c ? pa_context_errno(c) : PA_ERR_UNKNOWN));
}

} // namespace

PulseOutput* pulse_output_open(const char* program, std::size_t frames, int buffers, PulseFill fill,
                               void* user, char* reason, std::size_t reason_size,
                               bool& server_answered) {
    server_answered = false;
    auto o = std::make_unique<PulseOutput>();
    o->frames = frames;
    o->buffers = std::max(buffers, 4);
    o->fill = fill;
    o->user = user;
    o->buffer = std::make_unique<int16_t[]>(frames);
    o->loop = pa_threaded_mainloop_new();
    if (!o->loop) {
        say(reason, reason_size, "no main loop", nullptr);
        return nullptr;
    }
    pa_threaded_mainloop_lock(o->loop);
    pa_threaded_mainloop_start(o->loop);
    o->context = pa_context_new(pa_threaded_mainloop_get_api(o->loop), program);
    bool ok = o->context != nullptr;
    pa_time_event* deadline = nullptr;
    if (ok) {
        pa_context_set_state_callback(o->context, on_context_state, o->loop);
        deadline = pa_context_rttime_new(o->context, pa_rtclock_now() + kOpenWaitUs,
                                         on_open_timeout, o.get());
        ok = pa_context_connect(o->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    while (ok && pa_context_get_state(o->context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(o->context)) || o->timed_out)
            ok = false;
        else
            pa_threaded_mainloop_wait(o->loop);
    }
    if (!ok) {
        say(reason, reason_size, "no server", o->context);
    } else {
        server_answered = true;
        const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(pc::kSoundFrameHz), 1};
        o->stream = pa_stream_new(o->context, "sound", &spec, nullptr);
        ok = o->stream != nullptr;
    }
    if (ok) {
        const auto bytes = uint32_t(frames * sizeof(int16_t));
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        // Four buffers or more in all, asked for one at a time: the server keeps in
        // the sink what is left after twice the request, halved (a buffer of four, two
        // of six), so the sink wakes about once a buffer or half as often; with less
        // than four it ran at its least latency, half a millisecond. The start comes
        // once one buffer is there.
        attr.tlength = uint32_t(o->buffers) * bytes;
        attr.minreq = bytes;
        attr.prebuf = bytes;
        pa_stream_set_state_callback(o->stream, on_stream_state, o->loop);
        pa_stream_set_write_callback(o->stream, on_write, o.get());
        const auto flags =
            pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                              PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_playback(o->stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
        while (ok && pa_stream_get_state(o->stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(o->stream)) || o->timed_out)
                ok = false;
            else
                pa_threaded_mainloop_wait(o->loop);
        }
        if (!ok && o->timed_out)
            std::snprintf(reason, reason_size, "PulseAudio: the server did not start the stream");
        else if (!ok)
            say(reason, reason_size, "no stream", o->context);
    }
    if (deadline) pa_threaded_mainloop_get_api(o->loop)->time_free(deadline);
    pa_threaded_mainloop_unlock(o->loop);
    if (!ok) {
        pulse_output_close(o.release());
        return nullptr;
    }
    return o.release();
}

void pulse_output_pause(PulseOutput* o, bool paused) {
    pa_threaded_mainloop_lock(o->loop);
    o->corked = paused;
    if (pa_operation* op = pa_stream_cork(o->stream, paused ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
    // Data that the server asked for while corked is written now, on the loop's thread
    // as every fill.
    if (!paused) pa_mainloop_api_once(pa_threaded_mainloop_get_api(o->loop), write_now, o);
    pa_threaded_mainloop_unlock(o->loop);
}

ServerLatency pulse_output_latency(PulseOutput* o) {
    ServerLatency l;
    pa_threaded_mainloop_lock(o->loop);
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(o->stream, &usec, &negative) == 0 && !negative)
        l.total_ms = double(usec) / 1000.0;
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(o->stream);
    if (attr) l.buffer_ms = double(attr->tlength / sizeof(int16_t)) * 1000.0 / pc::kSoundFrameHz;
    pa_threaded_mainloop_unlock(o->loop);
    return l;
}

uint64_t pulse_output_heard_frame(PulseOutput* o, const std::atomic<uint64_t>& handed) {
    pa_threaded_mainloop_lock(o->loop);
    // The latency counts from the last frame written to the one played now, the
    // sink's share included; interpolated, so asking costs no round trip.
    pa_usec_t usec = 0;
    int negative = 0;
    int64_t queued = -1;
    if (o->started && pa_stream_get_latency(o->stream, &usec, &negative) == 0)
        queued = negative ? 0 : int64_t(usec * pa_usec_t(pc::kSoundFrameHz) / PA_USEC_PER_SEC);
    o->heard =
        heard_behind_device(handed.load(std::memory_order_relaxed), o->written, queued, o->heard);
    const uint64_t heard = o->heard;
    pa_threaded_mainloop_unlock(o->loop);
    return heard;
}

void pulse_output_close(PulseOutput* o) {
    if (!o) return;
    if (o->loop) {
        pa_threaded_mainloop_lock(o->loop);
        if (o->stream) {
            pa_stream_set_write_callback(o->stream, nullptr, nullptr);
            pa_stream_disconnect(o->stream);
            pa_stream_unref(o->stream);
        }
        if (o->context) {
            pa_context_disconnect(o->context);
            pa_context_unref(o->context);
        }
        pa_threaded_mainloop_unlock(o->loop);
        pa_threaded_mainloop_stop(o->loop);
        pa_threaded_mainloop_free(o->loop);
    }
    delete o;
}

} // namespace host
