// The sound side of the virtual PC: timer channel 2 and the speaker gate, the Sound
// Blaster DSP, the queue of output changes that the sound rendering consumes, and the
// headless capture. Each device is a plain state machine fed with port writes and
// their time stamps; the rendering (sound_output.h) is separate from them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/host.h"

namespace pc {

// ---------------------------------------------------------------- timer channel 2

// Channel 2 of the 8253/8254, as far as the speaker uses it: mode 0 (interrupt on
// terminal count) with any access mode. In mode 0 a loaded count holds the output low
// for that many input clocks while the gate is high; then it goes high and stays.
// Other modes are not modelled: their output stays high.
struct TimerChannel2 {
    enum class Phase : uint8_t {
        High,     // output high
        Waiting,  // low, no count loaded yet (mode set, or the first of two bytes came)
        Counting, // low until low_until, high from then on
        Held,     // low, the gate is off with `remaining` clocks of the count to go
    };
    uint8_t access = 3; // 1 low byte only, 2 high byte only, 3 low then high
    uint8_t mode = 0;
    bool high_byte_next = false;
    uint8_t low_byte = 0;
    bool gate = false;
    Phase phase = Phase::High;
    Clock low_until = 0;
    uint32_t remaining = 0;
};

// A control word whose channel field selects channel 2. A counter-latch command
// changes nothing.
void timer2_control(TimerChannel2& ch, uint8_t control, Clock t);
// A count of 1 to 65,536 loaded in mode 0: low until it has run out, while the gate is
// high; held until the gate opens otherwise.
[[gnu::always_inline]] inline void timer2_load(TimerChannel2& ch, uint32_t count, Clock t) {
    if (ch.mode != 0) return;
    if (ch.gate) {
        ch.phase = TimerChannel2::Phase::Counting;
        ch.low_until = t + count;
    } else {
        ch.phase = TimerChannel2::Phase::Held;
        ch.remaining = count;
    }
}

// A byte written to port 0x42. Returns true when it completed a count, put in *count
// (1 to 65,536). Inline: the speaker output writes one a sample.
[[gnu::always_inline]] inline bool timer2_write(TimerChannel2& ch, uint8_t value, Clock t,
                                                uint32_t* count) {
    uint32_t n;
    switch (ch.access) {
    case 1:
        n = value;
        break;
    case 2:
        n = uint32_t(value) << 8;
        break;
    default:
        if (!ch.high_byte_next) {
            ch.low_byte = value;
            ch.high_byte_next = true;
            // The first of two bytes stops the count and drives the output low.
            if (ch.mode == 0) ch.phase = TimerChannel2::Phase::Waiting;
            return false;
        }
        ch.high_byte_next = false;
        n = uint32_t(ch.low_byte) | uint32_t(value) << 8;
        break;
    }
    if (n == 0) n = 65536;
    timer2_load(ch, n, t);
    *count = n;
    return true;
}
// Bit 0 of port 0x61.
void timer2_set_gate(TimerChannel2& ch, bool gate, Clock t);
bool timer2_output_high(const TimerChannel2& ch, Clock t);
// How long the output is high within [from, to), both in units of 1/scale input
// clock, for a span without a write or gate change in it.
// Inline: the rendering integrates the speaker over every frame it changes in.
[[gnu::always_inline]] inline uint64_t timer2_high_time(const TimerChannel2& ch, uint64_t from,
                                                        uint64_t to, uint32_t scale) {
    if (to <= from) return 0;
    switch (ch.phase) {
    case TimerChannel2::Phase::High:
        return to - from;
    case TimerChannel2::Phase::Counting: {
        uint64_t rise = ch.low_until * scale;
        return to > rise ? to - (from > rise ? from : rise) : 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- Sound Blaster DSP

// The DSP at base 0x220 with the direct commands: 0x10 (next byte to the DAC), 0x20
// (one byte of direct input), 0xD1 and 0xD3 (speaker on, off). Other commands are
// ignored. It can be absent (every port reads 0xFF) or slow (busy for a number of
// status reads after each byte, and a byte written while busy is lost).
struct Dsp {
    // The first four bytes, in this order, make the plain state (dsp_plain).
    bool present = true;
    bool in_reset = false;
    uint8_t busy_reads_left = 0;
    uint8_t busy_reads_per_byte = 0;
    bool data_next = false;     // a 0x10 came: the next byte goes to the DAC
    uint8_t input_level = 0x80; // what direct input samples: an idle line

    bool speaker_on = false;
    uint8_t dac = 0x80;
    bool read_ready = false;
    uint8_t read_data = 0xFF;
    uint32_t lost_bytes = 0;
};

enum class DspEffect : uint8_t { None, DacByte, SpeakerOn, SpeakerOff, Reset };

static_assert(offsetof(Dsp, present) == 0 && offsetof(Dsp, in_reset) == 1 &&
              offsetof(Dsp, busy_reads_left) == 2 && offsetof(Dsp, busy_reads_per_byte) == 3);
// Present, out of reset, not busy and never made busy: what the sample path meets on
// every access, told by one four-byte compare.
[[gnu::always_inline]] inline bool dsp_plain(const Dsp& dsp) {
    static constexpr uint8_t kPlain[4] = {1, 0, 0, 0};
    return std::memcmp(&dsp, kPlain, sizeof kPlain) == 0;
}

// Ports base + 6, + 0xA, + 0xC and + 0xE, given as offsets from the base. Inline: the
// sample path reads the status and writes the DSP twice a sample.
[[gnu::always_inline]] inline DspEffect dsp_port_write(Dsp& dsp, uint8_t offset, uint8_t value) {
    // The two bytes of a sample meet the plain state, where the busy count stays 0 and
    // none of these tests can refuse them.
    if (!(offset == 0xC && dsp_plain(dsp))) [[unlikely]] {
        if (!dsp.present) return DspEffect::None;
        if (offset == 0x6) {
            if (value & 1) {
                dsp.in_reset = true;
                return DspEffect::None;
            }
            if (!dsp.in_reset) return DspEffect::None;
            dsp.in_reset = false;
            dsp.busy_reads_left = 0;
            dsp.data_next = false;
            dsp.speaker_on = false;
            dsp.dac = 0x80;
            dsp.read_ready = true; // a DSP that has come out of reset answers 0xAA
            dsp.read_data = 0xAA;
            return DspEffect::Reset;
        }
        if (offset != 0xC || dsp.in_reset) return DspEffect::None;
        if (dsp.busy_reads_left > 0) {
            ++dsp.lost_bytes;
            return DspEffect::None;
        }
        dsp.busy_reads_left = dsp.busy_reads_per_byte;
    }
    if (dsp.data_next) {
        dsp.data_next = false;
        dsp.dac = value;
        return DspEffect::DacByte;
    }
    switch (value) {
    case 0x10:
        dsp.data_next = true;
        return DspEffect::None;
    case 0x20:
        dsp.read_data = dsp.input_level;
        dsp.read_ready = true;
        return DspEffect::None;
    case 0xD1:
        dsp.speaker_on = true;
        return DspEffect::SpeakerOn;
    case 0xD3:
        dsp.speaker_on = false;
        return DspEffect::SpeakerOff;
    default:
        return DspEffect::None;
    }
}

[[gnu::always_inline]] inline uint8_t dsp_port_read(Dsp& dsp, uint8_t offset) {
    if (offset == 0xC && dsp_plain(dsp)) [[likely]]
        return 0x7F;
    if (!dsp.present) return 0xFF;
    switch (offset) {
    case 0xA:
        dsp.read_ready = false;
        return dsp.read_data;
    case 0xC:
        if (dsp.in_reset) return 0xFF;
        if (dsp.busy_reads_left > 0) {
            --dsp.busy_reads_left;
            return 0xFF;
        }
        return 0x7F;
    case 0xE:
        return dsp.read_ready ? 0xFF : 0x7F;
    default:
        return 0xFF;
    }
}

// ---------------------------------------------------------------- output changes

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

// ---------------------------------------------------------------- rendering state

// What the speaker cone and the DAC see: the replayed channel 2, the gate port and
// the DAC's held byte.
struct SoundLine {
    TimerChannel2 timer2;
    uint8_t port61 = 0;
    uint8_t dac = 0x80;
    bool dsp_speaker_on = false;
};

// The rendering's progress: the next frame, and the DC filter's memory.
struct SoundRender {
    SoundLine line;
    uint64_t next_frame = 0;
    int64_t dc_last_in = 0;
    int64_t dc_out = 0;
};

// ---------------------------------------------------------------- capture

// The headless host's record of what the engine put out: each data byte that the DSP
// took after a 0x10 command, and each count written to channel 2 in low-byte-only
// access. Off unless a host turns it on.
struct SoundCapture {
    bool enabled = false;
    std::vector<uint8_t> dsp_bytes;
    std::vector<uint8_t> speaker_counts;
};

// ---------------------------------------------------------------- all of it

struct SoundDevices {
    uint8_t port61 = 0;
    TimerChannel2 timer2;
    Dsp dsp;
    // Set by a host that renders sound (sound_output_enable): only then do the port
    // writes queue their changes.
    bool output_enabled = false;
    SoundEventQueue events;
    SoundRender render;
    SoundCapture capture;
};

} // namespace pc
