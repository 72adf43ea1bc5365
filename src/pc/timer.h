// The 8254 programmable interval timer: channel 0 raises IRQ 0, channel 2 drives the
// PC speaker. Input clock kTimerHz (1,193,180 Hz). Channel 1 (memory refresh) is absent.
//
// Port  Dir  Bits                      What the emulation does
// 0x40  W    channel 0 count           per its access mode; a whole count (0 = 65,536)
//                                      becomes the divisor, and IRQ 0 comes every divisor
//                                      clocks from the write on, in every mode
// 0x41  W    channel 1 count           ignored
// 0x42  W    channel 2 count           per its access mode; in mode 0 a whole count holds
//                                      the output low for that many clocks while the gate
//                                      (port 0x61 bit 0) is high; the first byte of a
//                                      low-then-high pair stops the count, output low
// 0x43  W    7-6 channel (3 read-back) channel 0: IRQ 0 stops until its next whole count
//            5-4 access: 0 latch,      channel 2: takes access and mode; mode 0 drives the
//                1 low, 2 high,        output low until a count has run out, the other
//                3 low then high       modes leave it high (not modelled further)
//            3-1 mode, 0 BCD           latch and read-back commands change nothing; BCD
//                                      counting is not modelled
// 0x40-0x43  R                         0xFF: no latches or status are read back
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace pc {

constexpr uint16_t kTimerChannel0Port = 0x40;
constexpr uint16_t kTimerChannel1Port = 0x41;
constexpr uint16_t kTimerChannel2Port = 0x42;
constexpr uint16_t kTimerControlPort = 0x43;

// A control word's fields: channel (bits 7-6), access (5-4), mode (3-1); bit 0 clear
// counts in binary.
constexpr uint8_t kTimerReadBack = 3; // in the channel field
constexpr uint8_t kTimerAccessLatch = 0;
constexpr uint8_t kTimerAccessLow = 1;
constexpr uint8_t kTimerAccessHigh = 2;
constexpr uint8_t kTimerAccessLowHigh = 3;
constexpr uint8_t kTimerModeTerminalCount = 0; // mode 0: interrupt on terminal count
constexpr uint8_t kTimerModeSquareWave = 3;

constexpr uint8_t timer_control_word(uint8_t channel, uint8_t access, uint8_t mode) {
    return uint8_t(channel << 6 | access << 4 | mode << 1);
}
// The control words the engine writes.
// Channel 0, low then high byte, square wave: the sample clock.
constexpr uint8_t kTimer0Mode3LowHigh =
    timer_control_word(0, kTimerAccessLowHigh, kTimerModeSquareWave);
// Channel 2, low then high byte, mode 0: the speaker's first count.
constexpr uint8_t kTimer2Mode0LowHigh =
    timer_control_word(2, kTimerAccessLowHigh, kTimerModeTerminalCount);
// Channel 2, low byte only, mode 0: from then on each byte is a whole count.
constexpr uint8_t kTimer2Mode0Low = timer_control_word(2, kTimerAccessLow, kTimerModeTerminalCount);
static_assert(kTimer0Mode3LowHigh == 0x36 && kTimer2Mode0LowHigh == 0xB0 &&
              kTimer2Mode0Low == 0x90);

// The byte order of a counter's access mode, the same on both channels.
struct CounterInput {
    uint8_t access = kTimerAccessLowHigh;
    bool high_byte_next = false;
    uint8_t low_byte = 0;
};

// A byte written to a counter. True when it completes a count, put in count (1 to
// 65,536).
[[gnu::always_inline]] inline bool counter_input_byte(CounterInput& in, uint8_t value,
                                                      uint32_t& count) {
    uint32_t n;
    switch (in.access) {
    case kTimerAccessLow:
        n = value;
        break;
    case kTimerAccessHigh:
        n = uint32_t(value) << 8;
        break;
    default:
        if (!in.high_byte_next) {
            in.low_byte = value;
            in.high_byte_next = true;
            return false;
        }
        in.high_byte_next = false;
        n = uint32_t(in.low_byte) | uint32_t(value) << 8;
        break;
    }
    count = n == 0 ? 65536 : n;
    return true;
}

// The periodic interrupt source.
struct TimerChannel0 {
    CounterInput input;
    uint8_t mode = kTimerModeSquareWave;
    bool counting = true;
    uint32_t divisor = 65536;
    Clock next_due = 65536;
    Clock started = 0; // when the count last began: IRQ 0 comes every divisor from here
};

// In mode 0 (interrupt on terminal count) a loaded count holds the output low for that
// many input clocks while the gate is high; then it goes high and stays.
struct TimerChannel2 {
    enum class Phase : uint8_t {
        High,     // output high
        Waiting,  // low, no count loaded yet (mode set, or the first of two bytes came)
        Counting, // low until low_until, high from then on
        Held,     // low, the gate is off with `remaining` clocks of the count to go
    };
    CounterInput input;
    uint8_t mode = kTimerModeTerminalCount;
    bool gate = false;
    Phase phase = Phase::High;
    Clock low_until = 0;
    uint32_t remaining = 0;
};

struct Timer {
    TimerChannel0 ch0;
    TimerChannel2 ch2;
};

// A control word, taken apart.
struct TimerControlWord {
    uint8_t channel; // 0 to 2, or kTimerReadBack
    uint8_t access;  // kTimerAccessLatch is the counter-latch command
    uint8_t mode;
};
constexpr TimerControlWord timer_decode(uint8_t control) {
    return {uint8_t(control >> 6), uint8_t((control >> 4) & 3), uint8_t((control >> 1) & 7)};
}

// A control word written to port 0x43: the channel it names takes it. Returns that
// channel (kTimerReadBack for read-back).
uint8_t timer_control(Timer& timer, uint8_t control);
// Channel 2's part of it; the sound output replays channel 2 with it.
void timer2_control(TimerChannel2& ch, TimerControlWord word);

// A byte written to port 0x40. True once it completes a count: the caller then starts
// the period (timer0_start) at the moment of the write.
inline bool timer0_write(TimerChannel0& ch, uint8_t value) {
    uint32_t count;
    if (!counter_input_byte(ch.input, value, count)) return false;
    ch.divisor = count;
    return true;
}
inline void timer0_start(TimerChannel0& ch, Clock t) {
    ch.counting = true;
    ch.started = t;
    ch.next_due = t + ch.divisor;
}

// A count of 1 to 65,536 loaded in mode 0: low until it has run out, while the gate is
// high; held until the gate opens otherwise.
[[gnu::always_inline]] inline void timer2_load(TimerChannel2& ch, uint32_t count, Clock t) {
    if (ch.mode != kTimerModeTerminalCount) return;
    if (ch.gate) {
        ch.phase = TimerChannel2::Phase::Counting;
        ch.low_until = t + count;
    } else {
        ch.phase = TimerChannel2::Phase::Held;
        ch.remaining = count;
    }
}

// A byte written to port 0x42 at time t. Returns true when it completed a count, put
// in *count. Inline: the speaker output writes one a sample.
[[gnu::always_inline]] inline bool timer2_write(TimerChannel2& ch, uint8_t value, Clock t,
                                                uint32_t* count) {
    uint32_t n;
    if (!counter_input_byte(ch.input, value, n)) {
        // The first of two bytes stops the count and drives the output low.
        if (ch.mode == kTimerModeTerminalCount) ch.phase = TimerChannel2::Phase::Waiting;
        return false;
    }
    timer2_load(ch, n, t);
    *count = n;
    return true;
}

// The gate input, port 0x61 bit 0.
void timer2_set_gate(TimerChannel2& ch, bool gate, Clock t);
bool timer2_output_high(const TimerChannel2& ch, Clock t);
// How long the output is high within [from, to), both in units of 1/scale input
// clock, for a span without a write or gate change in it. Inline: the sound output
// integrates the speaker over every frame it changes in.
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

} // namespace pc
