#include "pc/sound_devices.h"

#include <algorithm>

#include "pc/pc.h"

namespace pc {

// ---------------------------------------------------------------- timer channel 2

void timer2_control(TimerChannel2& ch, uint8_t control, Clock) {
    uint8_t access = (control >> 4) & 3;
    if (access == 0) return; // counter latch
    ch.access = access;
    ch.mode = (control >> 1) & 7;
    ch.high_byte_next = false;
    // Setting mode 0 drives the output low until a count has run out.
    ch.phase = ch.mode == 0 ? TimerChannel2::Phase::Waiting : TimerChannel2::Phase::High;
}

void timer2_set_gate(TimerChannel2& ch, bool gate, Clock t) {
    if (gate == ch.gate) return;
    ch.gate = gate;
    if (!gate && ch.phase == TimerChannel2::Phase::Counting) {
        if (t < ch.low_until) {
            ch.phase = TimerChannel2::Phase::Held;
            ch.remaining = uint32_t(ch.low_until - t);
        } else {
            ch.phase = TimerChannel2::Phase::High;
        }
    } else if (gate && ch.phase == TimerChannel2::Phase::Held) {
        ch.phase = TimerChannel2::Phase::Counting;
        ch.low_until = t + ch.remaining;
    }
}

bool timer2_output_high(const TimerChannel2& ch, Clock t) {
    switch (ch.phase) {
    case TimerChannel2::Phase::High:
        return true;
    case TimerChannel2::Phase::Counting:
        return t >= ch.low_until;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- port dispatch

// The sound ports that the sample path does not use on every sample; pc.h decodes
// 0x22C and 0x42 inline, and passes everything it does not own itself here.
void devices_port_out(Pc& pc, uint16_t port, uint8_t value) {
    SoundDevices& s = pc.sound;
    switch (port) {
    case 0x226:
        sound_dsp_out(pc, 0x6, value);
        return;
    case 0x43:
        if ((value >> 6) != 2) return; // channels 0 and 1 are pc.cpp's
        timer2_control(s.timer2, value, pc.port_time());
        sound_queue(pc, SoundEvent::Kind::Timer2Control, value);
        return;
    case 0x61:
        s.port61 = value;
        timer2_set_gate(s.timer2, (value & 1) != 0, pc.port_time());
        sound_queue(pc, SoundEvent::Kind::Port61, value);
        return;
    default:
        return;
    }
}

uint8_t devices_port_in(Pc& pc, uint16_t port) {
    switch (port) {
    case 0x61:
        return pc.sound.port61;
    case 0x22A:
    case 0x22E:
        return dsp_port_read(pc.sound.dsp, uint8_t(port - 0x220));
    default:
        return 0xFF;
    }
}

} // namespace pc
