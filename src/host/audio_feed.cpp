#include "host/audio_feed.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "host/wall_time.h"

namespace host {

using pc::kNsPerSecond;

namespace {

int64_t thread_cpu_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

// Frames rendered per run of the machine: keeps the sound output's event queue far
// from full whatever the buffer size.
constexpr std::size_t kRenderChunk = 512;

// Runs the machine to the end of the next n frames and renders them at the ring's
// free end (n fits the free space); they are kept unless `keep` is false.
void render(AudioFeed& f, pc::Pc& pc, std::size_t n, bool keep) {
    pc.run_until(pc::sound_frame_start(pc.sound_next_frame() + n));
    std::size_t at = (f.ring_start + f.ring_count) % AudioFeed::kRingFrames;
    // Up to the ring's end, then from its start.
    std::size_t first = std::min(n, AudioFeed::kRingFrames - at);
    pc.sound_render(f.ring.data() + at, first);
    if (n > first) pc.sound_render(f.ring.data(), n - first);
    if (keep) f.ring_count += n;
}

void fill_ring(AudioFeed& f, pc::Pc& pc, std::size_t wanted) {
    while (f.skip > 0) {
        std::size_t n = std::size_t(std::min<uint64_t>(f.skip, kRenderChunk));
        n = std::min(n, AudioFeed::kRingFrames - f.ring_count);
        render(f, pc, n, false);
        f.skip -= n;
    }
    wanted = std::min(wanted, AudioFeed::kRingFrames);
    while (f.ring_count < wanted)
        render(f, pc, std::min(kRenderChunk, wanted - f.ring_count), true);
}

void hand_out(AudioFeed& f, int16_t* out, std::size_t frames) {
    std::size_t n = std::min(frames, f.ring_count);
    std::size_t first = std::min(n, AudioFeed::kRingFrames - f.ring_start);
    std::copy_n(f.ring.data() + f.ring_start, first, out);
    std::copy_n(f.ring.data(), n - first, out + first);
    f.ring_start = (f.ring_start + n) % AudioFeed::kRingFrames;
    f.ring_count -= n;
    if (n < frames) {
        // The lock stayed taken past the lead and the wait: silence now, and the
        // frames that it stands for are skipped when the machine runs again, so that
        // the sound stays in time with the picture.
        std::fill(out + n, out + frames, int16_t(0));
        f.frames_short += frames - n;
        f.skip += frames - n;
    }
    const uint64_t heard = f.heard_frame.load(std::memory_order_relaxed);
    const uint64_t silent = f.silent_from.load(std::memory_order_relaxed);
    if (silent < heard + frames)
        std::fill(out + (silent > heard ? silent - heard : 0), out + frames, int16_t(0));
    f.heard_frame.store(heard + frames, std::memory_order_relaxed);
}

} // namespace

uint64_t heard_behind_device(uint64_t handed, uint64_t written, int64_t queued, uint64_t last) {
    const uint64_t unheard = queued < 0 ? written : std::min(written, uint64_t(queued));
    return std::min(handed, std::max(last, handed - unheard));
}

void audio_feed_start(AudioFeed& f, pc::Pc& pc) {
    f.ring_start = 0;
    f.ring_count = 0;
    f.skip = 0;
    f.heard_frame.store(pc.sound_next_frame(), std::memory_order_relaxed);
}

bool audio_feed_fill(AudioFeed& f, pc::Pc& pc, std::recursive_timed_mutex& lock, int16_t* out,
                     std::size_t frames) {
    const int64_t began = f.stats.on ? wall_ns() : 0;
    const int64_t began_cpu = f.stats.on ? thread_cpu_ns() : 0;
    bool ran = false;
    for (std::size_t done = 0; done < frames;) {
        std::size_t n = std::min(frames - done, AudioFeed::kRingFrames / 4);
        bool locked = f.ring_count >= n ? lock.try_lock() : lock.try_lock_for(f.lock_wait);
        if (locked) {
            fill_ring(f, pc, n + f.lead);
            lock.unlock();
            ran = true;
        } else {
            ++f.lock_busy;
        }
        hand_out(f, out + done, n);
        done += n;
    }
    if (f.stats.on) {
        AudioStats& s = f.stats;
        const int64_t ended = wall_ns();
        const int64_t buffer_ns = pc::ns_from_sound_frames(frames);
        // The frames handed out before this callback, at the device's rate.
        const int64_t due = pc::ns_from_sound_frames(s.callbacks * frames);
        if (s.callbacks == 0 || began - due < s.pace_origin_ns) s.pace_origin_ns = began - due;
        const int64_t lateness = began - due - s.pace_origin_ns;
        s.latest_ns = std::max(s.latest_ns, lateness);
        if (lateness > buffer_ns) {
            ++s.late;
            s.pace_origin_ns = began - due; // the device started again from here
        }
        s.longest_ns = std::max(s.longest_ns, ended - began);
        s.longest_cpu_ns = std::max(s.longest_cpu_ns, thread_cpu_ns() - began_cpu);
        s.total_ns += ended - began;
        s.last_end_ns = ended;
        ++s.callbacks;
    }
    return ran;
}

void audio_stats_summary(const AudioFeed& f, const char* program, char* line, std::size_t size) {
    const AudioStats& s = f.stats;
    const double n = double(std::max<uint64_t>(s.callbacks, 1));
    std::snprintf(line, size,
                  "%s: audio: %llu callbacks; longest %.3f ms (%.3f ms on the CPU), mean %.3f "
                  "ms; %llu late, latest %.2f ms behind the device's pace; lock busy %llu times, "
                  "%llu frames short",
                  program, static_cast<unsigned long long>(s.callbacks), double(s.longest_ns) / 1e6,
                  double(s.longest_cpu_ns) / 1e6, double(s.total_ns) / n / 1e6,
                  static_cast<unsigned long long>(s.late), double(s.latest_ns) / 1e6,
                  static_cast<unsigned long long>(f.lock_busy),
                  static_cast<unsigned long long>(f.frames_short));
}

} // namespace host
