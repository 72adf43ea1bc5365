// The real-time host's interrupt side: the lock, the timer thread, and the sound
// device whose callback takes the interrupts over from the thread.
#include "host/sdl_interrupts.h"

#include <SDL.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/wall_time.h"

#if MUSICSHOW_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#if MUSICSHOW_HAVE_PULSE
#include "host/sdl_pulse_latency.h"
#include "host/sdl_pulse_output.h"
#endif

namespace host {

namespace {

void audio_fill(InterruptSide& s, int16_t* out, std::size_t frames);

void audio_callback(void* side, Uint8* stream, int length) {
    audio_fill(*static_cast<InterruptSide*>(side), reinterpret_cast<int16_t*>(stream),
               std::size_t(length) / sizeof(int16_t));
}

#if MUSICSHOW_HAVE_ALSA
// alsa-lib reports on standard error why it cannot open a device: on a machine
// without a sound card, eight lines before the one of ours that says the same. SDL
// gives the reason through SDL_GetError, which our line carries, so alsa-lib's own
// reports are dropped through its documented error handler. (Choosing the drivers
// through SDL's hints would not do: where ALSA is the only way to a card, it must be
// tried.)
void quiet_alsa_report(const char*, int, const char*, int, const char*, ...) {}
#endif

// The callback thread's real-time priority: above every ordinary thread, so that busy
// cores do not make the sound late; low among real-time ones. SDL itself asks only for
// the highest ordinary priority (nice -20), under which a callback came 15 ms late
// with every core busy.
constexpr int kCallbackPriority = 10;

// The audio driver that is no device: SDL's dummy plays nothing.
bool no_device_driver(const char* driver) {
    return driver && std::strcmp(driver, "dummy") == 0;
}

// The audio callback's work on one buffer. Audio thread only.
void audio_fill(InterruptSide& s, int16_t* out, std::size_t frames) {
    if (!s.sound.callback_thread_set) {
        s.sound.callback_thread_set = true;
        s.sound.first_callback_ns.store(wall_ns(), std::memory_order_relaxed);
        s.sound.callback_real_time.store(make_thread_real_time(kCallbackPriority) ? 1 : 0);
    }
    pc::Pc& pc = *s.machine;
    if (audio_feed_fill(s.sound.feed, pc, s.lock, out, frames)) clock_follow(s.clock, pc.clock());
}

bool device_open(const InterruptSide& s) {
    return s.sound.id != 0 || s.sound.pulse != nullptr;
}

// Returns once no callback runs, when pausing; none comes until it goes on again.
void device_pause(InterruptSide& s, bool paused) {
#if MUSICSHOW_HAVE_PULSE
    if (s.sound.pulse) pulse_output_pause(s.sound.pulse, paused);
#endif
    if (s.sound.id) SDL_PauseAudioDevice(s.sound.id, paused ? 1 : 0);
}

#if MUSICSHOW_HAVE_PULSE
void pulse_fill(void* side, int16_t* out, std::size_t frames) {
    audio_fill(*static_cast<InterruptSide*>(side), out, frames);
}

// SDL's way to a sound server asks it for data several times a buffer, and the
// server's latency follows the buffer: so unless a driver of SDL's is named
// (SDL_AUDIODRIVER), the stream is libpulse's own; where no server answers, SDL
// chooses as before.
bool pulse_wanted() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver;
}
#endif

void sound_open(InterruptSide& s, pc::Pc& pc) {
    if (s.sound.tried || !s.running) return;
    s.sound.tried = true;
    s.sound.feed.stats.on = s.stats;
    s.sound.asked_ns = wall_ns();
    // The machine stands still from here until the first callback: the interrupt side
    // changes threads.
    timer_thread_stop(s);
#if MUSICSHOW_HAVE_ALSA
    snd_lib_error_set_handler(quiet_alsa_report);
#endif
    char reason[256] = "";
    bool server_answered = false;
#if MUSICSHOW_HAVE_PULSE
    if (pulse_wanted())
        s.sound.pulse = pulse_output_open(s.program, std::size_t(s.audio_frames), s.server_buffers,
                                          pulse_fill, &s, reason, sizeof reason, server_answered);
#endif
    if (s.sound.pulse || server_answered) {
        // Corked until below; or a server that did not start our stream, on which
        // SDL would wait too.
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (no_device_driver(SDL_GetCurrentAudioDriver())) {
            std::snprintf(reason, sizeof reason, "SDL's %s audio driver",
                          SDL_GetCurrentAudioDriver());
        } else {
            SDL_AudioSpec want{};
            want.freq = pc::kSoundFrameHz;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = uint16_t(s.audio_frames);
            want.callback = audio_callback;
            want.userdata = &s;
            SDL_AudioSpec have{};
            // No changes allowed: SDL converts to the device's format if it must, and
            // the callback always gets audio_frames of 16-bit mono at 48 kHz.
            s.sound.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!s.sound.id) std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
        }
    } else {
        std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
    }
    if (device_open(s)) {
        // The device is paused until here, so the callback starts on a machine whose
        // sound output renders every change from now on.
        pc.sound_output_enable();
        // A show's buffer of lead covers any hold of the lock; more would delay the
        // first sound: the song starts on the foreground after the first callback
        // rendered the buffer and its lead, and is heard behind them.
        s.sound.feed.lead = std::size_t(kAudioFrames);
        audio_feed_start(s.sound.feed, pc);
        s.clock.rebase.store(true);
        // With start_at_next_look, the server's stream starts at the foreground's next
        // look (sound_take_request), once the player has started its song: what the
        // first callback renders, a whole large buffer and its lead, is heard first.
        // SDL's device plays silence while paused, so it starts now.
        if (s.sound.pulse && s.start_at_next_look)
            s.sound.start_pending = true;
        else
            device_pause(s, s.clock.paused.load());
        s.sound.opened_ns = wall_ns();
        return;
    }
    std::fprintf(stderr, "%s: no sound device (%s); %s\n", s.program, reason, s.without_sound);
    timer_thread_start(s);
}

// Runs the interrupt side `frames` output frames further, without sound. Timer thread
// only.
void advance_interrupts(InterruptSide& s, std::size_t frames) {
    pc::Pc& pc = *s.machine;
    TimerThread& t = s.timer;
    if (!s.lock.try_lock()) {
        // The foreground has interrupts disabled: the interrupts run on the next call.
        t.frames_missed += frames;
        return;
    }
    t.frames_done += t.frames_missed + frames;
    t.frames_missed = 0;
    pc.run_until(pc::sound_frame_start(t.frames_done));
    s.lock.unlock();
    t.heard_frame.store(t.frames_done, std::memory_order_relaxed);
    clock_follow(s.clock, pc.clock());
}

void timer_thread_main(InterruptSide* side) {
    InterruptSide& s = *side;
    int64_t start = wall_ns();
    uint64_t frames = 0;
    while (s.timer.running.load()) {
        if (s.timer.held.load()) {
            s.timer.held.wait(true);
            continue;
        }
        if (s.clock.paused.load()) {
            sleep_until_ns(wall_ns() + 10 * pc::kNsPerMs);
            // Resumed later: the frames go on from the moment it resumes.
            start = wall_ns() - pc::ns_from_sound_frames(frames);
            continue;
        }
        uint64_t due = pc::sound_frames_in_ns(wall_ns() - start);
        if (due > frames) {
            advance_interrupts(s, std::size_t(due - frames));
            frames = due;
        }
        sleep_until_ns(start + pc::ns_from_sound_frames(frames + s.audio_frames));
    }
}

} // namespace

// ---------------------------------------------------------------- start and stop

void interrupts_attach(InterruptSide& s, pc::Pc& pc) {
    s.machine = &pc;
    s.foreground = std::this_thread::get_id();
    s.running = true;
    s.started_ns = s.sound.key_ns = wall_ns();
    clock_start(s.clock);
}

void interrupts_stop(InterruptSide& s) {
    if (!s.running) return;
    s.running = false;
    timer_thread_stop(s);
#if MUSICSHOW_HAVE_PULSE
    // Read while the stream is still there; PipeWire's pulse server answers too.
    const char* driver = SDL_GetCurrentAudioDriver();
    ServerLatency l;
    if (s.sound.pulse && s.stats) l = pulse_output_latency(s.sound.pulse);
    if (s.sound.id && s.stats && driver && std::strcmp(driver, "pulseaudio") == 0)
        l = pulse_stream_latency();
    s.sound.server_latency_ms = l.total_ms;
    s.sound.server_buffer_ms = l.buffer_ms;
    // Waits for a running callback, as SDL's closing does.
    pulse_output_close(s.sound.pulse);
    s.sound.pulse = nullptr;
#endif
    // Waits for a running callback, which waits for the lock a bounded time only.
    if (s.sound.id) SDL_CloseAudioDevice(s.sound.id);
    s.sound.id = 0;
    // An exit from inside a section with interrupts disabled leaves the lock taken.
    for (; s.foreground_lock_depth > 0; --s.foreground_lock_depth) s.lock.unlock();
}

// ---------------------------------------------------------------- interrupt lock

void interrupts_lock(InterruptSide& s) {
    s.lock.lock();
    if (on_foreground(s)) ++s.foreground_lock_depth;
}

void interrupts_unlock(InterruptSide& s) {
    if (on_foreground(s) && s.foreground_lock_depth > 0) --s.foreground_lock_depth;
    s.lock.unlock();
}

// ---------------------------------------------------------------- timer thread

void timer_thread_start(InterruptSide& s) {
    s.timer.running.store(true);
    s.timer.thread = std::thread(timer_thread_main, &s);
}

void timer_thread_stop(InterruptSide& s) {
    if (!s.timer.thread.joinable()) return;
    s.timer.running.store(false);
    timer_thread_hold(s, false);
    s.timer.thread.join();
}

void timer_thread_hold(InterruptSide& s, bool hold) {
    if (s.timer.held.exchange(hold) && !hold) s.timer.held.notify_all();
}

// ---------------------------------------------------------------- the sound device

void sound_wanted(InterruptSide& s, pc::Pc& pc) {
    if (on_foreground(s))
        sound_open(s, pc);
    else
        s.sound.requested.store(true); // the foreground opens it at its next look
}

void sound_take_request(InterruptSide& s, pc::Pc& pc) {
    if (s.sound.requested.exchange(false)) sound_open(s, pc);
    if (s.sound.start_pending) {
        s.sound.start_pending = false;
        device_pause(s, s.clock.paused.load());
    }
}

bool make_thread_real_time(int priority) {
    sched_param p{};
    p.sched_priority = priority;
    return ::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0;
}

uint64_t sound_heard_frame(const InterruptSide& s) {
#if MUSICSHOW_HAVE_PULSE
    // The server holds a few buffers past the one handed out last.
    if (s.sound.pulse) return pulse_output_heard_frame(s.sound.pulse, s.sound.feed.heard_frame);
#endif
    return device_open(s) ? s.sound.feed.heard_frame.load(std::memory_order_relaxed)
                          : s.timer.heard_frame.load(std::memory_order_relaxed);
}

void sound_set_end(InterruptSide& s, pc::Clock t) {
    s.sound.feed.silent_from.store(pc::sound_frames_before(t), std::memory_order_relaxed);
}

void interrupts_set_paused(InterruptSide& s, bool pause, pc::Clock at) {
    if (pause == s.clock.paused.load()) return;
    if (pause) {
        clock_pause(s.clock, at);
        device_pause(s, true);
        return;
    }
    // The foreground goes on from the time it stood at, once the interrupt side has
    // measured the clock again.
    clock_resume(s.clock);
    if (!s.sound.start_pending) device_pause(s, false);
}

void sound_print_figures(const InterruptSide& s, int64_t last_key_ns) {
    const AudioFeed& feed = s.sound.feed;
    if (!feed.stats.on || feed.stats.callbacks == 0) return;
    char line[512];
    audio_stats_summary(feed, s.program, line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
    std::fprintf(stderr, "%s: audio: the callbacks ran %s\n", s.program,
                 s.sound.callback_real_time.load() == 1
                     ? "at real-time priority (round-robin)"
                     : "at an ordinary priority (real time refused by the system)");
    const SoundDevice& d = s.sound;
    const int64_t first = d.first_callback_ns.load(std::memory_order_relaxed);
    if (first != 0)
        std::fprintf(stderr,
                     "%s: audio: the first callback %.1f ms after the %s (the device asked for "
                     "%.1f ms after it, open %.1f ms later)\n",
                     s.program, double(first - d.key_ns) / 1e6,
                     d.key_ns == s.started_ns ? "start" : "key",
                     double(d.asked_ns - d.key_ns) / 1e6, double(d.opened_ns - d.asked_ns) / 1e6);
    if (d.server_latency_ms >= 0)
        std::fprintf(stderr,
                     "%s: audio: the sound server reported %.1f ms of latency for the stream "
                     "(%.1f ms of it in the stream's buffer)\n",
                     s.program, d.server_latency_ms, d.server_buffer_ms);
    // The last buffer handed out has played one buffer's time after its callback; a
    // sound card adds the time of its own buffer to this.
    const int64_t silent = feed.stats.last_end_ns + pc::ns_from_sound_frames(s.audio_frames);
    if (last_key_ns != 0 && silent > last_key_ns)
        std::fprintf(stderr,
                     "%s: audio: %.1f ms from the last key in the window to the end of the last "
                     "buffer handed to the device\n",
                     s.program, double(silent - last_key_ns) / 1e6);
}

} // namespace host
