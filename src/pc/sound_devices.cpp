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

namespace {
void timer2_load(TimerChannel2& ch, uint32_t count, Clock t) {
    if (ch.mode != 0) return;
    if (ch.gate) {
        ch.phase = TimerChannel2::Phase::Counting;
        ch.low_until = t + count;
    } else {
        ch.phase = TimerChannel2::Phase::Held;
        ch.remaining = count;
    }
}
} // namespace

bool timer2_write(TimerChannel2& ch, uint8_t value, Clock t, uint32_t* count) {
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

uint64_t timer2_high_time(const TimerChannel2& ch, uint64_t from, uint64_t to, uint32_t scale) {
    if (to <= from) return 0;
    switch (ch.phase) {
    case TimerChannel2::Phase::High:
        return to - from;
    case TimerChannel2::Phase::Counting: {
        uint64_t rise = ch.low_until * scale;
        return to > rise ? to - std::max(from, rise) : 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- DSP

namespace {
// Inlined into the port dispatch: the sample path writes the DSP twice a sample.
[[gnu::always_inline]] inline DspEffect dsp_write_port(Dsp& dsp, uint8_t offset, uint8_t value) {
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

[[gnu::always_inline]] inline uint8_t dsp_read_port(Dsp& dsp, uint8_t offset) {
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

} // namespace

DspEffect dsp_port_write(Dsp& dsp, uint8_t offset, uint8_t value) {
    return dsp_write_port(dsp, offset, value);
}
uint8_t dsp_port_read(Dsp& dsp, uint8_t offset) {
    return dsp_read_port(dsp, offset);
}

// ---------------------------------------------------------------- the queue

void sound_event_push(SoundEventQueue& q, SoundEvent e) {
    uint32_t head = q.head.load(std::memory_order_relaxed);
    uint32_t tail = q.tail.load(std::memory_order_acquire);
    if (head - tail >= SoundEventQueue::kCapacity) {
        ++q.dropped;
        return;
    }
    // The foreground's clock may lag the interrupts' on a real-time host.
    e.time = std::max(e.time, q.last_time);
    q.last_time = e.time;
    q.ring[head % SoundEventQueue::kCapacity] = e;
    q.head.store(head + 1, std::memory_order_release);
}

const SoundEvent* sound_event_peek(const SoundEventQueue& q) {
    uint32_t tail = q.tail.load(std::memory_order_relaxed);
    if (q.head.load(std::memory_order_acquire) == tail) return nullptr;
    return &q.ring[tail % SoundEventQueue::kCapacity];
}

void sound_event_pop(SoundEventQueue& q) {
    q.tail.store(q.tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// ---------------------------------------------------------------- port dispatch

namespace {
void queue(Pc& pc, SoundEvent::Kind kind, uint8_t value) {
    if (pc.sound.output_enabled)
        sound_event_push(pc.sound.events, SoundEvent{pc.now(), kind, value});
}

void dsp_out(Pc& pc, uint16_t port, uint8_t value) {
    SoundDevices& s = pc.sound;
    switch (dsp_write_port(s.dsp, uint8_t(port - 0x220), value)) {
    case DspEffect::None:
        return;
    case DspEffect::DacByte:
        if (s.capture.enabled) s.capture.dsp_bytes.push_back(value);
        queue(pc, SoundEvent::Kind::Dac, value);
        return;
    case DspEffect::SpeakerOn:
        queue(pc, SoundEvent::Kind::DspSpeaker, 1);
        return;
    case DspEffect::SpeakerOff:
        queue(pc, SoundEvent::Kind::DspSpeaker, 0);
        return;
    case DspEffect::Reset:
        queue(pc, SoundEvent::Kind::DspSpeaker, 0);
        queue(pc, SoundEvent::Kind::Dac, 0x80);
        return;
    }
}
} // namespace

void devices_port_out(Pc& pc, uint16_t port, uint8_t value) {
    SoundDevices& s = pc.sound;
    switch (port) {
    case 0x22C:
    case 0x226:
        dsp_out(pc, port, value);
        return;
    case 0x42: {
        uint32_t count = 0;
        bool loaded = timer2_write(s.timer2, value, pc.now(), &count);
        if (loaded && s.timer2.access == 1 && s.capture.enabled)
            s.capture.speaker_counts.push_back(value);
        queue(pc, SoundEvent::Kind::Timer2Write, value);
        return;
    }
    case 0x43:
        if ((value >> 6) != 2) return; // channels 0 and 1 are pc.cpp's
        timer2_control(s.timer2, value, pc.now());
        queue(pc, SoundEvent::Kind::Timer2Control, value);
        return;
    case 0x61:
        s.port61 = value;
        timer2_set_gate(s.timer2, (value & 1) != 0, pc.now());
        queue(pc, SoundEvent::Kind::Port61, value);
        return;
    default:
        return;
    }
}

uint8_t devices_port_in(Pc& pc, uint16_t port) {
    if (port == 0x22C) [[likely]]
        return dsp_read_port(pc.sound.dsp, 0xC);
    switch (port) {
    case 0x61:
        return pc.sound.port61;
    case 0x22A:
    case 0x22C:
    case 0x22E:
        return dsp_port_read(pc.sound.dsp, uint8_t(port - 0x220));
    default:
        return 0xFF;
    }
}

} // namespace pc
