// The virtual PC: the ports, vectors and BIOS, DOS and run-time services that the
// system's code talks to. It knows nothing of the layers above it, nor of SDL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/devices.h"
#include "pc/host.h"

namespace pc {

// Unwinds from exit_program to the host, so that it can restore the terminal, the
// window and the sound before the process ends.
struct ProgramExit {
    int status;
};

struct Pc;

// An interrupt handler: a plain function with the state it works on.
struct Vector {
    void (*routine)(Pc&, void*) = nullptr;
    void* context = nullptr;
    bool operator==(const Vector&) const = default;
};

constexpr uint8_t kKeyboardBufferStart = 0x1E; // offsets within segment 0040h
constexpr uint8_t kKeyboardBufferEnd = 0x3E;

struct DosFile {
    std::FILE* file = nullptr;
};

struct Pc {
    explicit Pc(Host& host);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Host& host;

    // --- ports ---
    // Inline (below this struct): the ports that the sample interrupt uses on every
    // sample are decoded in the caller; the rest go through the dispatch in pc.cpp.
    [[gnu::always_inline]] void port_out(uint16_t port, uint8_t value);
    [[gnu::always_inline]] uint8_t port_in(uint16_t port);
    // When set, every port write is appended here, in order (for tests).
    using PortTrace = std::vector<std::pair<uint16_t, uint8_t>>;
    void set_port_trace(PortTrace* trace) {
        port_trace_ = trace;
        ports_guarded_ = trace || host.interrupts_on_another_thread;
    }
    PortTrace* port_trace() const { return port_trace_; }

    // --- interrupt flag and IRQ 0 ---
    void disable_interrupts();
    void enable_interrupts();
    bool interrupts_enabled() const { return interrupt_flag; }
    Vector get_vector(uint8_t number) const;   // DOS 35h
    void set_vector(uint8_t number, Vector v); // DOS 25h
    // Called by a handler before it returns: the routine runs right after the
    // handler, with interrupts enabled, before the interrupted code goes on.
    void continue_into(void (*routine)(Pc&, void*), void* context);
    // Delivers every IRQ 0 due up to time t, each at its own time, and leaves the
    // clock at t. The hosts' only way to move time.
    void run_until(Clock t);
    // The time that the guest sees now.
    Clock now() const { return host.now(*this); }
    // The time stamp of a port access by a device. Inside the interrupt handler the
    // machine's clock is the time on every host, so the host is not asked there. Read
    // only where port accesses are serialised (one thread, or the interrupt lock).
    Clock port_time() const { return in_interrupt ? clock : host.now(*this); }

    // --- video BIOS and VGA ---
    void bios_set_mode(uint8_t mode);                                              // int 10h, 00h
    void bios_set_dac_block(uint16_t first, uint16_t count, const uint8_t* table); // 1012h
    uint8_t* frame_buffer() { return vga.memory.data(); }

    // --- BIOS data area (segment 0040h) ---
    uint8_t bios_data_read(uint16_t offset);
    // The keyboard puts a key in the BIOS buffer; false when the buffer is full.
    bool keyboard_put(uint8_t character, uint8_t scan);

    // --- run time: console, keys, heap, exit, arguments ---
    void console_write(const char* text, std::size_t length);
    void console_write(const char* text);
    // Standard error, for the messages of a show that cannot go on.
    void error_write(const char* text);
    // Key read without echo: 0 and then the scan code for an extended key.
    uint8_t read_key();
    void* heap_allocate(std::size_t bytes); // nullptr when the heap is exhausted
    [[noreturn]] void exit_program(int status);
    std::vector<std::string> arguments; // arguments[0]: the program's own path

    // --- DOS and run-time files (handles >= 5, -1 on failure) ---
    int file_open(const char* name);
    int32_t file_read(int handle, void* buffer, uint32_t count); // bytes read, -1 on error
    int64_t file_seek(int handle, int64_t offset, int whence);   // new position or -1
    int64_t file_length(int handle);
    void file_close(int handle);

    // --- DOS memory: paragraphs of 16 bytes from a limited pool ---
    uint8_t* dos_allocate(uint32_t paragraphs); // nullptr when the pool cannot give them

    // Limits that tests lower to reach "no memory".
    std::size_t dos_pool_limit = 560 * 1024;
    std::size_t heap_limit = 256 * 1024;

    // --- state ---
    Clock clock = 0;
    std::array<Vector, 256> vectors{};
    Vector pending_continuation{};
    // Side by side, so that an interrupt's entry and return store them together.
    bool irq0_pending = false;
    bool irq0_in_service = false;
    bool interrupt_flag = true;
    bool in_interrupt = false;
    uint32_t bios_ticks = 0; // counted by the system's timer handler

    Timer timer;
    Vga vga;
    std::array<uint8_t, 256> bios_data{}; // 0040:0000 to 0040:00FF
    uint8_t pending_scan = 0;
    bool has_pending_scan = false;
    SoundDevices sound;

    std::array<DosFile, 32> files{};
    std::vector<std::unique_ptr<uint8_t[]>> dos_blocks;
    std::size_t dos_used = 0;
    std::vector<std::unique_ptr<uint8_t[]>> heap_blocks;
    std::size_t heap_used = 0;

  private:
    PortTrace* port_trace_ = nullptr;
    // A trace, or a host with interrupts on another thread (whose flag is set before
    // the machine is built): one test on the fast path of every port access.
    bool ports_guarded_;
    // With a trace, or with interrupts on another thread: out of line.
    void port_out_guarded(uint16_t port, uint8_t value);
    uint8_t port_in_guarded(uint16_t port);
    [[gnu::always_inline]] void port_out_device(uint16_t port, uint8_t value);
    [[gnu::always_inline]] uint8_t port_in_device(uint16_t port);
    void port_out_other(uint16_t port, uint8_t value);
    uint8_t port_in_other(uint16_t port);
    void deliver_irq0();
    [[gnu::always_inline]] void check_irq0();
};

// ---------------------------------------------------------------- the hot ports

// An output change for the rendering, when a host renders sound.
[[gnu::always_inline]] inline void sound_queue(Pc& pc, SoundEvent::Kind kind, uint8_t value) {
    if (pc.sound.output_enabled)
        sound_event_push(pc.sound.events, SoundEvent{pc.port_time(), kind, value});
}

// A write to the DSP at base + offset (reset or command/data).
[[gnu::always_inline]] inline void sound_dsp_out(Pc& pc, uint8_t offset, uint8_t value) {
    SoundDevices& s = pc.sound;
    switch (dsp_port_write(s.dsp, offset, value)) {
    case DspEffect::None:
        return;
    case DspEffect::DacByte:
        if (s.capture.enabled) s.capture.dsp_bytes.push_back(value);
        sound_queue(pc, SoundEvent::Kind::Dac, value);
        return;
    case DspEffect::SpeakerOn:
        sound_queue(pc, SoundEvent::Kind::DspSpeaker, 1);
        return;
    case DspEffect::SpeakerOff:
        sound_queue(pc, SoundEvent::Kind::DspSpeaker, 0);
        return;
    case DspEffect::Reset:
        sound_queue(pc, SoundEvent::Kind::DspSpeaker, 0);
        sound_queue(pc, SoundEvent::Kind::Dac, 0x80);
        return;
    }
}

// A byte written to port 0x42, timer channel 2's counter.
[[gnu::always_inline]] inline void sound_timer2_out(Pc& pc, uint8_t value) {
    SoundDevices& s = pc.sound;
    uint32_t count = 0;
    bool loaded = timer2_write(s.timer2, value, pc.port_time(), &count);
    if (loaded && s.timer2.access == 1 && s.capture.enabled)
        s.capture.speaker_counts.push_back(value);
    sound_queue(pc, SoundEvent::Kind::Timer2Write, value);
}

inline void Pc::check_irq0() {
    if (irq0_pending && interrupt_flag && !irq0_in_service && !in_interrupt) deliver_irq0();
}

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

inline void Pc::port_out_device(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x22C:
        sound_dsp_out(*this, 0xC, value);
        return;
    case 0x42:
        sound_timer2_out(*this, value);
        return;
    case 0x20:
        if (value == 0x20) {
            irq0_in_service = false;
            check_irq0();
        }
        return;
    default:
        port_out_other(port, value);
        return;
    }
}

inline uint8_t Pc::port_in_device(uint16_t port) {
    if (port == 0x22C) return dsp_port_read(sound.dsp, 0xC);
    return port_in_other(port);
}

// The system's own timer handler, in vector 8 at start: counts the BIOS tick and
// acknowledges the interrupt.
void system_timer_handler(Pc& pc, void*);

} // namespace pc
