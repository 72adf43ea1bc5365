// The real-time host's interrupt side and clocks: the sound device's callback (or a
// timer thread where there is none) runs the timer interrupts for each buffer and
// renders it; the foreground's time follows the wall clock, locked to the sound.
#include "host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "host/sdl_time.h"

namespace host {

using namespace sdl_time;

namespace {
void audio_callback(void* self, Uint8* stream, int length) {
    static_cast<SdlHost*>(self)->advance_interrupts(reinterpret_cast<int16_t*>(stream),
                                                    std::size_t(length) / sizeof(int16_t));
}
} // namespace

void SdlHost::open_sound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = pc::kOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kAudioFrames;
        want.callback = audio_callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_device) {
            SDL_PauseAudioDevice(audio_device, 0);
            return;
        }
    }
    std::fprintf(stderr, "musicshow: no sound device (%s); the show runs without sound\n",
                 SDL_GetError());
    timer_running.store(true);
    timer_thread = std::thread(&SdlHost::timer_thread_main, this);
}

// ---------------------------------------------------------------- interrupt side

void SdlHost::advance_interrupts(int16_t* out, std::size_t frames) {
    pc::Pc& pc = *machine;
    if (!interrupt_lock.try_lock()) {
        // The foreground has interrupts disabled: this buffer stays silent and the
        // interrupts it missed run on the next call.
        if (out) std::fill(out, out + frames, int16_t(0));
        frames_missed += frames;
        return;
    }
    auto run = [&](int16_t* buffer, std::size_t n) {
        pc.run_until(frame_start_clock(frames_done + n));
        pc.sound_render(buffer, n);
        frames_done += n;
    };
    while (frames_missed > 0) {
        std::size_t n = std::min<uint64_t>(frames_missed, scratch.size());
        run(scratch.data(), n);
        frames_missed -= n;
    }
    if (out) {
        run(out, frames);
    } else {
        for (std::size_t left = frames; left > 0;) {
            std::size_t n = std::min(left, scratch.size());
            run(scratch.data(), n);
            left -= n;
        }
    }
    interrupt_lock.unlock();
    // The foreground sees the end of what was just computed now; the estimate
    // follows the sound device's clock slowly, so callback jitter does not shake it.
    int64_t measured = wall_ns() - clocks_to_ns(frame_start_clock(frames_done));
    if (!origin_measured) {
        origin_estimate = measured;
        origin_measured = true;
    } else {
        origin_estimate += (measured - origin_estimate) / 16;
    }
    clock_origin_ns.store(origin_estimate, std::memory_order_relaxed);
}

void SdlHost::timer_thread_main() {
    const int64_t start = wall_ns();
    uint64_t frames = 0;
    while (timer_running.load()) {
        uint64_t due = uint64_t(i128(wall_ns() - start) * pc::kOutputRate / kNsPerSecond);
        if (due > frames) {
            advance_interrupts(nullptr, std::size_t(due - frames));
            frames = due;
        }
        sleep_until_ns(start +
                       int64_t(i128(frames + kAudioFrames) * kNsPerSecond / pc::kOutputRate));
    }
}

void SdlHost::lock_interrupts() {
    interrupt_lock.lock();
    if (on_foreground()) ++foreground_lock_depth;
}

void SdlHost::unlock_interrupts() {
    if (on_foreground() && foreground_lock_depth > 0) --foreground_lock_depth;
    interrupt_lock.unlock();
}

// ---------------------------------------------------------------- time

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
    return ns_to_clocks(wall_ns() - clock_origin_ns.load(std::memory_order_relaxed));
}

pc::Clock SdlHost::foreground_time() const {
    last_now = std::max(last_now, raw_time());
    return last_now;
}

int64_t SdlHost::wall_of(pc::Clock t) const {
    return clock_origin_ns.load(std::memory_order_relaxed) + clocks_to_ns(t);
}

} // namespace host
