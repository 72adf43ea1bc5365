// The sound the machine makes: the DSP's DAC and the PC speaker, integrated exactly
// over sound frames at the host's rate. One model for both hosts.
//
// The machine's port writes queue each change of what the speaker or the DAC does,
// stamped with its time (pc.h); the rendering replays them into a line of its own and
// averages its level over each frame. So the speaker keeps its carrier and the pulse
// widths their character. The DAC holds its last byte (zero-order hold) while the DSP
// speaker is on; the cone is driven while port 0x61 bit 1 is set and channel 2 is
// high. The speaker's share then goes through its cone (the speaker stage, below),
// unless that is switched off. A one-pole filter removes the DC offset: of the sum,
// or with the stage, of the DAC's share alone, since the stage takes the speaker's
// offset itself.
//
// The rendering: sound_output.cpp, with its parts sound_replay.h (the events into the
// line), sound_walk.h (from change to change), sound_models.h (exact, or through the
// speaker stage) and sound_sinks.h (raw levels, or past the DC filter).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pc/clock.h"
#include "pc/host.h"
#include "pc/speaker_gate.h"
#include "pc/timer.h"

namespace pc {

constexpr int32_t kDacScale = 96;        // 0x00 to 0xFF: -12,288 to 12,192
constexpr int32_t kSpeakerScale = 16384; // the cone's travel

// One change of what the speaker or the DAC does, stamped with its time. Timer and
// gate changes are the port writes themselves, replayed into the rendering's own
// channel 2; the DSP's are its effects, since what it takes depends on its status.
//
// DacRun stands for `count` DAC bytes, the first at `time` and each `period` clocks
// after the one before, taken in order from the queue's bytes: what a run of sample
// interrupts puts out where the speaker has no part in it, handed over as it is.
struct SoundEvent {
    enum class Kind : uint8_t { Timer2Control, Timer2Write, Port61, Dac, DspSpeaker, DacRun };
    Clock time;
    Kind kind;
    uint8_t value;
    uint16_t count = 0;  // DacRun's
    uint32_t period = 0; // DacRun's
};
static_assert(sizeof(SoundEvent) == 16);

// Fixed size, one writer (the port writes, serialised by the interrupt lock or by the
// guest) and one reader (the rendering): no allocation and no lock on either side.
struct SoundEventQueue {
    static constexpr uint32_t kCapacity = 4096;
    std::array<SoundEvent, kCapacity> ring{};
    std::atomic<uint32_t> head{0}; // written by the writer
    std::atomic<uint32_t> tail{0}; // written by the reader
    Clock last_time = 0;           // writer's: stamps never go back
    uint32_t dropped = 0;          // writer's: events lost to a full queue
    // The DacRun events' bytes, in the events' order.
    static constexpr uint32_t kByteCapacity = 8192;
    std::array<uint8_t, kByteCapacity> bytes{};
    uint32_t byte_head = 0;             // writer's
    std::atomic<uint32_t> byte_tail{0}; // written by the reader
    uint32_t run_taken = 0;             // reader's: bytes of the oldest event's run taken
    // The head just past the newest DacRun: a rendering whose tail is there or beyond
    // has none to read, and reads the events without looking for them.
    std::atomic<uint32_t> run_end{0};
};

// Inline: the DSP's data byte queues one event a sample.
[[gnu::always_inline]] inline void sound_event_push(SoundEventQueue& q, SoundEvent e) {
    uint32_t head = q.head.load(std::memory_order_relaxed);
    uint32_t tail = q.tail.load(std::memory_order_acquire);
    if (head - tail >= SoundEventQueue::kCapacity) {
        ++q.dropped;
        return;
    }
    // The foreground's clock may lag the interrupts' on a real-time host.
    e.time = e.time > q.last_time ? e.time : q.last_time;
    q.last_time = e.time;
    q.ring[head % SoundEventQueue::kCapacity] = e;
    q.head.store(head + 1, std::memory_order_release);
}
// Events written at once, for a run of interrupts: where n more fit and the first
// stamp is not below the last one queued, putting them in stamp order and publishing
// them does what n pushes would.
struct SoundEventRun {
    SoundEventQueue& q;
    const uint32_t head = q.head.load(std::memory_order_relaxed);
    bool fits(uint32_t n, Clock first) const {
        return head - q.tail.load(std::memory_order_acquire) + n <= SoundEventQueue::kCapacity &&
               first >= q.last_time;
    }
    // A DacRun's fields are left as they are: no other kind reads them.
    void put(uint32_t k, Clock time, SoundEvent::Kind kind, uint8_t value) {
        SoundEvent& e = q.ring[(head + k) % SoundEventQueue::kCapacity];
        e.time = time;
        e.kind = kind;
        e.value = value;
    }
    void publish(uint32_t n) {
        q.last_time = q.ring[(head + n - 1) % SoundEventQueue::kCapacity].time;
        q.head.store(head + n, std::memory_order_release);
    }
};

// A DacRun of n bytes (1 to 65,535) `period` clocks apart (1 or more), the first at
// `first`, where it and its bytes fit and `first` is not below the last stamp queued;
// else false, and nothing is queued.
inline bool sound_event_dac_run(SoundEventQueue& q, Clock first, uint32_t period,
                                const uint8_t* bytes, uint32_t n) {
    const uint32_t head = q.head.load(std::memory_order_relaxed);
    if (n == 0 || n > 0xFFFF || period == 0 || first < q.last_time ||
        head - q.tail.load(std::memory_order_acquire) >= SoundEventQueue::kCapacity ||
        q.byte_head - q.byte_tail.load(std::memory_order_acquire) + n >
            SoundEventQueue::kByteCapacity)
        return false;
    const uint32_t at = q.byte_head % SoundEventQueue::kByteCapacity;
    const uint32_t part = std::min(n, SoundEventQueue::kByteCapacity - at);
    std::memcpy(q.bytes.data() + at, bytes, part);
    std::memcpy(q.bytes.data(), bytes + part, n - part);
    q.byte_head += n;
    q.ring[head % SoundEventQueue::kCapacity] =
        SoundEvent{first, SoundEvent::Kind::DacRun, 0, uint16_t(n), period};
    q.last_time = first + Clock(n - 1) * period;
    q.run_end.store(head + 1, std::memory_order_relaxed);
    q.head.store(head + 1, std::memory_order_release);
    return true;
}

// The oldest event, or nullptr; sound_event_pop removes it. Inline: the rendering
// looks at the queue once a frame.
inline const SoundEvent* sound_event_peek(const SoundEventQueue& q) {
    uint32_t tail = q.tail.load(std::memory_order_relaxed);
    if (q.head.load(std::memory_order_acquire) == tail) return nullptr;
    return &q.ring[tail % SoundEventQueue::kCapacity];
}
inline void sound_event_pop(SoundEventQueue& q) {
    q.tail.store(q.tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// What the speaker cone and the DAC see: the replayed channel 2, the gate port and
// the DAC's held byte.
struct SoundLine {
    TimerChannel2 timer2;
    SpeakerGate gate;
    uint8_t dac = 0x80;
    bool dsp_speaker_on = false;
};

// The speaker's cone in its case, as one fixed filter on the speaker's share of each
// frame (docs/speaker-filter.md): a low-pass whose poles roll the music off from about
// 3 kHz, with two zeros on the carrier, the sample clock's 1,193,180 / 132 Hz, and one
// at 24 kHz, which keeps the carrier's harmonics down too; then a high-pass near 60 Hz
// for the sub-bass that a small cone cannot move. Integers only, so that a render is
// the same on every machine.
struct SpeakerStage {
    int64_t last = 0;   // the previous frame's input
    int64_t s1 = 0;     // the low-pass's states (transposed direct form II); the
    int64_t s2_neg = 0; // second negated, which saves a move a frame
    int64_t low = 0;    // the high-pass's slow part, which it takes away
    bool operator==(const SpeakerStage&) const = default;
};

// The low-pass in Q14: (1 + z^-1) (1 + kStageZero z^-1 + z^-2) over
// 1 + kStageA1 z^-1 + kStageA2 z^-2. The poles are those of a 2nd-order low-pass at
// 3,000 Hz with Q 0.85 (bilinear, at 48 kHz); kStageZero is -2 cos(2 pi 9,039.24 /
// 48,000) = -0.755865.
constexpr int kStageShift = 14;
constexpr int64_t kStageZero = -12'384;
constexpr int64_t kStageA1 = -24'711;
constexpr int64_t kStageA2 = 10'363;
// The high-pass: its slow part moves 1/128 of the way to the output each frame, a
// corner of 59.9 Hz.
constexpr int kStageHighPassShift = 7;
// From the low-pass's output to the speaker's share, in 1/256 output units:
// kStageGain / 2^kStageGainShift is the cone's full travel kSpeakerScale * 256, over
// the frame's kTimerHz units and the low-pass's DC gain 2 (32768 + kStageZero) /
// (16384 + kStageA1 + kStageA2), times kStageLoudness / 64, which makes the speaker
// about as loud as the Sound Blaster.
constexpr int kStageGainShift = 24;
constexpr int64_t kStageLoudness = 60;
constexpr int64_t kStageGain =
    ((int64_t(1) << (22 + kStageGainShift)) * (16384 + kStageA1 + kStageA2) / 64 * kStageLoudness +
     (32768 + kStageZero) * int64_t(kTimerHz)) /
    (2 * (32768 + kStageZero) * int64_t(kTimerHz));

// How far the stage's share can go either way, in 1/256 output units, whatever the
// frames' input: the low-pass's output swings between -4,352,108 and 419,948 (its
// impulse response's negative and positive parts over a frame driven throughout,
// with the integers' rounding, at most 20 units of y, on top), and the high-pass's
// slow part never leaves the range that its input and 0 span, so the share lies
// within that range's width. Inside 16 bits with room to spare: the share alone needs
// no clamp (tests/pc/speaker_stage_test.cpp works the figures out).
constexpr int64_t kStageShareBound = 4'772'100;
static_assert(kStageShareBound < (int64_t(32767) << 8));

// One frame through the stage: in, the frame's time with the cone driven in
// 1/kSoundFrameHz clocks (0 to kTimerHz); out, the speaker's share of the frame's mean in
// 1/256 output units, negative while the cone is driven, as -driven * kSpeakerScale *
// 256 / kTimerHz is without the stage. Inline: it runs once a frame.
[[gnu::always_inline]] inline int64_t speaker_stage(SpeakerStage& st, int64_t driven) {
    const int64_t x = driven + st.last;
    st.last = driven;
    const int64_t y = x + st.s1;
    st.s1 = ((kStageZero * x - kStageA1 * y) >> kStageShift) - st.s2_neg;
    st.s2_neg = ((kStageA2 * y) >> kStageShift) - x;
    const int64_t share = ((y * -kStageGain) >> kStageGainShift) - st.low;
    st.low += share >> kStageHighPassShift;
    return share;
}

// The same step for a frame whose input is the last one's again, x its doubled input:
// speaker_stage(st, st.last) where x == 2 * st.last. Held runs of frames take it, with
// the zeros' product out of the loop.
[[gnu::always_inline]] inline int64_t speaker_stage_held(SpeakerStage& st, int64_t x) {
    const int64_t y = x + st.s1;
    st.s1 = ((kStageZero * x - kStageA1 * y) >> kStageShift) - st.s2_neg;
    st.s2_neg = ((kStageA2 * y) >> kStageShift) - x;
    const int64_t share = ((y * -kStageGain) >> kStageGainShift) - st.low;
    st.low += share >> kStageHighPassShift;
    return share;
}

struct SoundOutput {
    // Set by a host that renders sound (sound_output_start): only then do the port
    // writes queue their changes.
    bool enabled = false;
    // The speaker stage: on unless a host or a user turns it off, before the sound
    // starts. Off, the speaker's share is the exact integration of its pulses.
    bool speaker_filter = true;
    SpeakerStage stage;
    // Whether the DSP speaker has been on and the cone driven since the start, noted as
    // their changes are queued (sound_output_queue): a share not heard yet is exactly
    // zero, and the rendering leaves out its work.
    bool dac_heard = false;
    bool cone_heard = false;
    SoundEventQueue events;
    SoundLine line;
    uint64_t next_sound_frame = 0; // the next frame to render
    int64_t dc_last_in = 0;        // the DC filter's memory
    int64_t dc_out = 0;
};

// Queues a change of the devices for the rendering. Inline: the DSP's data byte comes
// every sample.
[[gnu::always_inline]] inline void sound_output_queue(SoundOutput& s, SoundEvent e) {
    if (e.kind == SoundEvent::Kind::DspSpeaker && e.value) s.dac_heard = true;
    if (e.kind == SoundEvent::Kind::Port61 && speaker_driven(e.value)) s.cone_heard = true;
    sound_event_push(s.events, e);
}

// Starts queueing from the devices' state `line` at time t; the next frame rendered
// is the one that holds t.
void sound_output_start(SoundOutput& s, const SoundLine& line, Clock t);

// Renders the next `sound_frames` mono frames at kSoundFrameHz, frame k covering the timer
// clocks [k * kTimerHz / kSoundFrameHz, (k + 1) * kTimerHz / kSoundFrameHz). The events
// up to the end of the last frame must be in the queue. Never blocks, allocates or
// logs: it runs in the audio callback.
void sound_output_render(SoundOutput& s, int16_t* out, std::size_t sound_frames);

// The same frames before the DC offset is removed, in 1/256 units of the 16-bit
// output: the DAC's level (held byte - 0x80, while the DSP speaker is on) times
// kDacScale plus the speaker's, -kSpeakerScale while the cone is driven, each
// averaged exactly over the frame; the speaker's through the speaker stage when it is
// on.
void sound_output_render_raw(SoundOutput& s, int32_t* out, std::size_t sound_frames);

} // namespace pc
