// Sound output, the event replay: the queue as a rendering reads it, each event into the line.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/sound_output.h"

// Only sound_output.cpp includes this. Internal linkage, as when the parts were one
// file, leaves the compiler as free to shape the rendering's loops.
namespace pc {
namespace {

// Times inside the rendering are counted in 1/kSoundFrameHz input clocks, so that every
// frame boundary and every event falls on a whole unit.
constexpr uint64_t kSoundFrameUnits = kTimerHz;
constexpr uint64_t kNever = ~uint64_t(0);

// What the line puts out between two events, as the rendering keeps it at hand: the
// DAC's level (held byte - 0x80, while the DSP speaker is on), whether the cone is
// driven (all ones) or not (0), and the unit at which it comes to be driven as channel
// 2 rises: never, while it is driven already or will not be before another event.
struct Levels {
    int64_t dac;
    uint64_t driven;
    uint64_t rises;
    // Timer2Write while a count byte takes apply's short way, else a kind that none has.
    SoundEvent::Kind quick;
};
[[gnu::always_inline]] inline int64_t dac_level(const SoundLine& line) {
    return line.dsp_speaker_on ? int64_t(int32_t(line.dac) - 0x80) : 0;
}
// Whether a byte written to channel 2 starts a count at once: a count of one byte, in
// mode 0, with the gate open; and one is counting already, so the phase stays.
[[gnu::always_inline]] inline bool count_at_once(const TimerChannel2& ch) {
    return ch.input.access == kTimerAccessLow && ch.mode == kTimerModeTerminalCount && ch.gate &&
           ch.phase == TimerChannel2::Phase::Counting;
}
// The line's levels from unit `at` on, until its next event.
[[gnu::always_inline]] inline Levels levels(const SoundLine& line, uint64_t at) {
    const TimerChannel2& ch = line.timer2;
    const bool cone = speaker_driven(line.gate.value);
    const uint64_t drives = !cone                                    ? kNever
                            : ch.phase == TimerChannel2::Phase::High ? 0
                            : ch.phase == TimerChannel2::Phase::Counting
                                ? ch.low_until * kSoundFrameHz
                                : kNever;
    const bool driven = drives <= at;
    return {dac_level(line), driven ? ~uint64_t(0) : 0, driven ? kNever : drives,
            cone && count_at_once(ch) ? SoundEvent::Kind::Timer2Write : SoundEvent::Kind(0xFF)};
}

// The count that a byte gives alone: 1 to 255, and 0 for 65,536.
constexpr std::array<uint32_t, 256> ByteCount = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) t[v] = v ? v : 65536;
    return t;
}();

// An event at unit `at` replayed into the line; `now` follows it. The two that come
// every sample take short ways: the DAC's byte, and a count byte that starts channel 2
// at once while the cone follows it (quick), which does what timer2_write and
// levels() do: the output low from the write for the count's clocks (0: 65,536).
[[gnu::always_inline]] inline void apply(SoundLine& line, Levels& now, const SoundEvent& e,
                                         uint64_t at) {
    if (e.kind == now.quick) {
        line.timer2.low_until = e.time + ByteCount[e.value];
        now.driven = 0;
        now.rises = line.timer2.low_until * kSoundFrameHz;
        return;
    }
    switch (e.kind) {
    case SoundEvent::Kind::Dac:
        line.dac = e.value;
        now.dac = dac_level(line);
        return;
    case SoundEvent::Kind::Timer2Control:
        timer2_control(line.timer2, timer_decode(e.value));
        break;
    case SoundEvent::Kind::Timer2Write: {
        uint32_t count;
        timer2_write(line.timer2, e.value, e.time, &count);
        break;
    }
    case SoundEvent::Kind::Port61:
        speaker_gate_write(line.gate, line.timer2, e.value, e.time);
        break;
    case SoundEvent::Kind::DspSpeaker:
        line.dsp_speaker_on = e.value != 0;
        break;
    case SoundEvent::Kind::DacRun: // the reader hands out its bytes as Dac events
        return;
    }
    now = levels(line, at);
}

// The queue as one rendering reads it: the writer's head taken once (what the frames
// to render need is in by then), the events taken in the ring's order, a stretch
// without its wrap at a time; the tail goes back to the queue at the end. A DacRun is
// read as its bytes, each a Dac event at its own time. The next event's time in
// units, or the end of the frames to render where that comes first: so the walk never
// looks beyond them. kRuns: whether a DacRun can come; where not, the reader does not
// look for one.
template <bool kRuns> struct EventReader {
    SoundEventQueue& q;
    const uint32_t head;
    uint32_t tail = q.tail.load(std::memory_order_relaxed); // at the stretch's start
    const SoundEvent* begin = nullptr;                      // the stretch
    const SoundEvent* next = nullptr;
    const SoundEvent* end = nullptr;
    uint64_t at = kNever;
    const uint64_t stop;
    // In a DacRun at next: its byte taken next, which byte_event holds.
    uint32_t run_k = q.run_taken;
    uint32_t byte_tail = q.byte_tail.load(std::memory_order_relaxed);
    SoundEvent byte_event{0, SoundEvent::Kind::Dac, 0};

    EventReader(SoundEventQueue& queue, uint32_t head_, uint64_t stop_)
        : q(queue), head(head_), stop(stop_) {
        stretch();
    }
    void stretch() {
        tail += uint32_t(next - begin);
        const uint32_t first = tail % SoundEventQueue::kCapacity;
        begin = next = &q.ring[first];
        end = begin + std::min(head - tail, SoundEventQueue::kCapacity - first);
        look();
    }
    // at, and byte_event in a run, for the event at next.
    [[gnu::always_inline]] void look() {
        if (next == end) {
            at = stop;
            return;
        }
        Clock time = next->time;
        if (kRuns && next->kind == SoundEvent::Kind::DacRun) [[unlikely]] {
            time += Clock(run_k) * next->period;
            byte_event.time = time;
            byte_event.value = q.bytes[byte_tail % SoundEventQueue::kByteCapacity];
        }
        at = std::min(time * kSoundFrameHz, stop);
    }
    bool in_run() const { return kRuns && next != end && next->kind == SoundEvent::Kind::DacRun; }
    const SoundEvent& event() const {
        return kRuns && next->kind == SoundEvent::Kind::DacRun ? byte_event : *next;
    }
    void pop() {
        if (kRuns && next->kind == SoundEvent::Kind::DacRun) [[unlikely]] {
            ++byte_tail;
            if (++run_k < next->count) {
                look();
                return;
            }
            run_k = 0;
        }
        next_event();
    }
    // On to the event after next.
    [[gnu::always_inline]] void next_event() {
        if (++next == end)
            stretch();
        else
            look();
    }
    // Hands the events taken back to the queue.
    void finish() {
        if constexpr (kRuns) {
            q.run_taken = run_k;
            q.byte_tail.store(byte_tail, std::memory_order_release);
        }
        q.tail.store(tail + uint32_t(next - begin), std::memory_order_release);
    }
};

} // namespace
} // namespace pc
