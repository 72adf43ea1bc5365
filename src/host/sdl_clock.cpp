// The real-time host's interrupt side and clocks: a timer thread runs the timer
// interrupts at the wall clock's pace until the guest first touches a sound device;
// then the sound device's callback runs them for each buffer and renders it
// (audio_feed.h), and the foreground's time follows the wall clock, locked to the
// sound. Without a device the timer thread goes on, and one line says so.
#include "host/sdl_host.h"

#include <SDL.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/wall_time.h"

#if MUSICSHOW_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace host {

using pc::kNsPerMs;

namespace {

void audio_callback(void* self, Uint8* stream, int length) {
    static_cast<SdlHost*>(self)->audio_fill(reinterpret_cast<int16_t*>(stream),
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

} // namespace

// ---------------------------------------------------------------- the sound device

void SdlHost::sound_wanted(pc::Pc& pc) {
    if (on_foreground())
        open_sound(pc);
    else
        sound_requested.store(true); // the foreground opens it at its next look
}

void SdlHost::open_sound(pc::Pc& pc) {
    if (sound_tried || !started) return;
    sound_tried = true;
    feed.stats.on = frame_stats.on;
    // The machine stands still from here until the first callback: the interrupt side
    // changes threads.
    stop_timer_thread();
#if MUSICSHOW_HAVE_ALSA
    snd_lib_error_set_handler(quiet_alsa_report);
#endif
    char reason[256] = "";
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (no_device_driver(SDL_GetCurrentAudioDriver())) {
            std::snprintf(reason, sizeof reason, "SDL's %s audio driver",
                          SDL_GetCurrentAudioDriver());
        } else {
            SDL_AudioSpec want{};
            want.freq = pc::kSoundFrameHz;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = uint16_t(audio_frames);
            want.callback = audio_callback;
            want.userdata = this;
            SDL_AudioSpec have{};
            // No changes allowed: SDL converts to the device's format if it must, and
            // the callback always gets audio_frames of 16-bit mono at 48 kHz.
            audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!audio_device) std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
        }
    } else {
        std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
    }
    if (audio_device) {
        // The device is paused until here, so the callback starts on a machine whose
        // sound output renders every change from now on.
        pc.sound_output_enable();
        feed.lead = std::size_t(audio_frames);
        audio_feed_start(feed, pc);
        origin_rebase.store(true);
        SDL_PauseAudioDevice(audio_device, paused.load() ? 1 : 0);
        return;
    }
    std::fprintf(stderr, "%s: no sound device (%s); %s\n", program, reason, without_sound);
    start_timer_thread();
}

bool make_thread_real_time(int priority) {
    sched_param p{};
    p.sched_priority = priority;
    return ::sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0;
}

void SdlHost::audio_fill(int16_t* out, std::size_t frames) {
    if (!callback_thread_set) {
        callback_thread_set = true;
        callback_real_time.store(make_thread_real_time(kCallbackPriority) ? 1 : 0);
    }
    pc::Pc& pc = *machine;
    if (audio_feed_fill(feed, pc, interrupt_lock, out, frames)) follow_clock(pc.clock());
}

uint64_t SdlHost::heard_frame() const {
    return audio_device ? feed.heard_frame.load(std::memory_order_relaxed)
                        : timer_heard_frame.load(std::memory_order_relaxed);
}

void SdlHost::set_sound_end(pc::Clock t) {
    feed.silent_from.store(pc::sound_frames_before(t), std::memory_order_relaxed);
}

void SdlHost::set_paused(bool pause) {
    if (pause == paused.load()) return;
    if (pause) {
        paused_at = foreground_time();
        paused.store(true);
        // Returns once no callback runs; none comes until the device goes on again.
        if (audio_device) SDL_PauseAudioDevice(audio_device, 1);
        return;
    }
    // The foreground goes on from the time it stood at, once the interrupt side has
    // measured the clock again.
    clock_origin_ns.store(wall_ns() - pc::ns_from_clocks(paused_at), std::memory_order_relaxed);
    origin_rebase.store(true);
    paused.store(false);
    if (audio_device) SDL_PauseAudioDevice(audio_device, 0);
}

void SdlHost::print_audio_stats() {
    if (frame_stats.on && frame_stats.seen > 0)
        std::fprintf(stderr,
                     "%s: frames: %llu of %llu frames at 70.086 Hz looked at in the window, "
                     "%llu dropped, at most %llu in a row\n",
                     program, static_cast<unsigned long long>(frame_stats.seen),
                     static_cast<unsigned long long>(frame_stats.seen + frame_stats.dropped),
                     static_cast<unsigned long long>(frame_stats.dropped),
                     static_cast<unsigned long long>(frame_stats.longest_gap));
    if (!feed.stats.on || feed.stats.callbacks == 0) return;
    char line[512];
    audio_stats_summary(feed, program, line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
    std::fprintf(stderr, "%s: audio: the callbacks ran %s\n", program,
                 callback_real_time.load() == 1
                     ? "at real-time priority (round-robin)"
                     : "at an ordinary priority (real time refused by the system)");
    // The last buffer handed out has played one buffer's time after its callback; a
    // sound card adds the time of its own buffer to this.
    const int64_t silent = feed.stats.last_end_ns + pc::ns_from_sound_frames(audio_frames);
    if (last_key_ns != 0 && silent > last_key_ns)
        std::fprintf(stderr,
                     "%s: audio: %.1f ms from the last key in the window to the end of the last "
                     "buffer handed to the device\n",
                     program, double(silent - last_key_ns) / 1e6);
}

// ---------------------------------------------------------------- timer thread

void SdlHost::start_timer_thread() {
    timer_running.store(true);
    timer_thread = std::thread(&SdlHost::timer_thread_main, this);
}

void SdlHost::stop_timer_thread() {
    if (!timer_thread.joinable()) return;
    timer_running.store(false);
    timer_thread.join();
}

void SdlHost::advance_interrupts(std::size_t frames) {
    pc::Pc& pc = *machine;
    if (!interrupt_lock.try_lock()) {
        // The foreground has interrupts disabled: the interrupts run on the next call.
        frames_missed += frames;
        return;
    }
    frames_done += frames_missed + frames;
    frames_missed = 0;
    pc.run_until(pc::sound_frame_start(frames_done));
    interrupt_lock.unlock();
    timer_heard_frame.store(frames_done, std::memory_order_relaxed);
    follow_clock(pc.clock());
}

void SdlHost::timer_thread_main() {
    int64_t start = wall_ns();
    uint64_t frames = 0;
    while (timer_running.load()) {
        if (paused.load()) {
            sleep_until_ns(wall_ns() + 10 * kNsPerMs);
            // Resumed later: the frames go on from the moment it resumes.
            start = wall_ns() - pc::ns_from_sound_frames(frames);
            continue;
        }
        uint64_t due = pc::sound_frames_in_ns(wall_ns() - start);
        if (due > frames) {
            advance_interrupts(std::size_t(due - frames));
            frames = due;
        }
        sleep_until_ns(start + pc::ns_from_sound_frames(frames + audio_frames));
    }
}

// ---------------------------------------------------------------- interrupt lock

void SdlHost::lock_interrupts() {
    interrupt_lock.lock();
    if (on_foreground()) ++foreground_lock_depth;
}

void SdlHost::unlock_interrupts() {
    if (on_foreground() && foreground_lock_depth > 0) --foreground_lock_depth;
    interrupt_lock.unlock();
}

// ---------------------------------------------------------------- time

// The interrupt side has run the machine to `frontier`: the foreground sees the end
// of what was just computed now. The estimate follows the sound device's clock
// slowly, so that callback jitter does not shake it.
void SdlHost::follow_clock(pc::Clock frontier) {
    int64_t measured = wall_ns() - pc::ns_from_clocks(frontier);
    if (origin_rebase.exchange(false))
        origin_estimate = measured;
    else
        origin_estimate += (measured - origin_estimate) / 16;
    clock_origin_ns.store(origin_estimate, std::memory_order_relaxed);
}

pc::Clock SdlHost::now(const pc::Pc& pc) const {
    if (!on_foreground()) return pc.clock(); // the interrupt side's own time
    if (pinned_now) {
        pc::Clock t = *pinned_now;
        pinned_now.reset();
        last_now = std::max(last_now, t);
        return t;
    }
    return foreground_time();
}

pc::Clock SdlHost::raw_time() const {
    if (paused.load(std::memory_order_relaxed)) return paused_at;
    return pc::clocks_from_ns(wall_ns() - clock_origin_ns.load(std::memory_order_relaxed));
}

pc::Clock SdlHost::foreground_time() const {
    last_now = std::max(last_now, raw_time());
    return last_now;
}

int64_t SdlHost::wall_of(pc::Clock t) const {
    return clock_origin_ns.load(std::memory_order_relaxed) + pc::ns_from_clocks(t);
}

} // namespace host
