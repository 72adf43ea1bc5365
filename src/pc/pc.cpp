#include "pc/pc.h"

#include <algorithm>
#include <cstring>

namespace pc {

Pc::Pc(Host& h) : host_(h), ports_guarded_(h.interrupts_on_another_thread) {
    vectors_[kIrq0Vector] = Vector{system_timer_handler, nullptr};
}

void system_timer_handler(Pc& pc, void*) {
    ++pc.bios_ticks_;
    pc.port_out(kPicCommandPort, kPicEndOfInterrupt);
}

// ---------------------------------------------------------------- ports

namespace {
// Held only where interrupts run on another thread; elsewhere there is nothing to
// keep apart.
struct InterruptLock {
    Host& host;
    bool held;
    explicit InterruptLock(Host& h, bool wanted = true)
        : host(h), held(wanted && h.interrupts_on_another_thread) {
        if (held) host.lock_interrupts();
    }
    ~InterruptLock() {
        if (held) host.unlock_interrupts();
    }
    InterruptLock(const InterruptLock&) = delete;
    InterruptLock& operator=(const InterruptLock&) = delete;
};

// Out of line, so that the trace costs the sample path nothing but a test.
[[gnu::noinline, gnu::cold]] void trace_port(Pc::PortTrace& trace, uint16_t port, uint8_t value) {
    trace.emplace_back(port, value);
}
} // namespace

void Pc::port_out_guarded(uint16_t port, uint8_t value) {
    if (port_trace_) trace_port(*port_trace_, port, value);
    if (!sound_wanted_.load(std::memory_order_relaxed)) tell_sound_wanted(port, value);
    if (on_interrupt_side()) {
        port_out_device(port, value);
        return;
    }
    // The lock is recursive: held already or not does not matter.
    InterruptLock lock(host_, port_shared_with_interrupts(port));
    port_out_device(port, value);
}

void Pc::set_port_trace(PortTrace* trace) {
    port_trace_ = trace;
    ports_guarded_ = trace || host_.interrupts_on_another_thread;
}

void Pc::port_out_run(uint16_t port, const uint8_t* values, uint32_t n) {
    // A trace sees each write; 3C9h is no port of the interrupt side's, so nothing else
    // needs them one at a time.
    if (port == kVgaDacData && !port_trace_) {
        vga_dac_write_run(vga_, values, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) port_out(port, values[i]);
}

uint8_t Pc::port_in_guarded(uint16_t port) {
    if (!sound_wanted_.load(std::memory_order_relaxed)) tell_sound_wanted(port, -1);
    if (on_interrupt_side()) return port_in_device(port);
    InterruptLock lock(host_, port_shared_with_interrupts(port));
    return port_in_device(port);
}

// value: the byte written, or -1 for a read. Channel 0's control words and counts are
// the sample clock, not a sound device: a clock without a device makes no sound.
void Pc::tell_sound_wanted(uint16_t port, int value) {
    const Chip chip = port_chip(port);
    const bool timer2 =
        value >= 0 && (port == kTimerChannel2Port ||
                       (port == kTimerControlPort && timer_decode(uint8_t(value)).channel == 2));
    const bool sound = chip == Chip::Dsp || chip == Chip::SpeakerGate || timer2;
    if (sound && !sound_wanted_.exchange(true)) host_.sound_wanted(*this);
}

// Ports 0x40, 0x41 and 0x43; 0x42 is inline in pc.h.
void Pc::timer_out_control(uint16_t port, uint8_t value) {
    if (port == kTimerChannel0Port) {
        // Counted from the machine's present: the foreground's clock may trail the
        // interrupt side's by a little where they run on two threads.
        if (timer0_write(timer_.ch0, value)) timer0_start(timer_.ch0, std::max(now(), clock_));
    } else if (port == kTimerControlPort) {
        if (timer_control(timer_, value) == 2) sound_queue(SoundEvent::Kind::Timer2Control, value);
    }
}

void Pc::gate_out(uint8_t value) {
    speaker_gate_write(gate_, timer_.ch2, value, port_time());
    sound_queue(SoundEvent::Kind::Port61, value);
}

// What a reset leaves the DSP with: its speaker off and the DAC's byte.
void Pc::dsp_reset_queue() {
    sound_queue(SoundEvent::Kind::DspSpeaker, dsp_.speaker_on);
    sound_queue(SoundEvent::Kind::Dac, dsp_.dac);
}

uint8_t Pc::vga_in(uint16_t port) {
    if (port != kVgaInputStatus) return vga_port_read(vga_, port);
    host_.on_poll(*this, Poll::Retrace);
    return vga_input_status(now());
}

// ---------------------------------------------------------------- interrupts

void Pc::disable_interrupts() {
    host_.lock_interrupts();
    interrupt_flag_ = false;
}

void Pc::enable_interrupts() {
    interrupt_flag_ = true;
    check_irq0();
    host_.unlock_interrupts();
}

Vector Pc::get_vector(uint8_t number) const {
    InterruptLock lock(host_);
    return vectors_[number];
}

void Pc::set_vector(uint8_t number, Vector v) {
    InterruptLock lock(host_);
    vectors_[number] = v;
}

// The delivery of IRQ 0, inlined into run_until's loop, which delivers nearly all: of
// the one due now, or of a run of the `due` ones due from now on where the handler
// takes runs and nothing watches the ports.
inline void Pc::deliver(uint32_t due) {
    pic_.irq0_pending = false;
    pic_.irq0_in_service = true;
    in_interrupt_ = true;
    interrupt_flag_ = false;
    Vector v = vectors_[kIrq0Vector];
    if (v.run && !ports_guarded_)
        v.run(*this, v.context, due);
    else if (v.routine)
        v.routine(*this, v.context);
    in_interrupt_ = false;
    interrupt_flag_ = true; // the return restores the interrupted program's flags
    if (pending_continuation_.routine) {
        Vector next = take_continuation();
        next.routine(*this, next.context);
    }
}

void Pc::run_until(Clock t) {
    interrupt_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    TimerChannel0& c = timer_.ch0;
    while (c.counting && c.next_due <= t) {
        clock_ = c.next_due;
        c.next_due += c.divisor;
        // A delivery takes the request at once: it is pending only when it waits.
        if (interrupt_flag_ && !pic_.irq0_in_service && !in_interrupt_)
            deliver(uint32_t(std::min<Clock>((t - clock_) / c.divisor + 1, UINT32_MAX)));
        else
            pic_.irq0_pending = true;
    }
    if (t > clock_) clock_ = t;
}

void Pc::deliver_irq0() {
    deliver(1);
}

void Pc::direct_outputs(uint32_t n, const uint8_t* dsp, const uint8_t* counts) {
    if (n == 0) return;
    const Clock first = clock_;
    const uint32_t divisor = timer_.ch0.divisor;
    if (counts) {
        TimerChannel2& ch = timer_.ch2;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t count = 0;
            const bool loaded = timer2_write(ch, counts[k], first + Clock(k) * divisor, &count);
            if (loaded && ch.input.access == kTimerAccessLow && tap_)
                tap_->speaker_counts.push_back(counts[k]);
        }
    }
    if (dsp) {
        dsp_direct_run(dsp_, dsp, n);
        if (tap_) tap_->dsp_bytes.insert(tap_->dsp_bytes.end(), dsp, dsp + n);
    }
    if (sound_.enabled) {
        const uint32_t events = n * ((counts ? 1 : 0) + (dsp ? 1 : 0));
        SoundEventRun run{sound_.events};
        // The DSP's bytes alone go to the rendering as they are, one event for all.
        if (dsp && !counts && sound_event_dac_run(sound_.events, first, divisor, dsp, n)) {
        } else if (events > 0 && run.fits(events, first)) {
            using Kind = SoundEvent::Kind;
            Clock t = first;
            if (counts && dsp) {
                for (uint32_t k = 0; k < n; ++k, t += divisor) {
                    run.put(2 * k, t, Kind::Timer2Write, counts[k]);
                    run.put(2 * k + 1, t, Kind::Dac, dsp[k]);
                }
            } else {
                const Kind kind = dsp ? Kind::Dac : Kind::Timer2Write;
                const uint8_t* values = dsp ? dsp : counts;
                for (uint32_t k = 0; k < n; ++k, t += divisor) run.put(k, t, kind, values[k]);
            }
            run.publish(events);
        } else {
            for (uint32_t k = 0; k < n; ++k) {
                const Clock t = first + Clock(k) * divisor;
                if (counts)
                    sound_output_queue(sound_,
                                       SoundEvent{t, SoundEvent::Kind::Timer2Write, counts[k]});
                if (dsp) sound_output_queue(sound_, SoundEvent{t, SoundEvent::Kind::Dac, dsp[k]});
            }
        }
    }
    // Inside the handler: the end of interrupt delivers nothing here.
    pic_port_write(pic_, kPicCommandPort, kPicEndOfInterrupt);
    clock_ = first + Clock(n - 1) * divisor;
    timer_.ch0.next_due = clock_ + divisor;
}

// ---------------------------------------------------------------- video BIOS, keys

void Pc::bios_set_mode(uint8_t mode) {
    pc::bios_set_mode(bios_, vga_, mode);
    text_screen_clear(text_);
    host_.mode_changed(*this);
}

void Pc::bios_set_dac_block(uint16_t first, uint16_t count, const uint8_t* table) {
    vga_load_dac_block(vga_, first, count, table);
}

uint8_t Pc::bios_data_read(uint16_t offset) {
    if (offset == kKeyboardHead) host_.on_poll(*this, Poll::Keyboard);
    return bios_.data[offset & 0xFF];
}

bool Pc::keyboard_take(uint8_t& character, uint8_t& scan) {
    BiosKey key;
    if (!bios_keyboard_take(bios_, key)) return false;
    character = key.character;
    scan = key.scan;
    return true;
}

// ---------------------------------------------------------------- run time

void Pc::console_write(const char* text, std::size_t length) {
    // The run time writes its console in text mode: a line feed goes to the BIOS as
    // carriage return and line feed. The host gets the bytes as they are.
    for (std::size_t at = 0; at < length;) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
        const std::size_t n = end ? std::size_t(end - text) - at : length - at;
        teletype_write(text_, text + at, n);
        if (end) teletype_write(text_, "\r\n", 2);
        at += n + (end ? 1 : 0);
    }
    host_.console_write(text, length);
}
void Pc::console_write(const char* text) {
    console_write(text, std::strlen(text));
}
void Pc::error_write(const char* text) {
    host_.error_write(text, std::strlen(text));
}

uint8_t Pc::read_key() {
    if (has_pending_scan_) {
        has_pending_scan_ = false;
        return pending_scan_;
    }
    while (!bios_key_waiting(bios_)) host_.wait_key(*this);
    BiosKey key{};
    bios_keyboard_take(bios_, key);
    if (key.character == 0 || (key.character == 0xE0 && key.scan != 0)) {
        pending_scan_ = key.scan;
        has_pending_scan_ = true;
        return 0;
    }
    return key.character;
}

void Pc::exit_program(int status) {
    throw ProgramExit{status};
}

// ---------------------------------------------------------------- sound output

void Pc::sound_output_enable() {
    // The machine's clock: the rendering follows the interrupt side's time, which the
    // hosts move with run_until.
    sound_output_start(sound_, SoundLine{timer_.ch2, gate_, dsp_.dac, dsp_.speaker_on}, clock_);
}

} // namespace pc
