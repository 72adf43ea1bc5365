// The sound the machine makes: the DSP's DAC and the PC speaker, integrated exactly
// over output frames at the host's rate. One model for both hosts.
//
// The machine's port writes queue each change of what the speaker or the DAC does,
// stamped with its time (pc.h); the rendering replays them into a line of its own and
// averages its level over each frame. So the speaker keeps its carrier and the pulse
// widths their character. The DAC holds its last byte (zero-order hold) while the DSP
// speaker is on; the cone is driven while port 0x61 bit 1 is set and channel 2 is
// high. The DC offset goes through a one-pole filter.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pc/host.h"
#include "pc/speaker_gate.h"
#include "pc/timer.h"

namespace pc {

constexpr int kOutputRate = 48'000;

constexpr int32_t kDacScale = 96;        // 0x00 to 0xFF: -12,288 to 12,192
constexpr int32_t kSpeakerScale = 16384; // the cone's travel

// One change of what the speaker or the DAC does, stamped with its time. Timer and
// gate changes are the port writes themselves, replayed into the rendering's own
// channel 2; the DSP's are its effects, since what it takes depends on its status.
struct SoundEvent {
    enum class Kind : uint8_t { Timer2Control, Timer2Write, Port61, Dac, DspSpeaker };
    Clock time;
    Kind kind;
    uint8_t value;
};

// Fixed size, one writer (the port writes, serialised by the interrupt lock or by the
// guest) and one reader (the rendering): no allocation and no lock on either side.
struct SoundEventQueue {
    static constexpr uint32_t kCapacity = 4096;
    std::array<SoundEvent, kCapacity> ring{};
    std::atomic<uint32_t> head{0}; // written by the writer
    std::atomic<uint32_t> tail{0}; // written by the reader
    Clock last_time = 0;           // writer's: stamps never go back
    uint32_t dropped = 0;          // writer's: events lost to a full queue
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

struct SoundOutput {
    // Set by a host that renders sound (sound_output_start): only then do the port
    // writes queue their changes.
    bool enabled = false;
    SoundEventQueue events;
    SoundLine line;
    uint64_t next_frame = 0; // the next frame to render
    int64_t dc_last_in = 0;  // the DC filter's memory
    int64_t dc_out = 0;
};

// Starts queueing from the devices' state `line` at time t; the next frame rendered
// is the one that holds t.
void sound_output_start(SoundOutput& s, const SoundLine& line, Clock t);

// Renders the next `frames` mono frames at kOutputRate, frame k covering the timer
// clocks [k * kTimerHz / kOutputRate, (k + 1) * kTimerHz / kOutputRate). The events
// up to the end of the last frame must be in the queue. Never blocks, allocates or
// logs: it runs in the audio callback.
void sound_output_render(SoundOutput& s, int16_t* out, std::size_t frames);

// The same frames before the DC offset is removed, in 1/256 units of the 16-bit
// output: the DAC's level (held byte - 0x80, while the DSP speaker is on) times
// kDacScale plus the speaker's, -kSpeakerScale while the cone is driven, each
// averaged exactly over the frame.
void sound_output_render_raw(SoundOutput& s, int32_t* out, std::size_t frames);

} // namespace pc
