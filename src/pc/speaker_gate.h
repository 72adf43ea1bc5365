// System control port B, as far as the speaker goes.
//
// Port  Dir  Bits      What the emulation does
// 0x61  W    bit 0     timer channel 2's gate (timer.h)
//            bit 1     speaker data: while set, the cone follows channel 2's output
//            others    kept, without effect
// 0x61  R    all       the byte last written (no refresh toggle in bit 4, no channel 2
//                      output in bit 5)
#pragma once

#include <cstdint>

#include "pc/host.h"
#include "pc/timer.h"

namespace pc {

constexpr uint16_t kSpeakerGatePort = 0x61;
constexpr uint8_t kGateTimer2 = 0x01;  // bit 0: timer channel 2's gate
constexpr uint8_t kGateSpeaker = 0x02; // bit 1: the cone follows channel 2

struct SpeakerGate {
    uint8_t value = 0;
};

// Whether the cone follows channel 2, for a value of port 0x61.
constexpr bool speaker_driven(uint8_t port61) {
    return (port61 & kGateSpeaker) != 0;
}

// A write to port 0x61 at time t, with the channel 2 that its bit 0 gates.
inline void speaker_gate_write(SpeakerGate& gate, TimerChannel2& ch2, uint8_t value, Clock t) {
    gate.value = value;
    timer2_set_gate(ch2, (value & kGateTimer2) != 0, t);
}

} // namespace pc
