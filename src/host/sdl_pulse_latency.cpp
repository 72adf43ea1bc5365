// A short connection to the sound server that reads back our stream's latency.
#include "host/sdl_pulse_latency.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/wall_time.h"

namespace host {

namespace {

// One limit for connecting and asking together, not for each.
constexpr int64_t kWaitNs = 500 * pc::kNsPerMs;

struct Query {
    ServerLatency found;
    bool done = false;
};

// Ours: the server notes each client's process id in its properties.
bool ours(const pa_proplist* p) {
    const char* pid = pa_proplist_gets(p, PA_PROP_APPLICATION_PROCESS_ID);
    return pid && std::strtol(pid, nullptr, 10) == long(::getpid());
}

// Called once for each playback stream, then a last time with eol set, at the end of the list or
// on an error; info is not to be read then.
void take_input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    Query& q = *static_cast<Query*>(data);
    if (eol) {
        q.done = true;
        return;
    }
    // total_ms is negative until a stream of ours is found, so the first one is kept and later
    // ones are passed over.
    if (!info || q.found.total_ms >= 0 || !ours(info->proplist)) return;
    q.found.buffer_ms = double(info->buffer_usec) / 1000.0;
    q.found.total_ms = double(info->buffer_usec + info->sink_usec) / 1000.0;
}

// Runs the loop until `done` or the deadline; false at the deadline or a failure.
template <typename Done> bool run_until(pa_mainloop* loop, int64_t deadline, Done done) {
    while (!done()) {
        if (wall_ns() >= deadline) return false;
        // Does not block, so that the deadline is looked at again after each pass, with a sleep of
        // a millisecond in between.
        if (pa_mainloop_iterate(loop, 0, nullptr) < 0) return false;
        if (!done()) sleep_until_ns(wall_ns() + pc::kNsPerMs);
    }
    return true;
}

} // namespace

ServerLatency pulse_stream_latency() {
    Query q;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return q.found;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "latency figures");
    const int64_t deadline = wall_ns() + kWaitNs;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        run_until(loop, deadline,
                  [&] {
                      const pa_context_state_t s = pa_context_get_state(context);
                      // A failed connection ends the wait too, which is why the state is tested
                      // for READY once more below.
                      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                  }) &&
        pa_context_get_state(context) == PA_CONTEXT_READY) {
        if (pa_operation* op = pa_context_get_sink_input_info_list(context, take_input, &q)) {
            // The result can be ignored: without an answer in time, q.found still holds its -1
            // values.
            run_until(loop, deadline, [&] { return q.done; });
            pa_operation_unref(op);
        }
    }
    // The context goes before the loop whose API it runs on.
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return q.found;
}

} // namespace host
