// The virtual PC: the ports, vectors and BIOS, DOS and run-time services that the
// system's code talks to. It knows nothing of the layers above it, nor of SDL.
//
// This file holds the machine's clock, the interrupt vectors, the interrupt flag with
// the delivery of IRQ 0, and the port accesses, which the one port map (port_map.h)
// sends to the chips. Each chip is a plain state machine in a file of its own that
// opens with its register table; none of them knows this one.
//
// Services: video BIOS and keyboard buffer (bios.h), DOS files and memory (dos.h),
// the sound the machine makes (sound_output.h), the run time's console, key read and
// exit (here). What the machine asks of its host: host.h.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/dsp.h"
#include "pc/host.h"
#include "pc/pic.h"
#include "pc/port_map.h"
#include "pc/sound_output.h"
#include "pc/speaker_gate.h"
#include "pc/text_screen.h"
#include "pc/timer.h"
#include "pc/vga.h"

namespace pc {

// Unwinds from exit_program to the host, so that it can restore the terminal, the
// window and the sound before the process ends.
struct ProgramExit {
    int status;
};

// Runs a program until it returns or exits; returns its status.
template <class Program> int run_program(Program&& program) {
    try {
        return program();
    } catch (const ProgramExit& e) {
        return e.status;
    }
}

struct Pc;

// The interrupt vector of IRQ 0, the timer's line.
constexpr uint8_t kIrq0Vector = 8;

// An interrupt handler: a plain function with the state it works on.
struct Vector {
    void (*routine)(Pc&, void*) = nullptr;
    void* context = nullptr;
    // Optional: the same handler for a run of up to `due` interrupts that fall due one
    // after another, where nothing watches the ports between them (no trace, and the
    // interrupts on the host's one thread). Equivalent to a call of routine for each,
    // each at its own time: it begins at the first one's, moves on through the others
    // with Pc::direct_outputs, and stops after one that asks to continue.
    void (*run)(Pc&, void*, uint32_t due) = nullptr;
    bool operator==(const Vector&) const = default;
};

// Where the machine copies what the engine put out, for a host that records it: each data
// byte that the DSP took after a 0x10 command, each count written to channel 2 (low byte).
struct SoundTap {
    std::vector<uint8_t> dsp_bytes;
    std::vector<uint8_t> speaker_counts;
};

struct Pc {
    explicit Pc(Host& host);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // --- ports ---
    [[gnu::always_inline]] void port_out(uint16_t port, uint8_t value);
    [[gnu::always_inline]] uint8_t port_in(uint16_t port);
    // A string output: the same as port_out of values[0..n) in turn; 3C9h as a block.
    void port_out_run(uint16_t port, const uint8_t* values, uint32_t n);
    // When set, every port write is appended here, in order (for tests).
    using PortTrace = std::vector<std::pair<uint16_t, uint8_t>>;
    void set_port_trace(PortTrace* trace);

    // --- interrupt flag and IRQ 0 ---
    void disable_interrupts();
    void enable_interrupts();
    bool interrupts_enabled() const { return interrupt_flag_; }
    bool in_interrupt() const { return in_interrupt_; }
    Vector get_vector(uint8_t number) const;   // DOS 35h
    void set_vector(uint8_t number, Vector v); // DOS 25h
    // Called by a handler before it returns: the routine runs right after the
    // handler, with interrupts enabled, before the interrupted code goes on.
    void continue_into(void (*routine)(Pc&, void*), void* context) {
        pending_continuation_ = Vector{routine, context};
    }
    // The continuation asked for and not yet run, which is then forgotten.
    Vector take_continuation() { return std::exchange(pending_continuation_, Vector{}); }
    // Delivers every IRQ 0 due up to time t, each at its own time, and leaves the
    // clock at t. The hosts' only way to move time; a host whose interrupts run on
    // another thread calls it there, holding the interrupt lock.
    void run_until(Clock t);
    // The time up to which IRQ 0 has been delivered: inside a handler, its own time.
    Clock clock() const { return clock_; }
    // The time that the guest sees now.
    Clock now() const { return host_.now(*this); }
    // The time stamp of a port access by a device. Inside the interrupt handler the
    // machine's clock is the time on every host, so the host is not asked there. Read
    // only where port accesses are serialised (one thread, or the interrupt lock).
    Clock port_time() const { return in_interrupt_ ? clock_ : host_.now(*this); }
    // Counted by the system's timer handler.
    uint32_t bios_ticks() const { return bios_ticks_; }

    // --- inside a run of interrupts (Vector::run) ---
    // Whether the DSP takes a direct output and its byte as one sample (dsp.h).
    bool dsp_direct_ready() const { return pc::dsp_direct_ready(dsp_); }
    // The present interrupt of the run and the n - 1 after it, each at its own time,
    // as far as the devices go: equivalent to these port accesses in each, in order,
    //   dsp given:    a ready read of 0x22C, 0x10 written to it
    //   counts given: counts[k] written to port 0x42
    //   dsp given:    a ready read of 0x22C, dsp[k] written to it
    //   0x20 written to port 0x20, the end of interrupt.
    // Once a run, n at most its due; time stands at the last of them afterwards. dsp
    // needs dsp_direct_ready().
    void direct_outputs(uint32_t n, const uint8_t* dsp, const uint8_t* counts);

    // --- video BIOS and VGA ---
    void bios_set_mode(uint8_t mode);                                              // int 10h, 00h
    void bios_set_dac_block(uint16_t first, uint16_t count, const uint8_t* table); // 1012h
    // The VGA's display memory, which the guest draws in; with the DAC, the mode and the
    // blanking, what the monitor shows.
    std::array<uint8_t, 65536>& frame_buffer() { return vga_.memory; }
    const std::array<uint8_t, 65536>& frame_buffer() const { return vga_.memory; }
    const std::array<uint8_t, 768>& dac() const { return vga_.dac; }
    uint8_t video_mode() const { return vga_.mode; }
    bool screen_blanked() const { return vga_.blanked(); }
    const TextScreen& text_screen() const { return text_; } // mode 3's, the console's

    // --- BIOS data area (segment 0040h) and keyboard ---
    // A read by the guest: a read of the buffer's head tells the host that the guest
    // polls the keyboard.
    uint8_t bios_data_read(uint16_t offset);
    // Whether a key is in the buffer, for the host (the guest is not polling).
    bool key_waiting() const { return bios_key_waiting(bios_); }
    // The keyboard puts a key in the BIOS buffer; false when the buffer is full.
    bool keyboard_put(uint8_t character, uint8_t scan) {
        return bios_keyboard_put(bios_, BiosKey{character, scan});
    }
    // Takes the oldest key out of the buffer without waiting; false when empty.
    bool keyboard_take(uint8_t& character, uint8_t& scan);
    // Whether read_key still holds the scan code of an extended key it gave 0 for.
    bool read_key_pending() const { return has_pending_scan_; }

    // --- run time: console, keys, heap, exit, arguments ---
    void console_write(const char* text, std::size_t length);
    void console_write(const char* text);
    // Standard error, for the messages of a show that cannot go on.
    void error_write(const char* text);
    // Key read without echo: 0 and then the scan code for an extended key.
    uint8_t read_key();
    // nullptr when the heap is exhausted
    void* heap_allocate(std::size_t bytes) { return pc::heap_allocate(dos_, bytes); }
    [[noreturn]] void exit_program(int status);
    // arguments()[0]: the program's own path
    const std::vector<std::string>& arguments() const { return arguments_; }
    void set_arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }

    // --- DOS and run-time files (handles >= 5, -1 on failure) ---
    // A name that the folder does not hold may be a file embedded in the program's own.
    int file_open(const char* name) {
        return dos_open(dos_, name, arguments_.empty() ? nullptr : arguments_[0].c_str());
    }
    // bytes read, -1 on error
    int32_t file_read(int handle, void* buffer, uint32_t count) {
        return dos_read(dos_, handle, buffer, count);
    }
    // new position or -1
    int64_t file_seek(int handle, int64_t offset, int whence) {
        return dos_seek(dos_, handle, offset, whence);
    }
    int64_t file_length(int handle) { return dos_file_length(dos_, handle); }
    void file_close(int handle) { dos_close(dos_, handle); }
    int open_files() const { return dos_open_files(dos_); }

    // --- DOS memory: paragraphs of 16 bytes from a limited pool ---
    // nullptr when the pool cannot give them
    uint8_t* dos_allocate(uint32_t paragraphs) { return pc::dos_allocate(dos_, paragraphs); }
    std::size_t dos_memory_used() const { return dos_.memory.used; }
    // Limits that tests lower to reach "no memory".
    void set_dos_pool_limit(std::size_t bytes) { dos_.memory.limit = bytes; }
    void set_heap_limit(std::size_t bytes) { dos_.heap.limit = bytes; }

    // --- the sound the machine makes (sound_output.h) ---
    // Starts queueing the devices' changes for the rendering, from their state at this
    // moment of the machine's clock. A host that renders calls it once, before the
    // guest runs.
    void sound_output_enable();
    bool sound_output_enabled() const { return sound_.enabled; }
    // The speaker stage, the cone behind the pulses (sound_output.h): on unless turned
    // off here, before the host starts the sound.
    void set_speaker_filter(bool on) { sound_.speaker_filter = on; }
    bool speaker_filter() const { return sound_.speaker_filter; }
    // The next `sound_frames` frames at kSoundFrameHz; the machine has run (run_until) at
    // least to the end of the last. Never blocks, allocates or logs.
    void sound_render(int16_t* out, std::size_t sound_frames) {
        sound_output_render(sound_, out, sound_frames);
    }
    void sound_render_raw(int32_t* out, std::size_t sound_frames) {
        sound_output_render_raw(sound_, out, sound_frames);
    }
    // The first frame that the next sound_render renders.
    uint64_t sound_next_frame() const { return sound_.next_sound_frame; }
    // A host that records the engine's output installs its tap here (nullptr: none).
    void set_sound_tap(SoundTap* tap) { tap_ = tap; }

    // --- the chips as they are, for tests and tools; a DSP that is absent or slow ---
    const Timer& timer() const { return timer_; }
    const Pic& pic() const { return pic_; }
    const Dsp& dsp() const { return dsp_; }
    const SpeakerGate& speaker_gate() const { return gate_; }
    const Vga& vga() const { return vga_; }
    const SoundOutput& sound_output() const { return sound_; }
    void configure_dsp(bool present, uint8_t busy_reads_per_byte) {
        dsp_.present = present;
        dsp_.busy_reads_per_byte = busy_reads_per_byte;
    }

  private:
    Host& host_;
    // A trace, or a host with interrupts on another thread (whose flag is set before
    // the machine is built): one test on the fast path of every port access.
    bool ports_guarded_;
    // Whether the host has been told that the guest uses a sound device.
    std::atomic<bool> sound_wanted_{false};
    // The thread that last ran run_until. A host whose interrupts run on a thread of
    // their own holds the interrupt lock while it runs the machine, so the port
    // accesses on that thread (the interrupt side's, five a sample) need not take it.
    std::atomic<std::thread::id> interrupt_thread_{};
    bool on_interrupt_side() const {
        return interrupt_thread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Side by side, so that an interrupt's entry and return store them together.
    Pic pic_;
    bool interrupt_flag_ = true;
    bool in_interrupt_ = false;
    Clock clock_ = 0;
    Vector pending_continuation_{};
    Timer timer_;
    Dsp dsp_;
    SpeakerGate gate_;
    SoundTap* tap_ = nullptr;
    PortTrace* port_trace_ = nullptr;
    uint32_t bios_ticks_ = 0;
    uint8_t pending_scan_ = 0; // the run time's key read: the second code of a key
    bool has_pending_scan_ = false;
    std::array<Vector, 256> vectors_{};
    Bios bios_;
    Vga vga_;
    TextScreen text_;
    SoundOutput sound_;
    Dos dos_;
    std::vector<std::string> arguments_;

    friend void system_timer_handler(Pc& pc, void*);

    // With a trace, or with interrupts on another thread: out of line.
    void port_out_guarded(uint16_t port, uint8_t value);
    uint8_t port_in_guarded(uint16_t port);
    void tell_sound_wanted(uint16_t port, int value);
    // The port map.
    [[gnu::always_inline]] void port_out_device(uint16_t port, uint8_t value);
    [[gnu::always_inline]] uint8_t port_in_device(uint16_t port);
    // The chips' wiring: time stamps, the tap and the sound output's queue.
    [[gnu::always_inline]] void dsp_out(uint8_t offset, uint8_t value);
    [[gnu::always_inline]] void timer_out(uint16_t port, uint8_t value);
    [[gnu::always_inline]] void sound_queue(SoundEvent::Kind kind, uint8_t value);
    void timer_out_control(uint16_t port, uint8_t value);
    void gate_out(uint8_t value);
    void dsp_reset_queue();
    uint8_t vga_in(uint16_t port);
    void deliver_irq0();
    [[gnu::always_inline]] void deliver(uint32_t due);
    [[gnu::always_inline]] void check_irq0();
};

// The system's own timer handler, in vector 8 at start: counts the BIOS tick and
// acknowledges the interrupt.
void system_timer_handler(Pc& pc, void*);

// ---------------------------------------------------------------- the port map

inline void Pc::port_out(uint16_t port, uint8_t value) {
    if (ports_guarded_) [[unlikely]] {
        port_out_guarded(port, value);
        return;
    }
    port_out_device(port, value);
}

inline uint8_t Pc::port_in(uint16_t port) {
    if (ports_guarded_) [[unlikely]]
        return port_in_guarded(port);
    return port_in_device(port);
}

// Inline, as are the chips' parts on the sample path (DSP 0x22C, timer 0x42, the end
// of interrupt at 0x20): where the port is a constant, as in the engine, the map and
// all of it fold into a direct call of the chip.
inline void Pc::port_out_device(uint16_t port, uint8_t value) {
    switch (port_chip(port)) {
    case Chip::Dsp:
        dsp_out(uint8_t(port - kDspBase), value);
        return;
    case Chip::Timer:
        timer_out(port, value);
        return;
    case Chip::Pic:
        if (pic_port_write(pic_, port, value)) check_irq0();
        return;
    case Chip::SpeakerGate:
        gate_out(value);
        return;
    case Chip::Vga:
        vga_port_write(vga_, port, value);
        return;
    case Chip::None:
        return;
    }
}

inline uint8_t Pc::port_in_device(uint16_t port) {
    switch (port_chip(port)) {
    case Chip::Dsp:
        return dsp_port_read(dsp_, uint8_t(port - kDspBase));
    case Chip::SpeakerGate:
        return gate_.value;
    case Chip::Vga:
        return vga_in(port);
    case Chip::Timer: // no latches or status, and no registers of the interrupt
    case Chip::Pic:   // controller, are read back
    case Chip::None:
        break;
    }
    return 0xFF;
}

// ---------------------------------------------------------------- the chips' wiring

// An output change for the rendering, when a host renders sound.
inline void Pc::sound_queue(SoundEvent::Kind kind, uint8_t value) {
    if (sound_.enabled) sound_output_queue(sound_, SoundEvent{port_time(), kind, value});
}

inline void Pc::dsp_out(uint8_t offset, uint8_t value) {
    switch (dsp_port_write(dsp_, offset, value)) {
    case DspEffect::None:
        return;
    case DspEffect::DacByte:
        if (tap_) tap_->dsp_bytes.push_back(value);
        sound_queue(SoundEvent::Kind::Dac, value);
        return;
    case DspEffect::SpeakerOn:
        sound_queue(SoundEvent::Kind::DspSpeaker, 1);
        return;
    case DspEffect::SpeakerOff:
        sound_queue(SoundEvent::Kind::DspSpeaker, 0);
        return;
    case DspEffect::Reset:
        dsp_reset_queue();
        return;
    }
}

inline void Pc::timer_out(uint16_t port, uint8_t value) {
    if (port != kTimerChannel2Port) {
        timer_out_control(port, value);
        return;
    }
    TimerChannel2& ch = timer_.ch2;
    uint32_t count = 0;
    bool loaded = timer2_write(ch, value, port_time(), &count);
    if (loaded && ch.input.access == kTimerAccessLow && tap_) tap_->speaker_counts.push_back(value);
    sound_queue(SoundEvent::Kind::Timer2Write, value);
}

// ---------------------------------------------------------------- IRQ 0

inline void Pc::check_irq0() {
    if (pic_.irq0_pending && interrupt_flag_ && !pic_.irq0_in_service && !in_interrupt_)
        deliver_irq0();
}

} // namespace pc
