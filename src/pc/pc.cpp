#include "pc/pc.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace pc {

Pc::Pc(Host& h) : host(h), ports_guarded_(h.interrupts_on_another_thread) {
    vectors[8] = Vector{system_timer_handler, nullptr};
    bios_data[0x1A] = kKeyboardBufferStart;
    bios_data[0x1C] = kKeyboardBufferStart;
    bios_data[0x80] = kKeyboardBufferStart;
    bios_data[0x82] = kKeyboardBufferEnd;
    bios_data[0x49] = 0x03;
    timer.ch0.next_due = timer.ch0.divisor;
}

Pc::~Pc() {
    for (auto& f : files)
        if (f.file) std::fclose(f.file);
}

void system_timer_handler(Pc& pc, void*) {
    ++pc.bios_ticks;
    pc.port_out(0x20, 0x20);
}

// ---------------------------------------------------------------- ports

namespace {
// Ports that the interrupt side uses too. Where interrupts run on another thread, a
// foreground access to them takes the interrupt lock, as if it had disabled
// interrupts around it (the lock is recursive, so held or not does not matter).
bool shared_with_interrupts(uint16_t port) {
    return port == 0x20 || (port >= 0x40 && port <= 0x43) || port == 0x61 ||
           (port >= 0x220 && port <= 0x22F);
}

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
} // namespace

// Out of line, so that the trace costs the sample path nothing but a test.
[[gnu::noinline, gnu::cold]] static void trace_port(Pc& pc, uint16_t port, uint8_t value) {
    pc.port_trace()->emplace_back(port, value);
}

void Pc::port_out_guarded(uint16_t port, uint8_t value) {
    if (port_trace_) trace_port(*this, port, value);
    InterruptLock lock(host, shared_with_interrupts(port));
    port_out_device(port, value);
}

uint8_t Pc::port_in_guarded(uint16_t port) {
    InterruptLock lock(host, shared_with_interrupts(port));
    return port_in_device(port);
}

// The ports that pc.h does not decode inline.
void Pc::port_out_other(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x40: {
        auto& c = timer.ch0;
        if (!c.waiting_for_high) {
            c.low = value;
            c.waiting_for_high = true;
            return;
        }
        c.waiting_for_high = false;
        uint32_t d = uint32_t(c.low) | uint32_t(value) << 8;
        c.divisor = d == 0 ? 65536 : d;
        c.counting = true;
        // Counted from the machine's present: the foreground's clock may trail the
        // interrupt side's by a little where they run on two threads.
        c.next_due = std::max(now(), clock) + c.divisor;
        return;
    }
    case 0x43:
        if ((value >> 6) == 0) {
            // A new control word stops channel 0 until its count is written.
            timer.ch0.counting = false;
            timer.ch0.waiting_for_high = false;
        }
        devices_port_out(*this, port, value);
        return;
    case 0x3C4:
        vga.sequencer_index = value & 7;
        return;
    case 0x3C5:
        vga.sequencer[vga.sequencer_index] = value;
        return;
    case 0x3C8:
        vga.dac_write_index = value;
        vga.dac_component = 0;
        return;
    case 0x3C9:
        vga.dac[vga.dac_write_index * 3 + vga.dac_component] = value & 0x3F;
        if (++vga.dac_component == 3) {
            vga.dac_component = 0;
            ++vga.dac_write_index;
        }
        return;
    default:
        devices_port_out(*this, port, value);
        return;
    }
}

uint8_t Pc::port_in_other(uint16_t port) {
    switch (port) {
    case 0x3C5:
        return vga.sequencer[vga.sequencer_index];
    case 0x3DA:
        host.on_poll(*this, Poll::Retrace);
        return vga_in_retrace(now()) ? 0x08 : 0x00;
    default:
        return devices_port_in(*this, port);
    }
}

// ---------------------------------------------------------------- interrupts

void Pc::disable_interrupts() {
    host.lock_interrupts();
    interrupt_flag = false;
}

void Pc::enable_interrupts() {
    interrupt_flag = true;
    check_irq0();
    host.unlock_interrupts();
}

Vector Pc::get_vector(uint8_t number) const {
    InterruptLock lock(host);
    return vectors[number];
}

void Pc::set_vector(uint8_t number, Vector v) {
    InterruptLock lock(host);
    vectors[number] = v;
}

void Pc::continue_into(void (*routine)(Pc&, void*), void* context) {
    pending_continuation = Vector{routine, context};
}

namespace {
// The delivery of one IRQ 0, inlined into run_until's loop, which delivers nearly all.
[[gnu::always_inline]] inline void deliver(Pc& pc) {
    pc.irq0_pending = false;
    pc.irq0_in_service = true;
    pc.in_interrupt = true;
    pc.interrupt_flag = false;
    Vector v = pc.vectors[8];
    if (v.routine) v.routine(pc, v.context);
    pc.in_interrupt = false;
    pc.interrupt_flag = true; // the return restores the interrupted program's flags
    if (pc.pending_continuation.routine) {
        Vector next = pc.pending_continuation;
        pc.pending_continuation = Vector{};
        next.routine(pc, next.context);
    }
}
} // namespace

void Pc::run_until(Clock t) {
    auto& c = timer.ch0;
    while (c.counting && c.next_due <= t) {
        clock = c.next_due;
        c.next_due += c.divisor;
        // A delivery takes the request at once: it is pending only when it waits.
        if (interrupt_flag && !irq0_in_service && !in_interrupt)
            deliver(*this);
        else
            irq0_pending = true;
    }
    if (t > clock) clock = t;
}

void Pc::deliver_irq0() {
    deliver(*this);
}

// ---------------------------------------------------------------- video BIOS

void Pc::bios_set_mode(uint8_t mode) {
    vga.mode = mode;
    if (mode == 0x13) vga.memory.fill(0);
    vga.dac = vga_default_palette();
    vga.dac_write_index = 0;
    vga.dac_component = 0;
    vga.sequencer[1] = 0x01;
    bios_data[0x49] = mode;
    host.mode_changed(*this);
}

void Pc::bios_set_dac_block(uint16_t first, uint16_t count, const uint8_t* table) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = (first + i) & 0xFF;
        for (int c = 0; c < 3; ++c) vga.dac[entry * 3 + c] = table[i * 3 + c] & 0x3F;
    }
}

// ---------------------------------------------------------------- BIOS data area, keys

uint8_t Pc::bios_data_read(uint16_t offset) {
    if (offset == 0x1A) host.on_poll(*this, Poll::Keyboard);
    return bios_data[offset & 0xFF];
}

namespace {
// The slot after `slot` in the BIOS keyboard buffer's ring.
uint8_t next_key_slot(uint8_t slot) {
    return slot + 2 >= kKeyboardBufferEnd ? kKeyboardBufferStart : uint8_t(slot + 2);
}
} // namespace

bool Pc::keyboard_put(uint8_t character, uint8_t scan) {
    uint8_t tail = bios_data[0x1C];
    uint8_t next = next_key_slot(tail);
    if (next == bios_data[0x1A]) return false;
    bios_data[tail] = character;
    bios_data[tail + 1] = scan;
    bios_data[0x1C] = next;
    return true;
}

uint8_t Pc::read_key() {
    if (has_pending_scan) {
        has_pending_scan = false;
        return pending_scan;
    }
    while (bios_data[0x1A] == bios_data[0x1C]) host.wait_key(*this);
    uint8_t head = bios_data[0x1A];
    uint8_t character = bios_data[head];
    uint8_t scan = bios_data[head + 1];
    bios_data[0x1A] = next_key_slot(head);
    if (character == 0 || (character == 0xE0 && scan != 0)) {
        pending_scan = scan;
        has_pending_scan = true;
        return 0;
    }
    return character;
}

// ---------------------------------------------------------------- run time

void Pc::console_write(const char* text, std::size_t length) {
    host.console_write(text, length);
}
void Pc::console_write(const char* text) {
    console_write(text, std::strlen(text));
}
void Pc::error_write(const char* text) {
    host.error_write(text, std::strlen(text));
}

void* Pc::heap_allocate(std::size_t bytes) {
    if (bytes > heap_limit || heap_used + bytes > heap_limit) return nullptr;
    heap_blocks.push_back(std::make_unique<uint8_t[]>(bytes));
    heap_used += bytes;
    return heap_blocks.back().get();
}

void Pc::exit_program(int status) {
    throw ProgramExit{status};
}

uint8_t* Pc::dos_allocate(uint32_t paragraphs) {
    std::size_t bytes = std::size_t(paragraphs) * 16;
    if (bytes > dos_pool_limit || dos_used + bytes > dos_pool_limit) return nullptr;
    dos_blocks.push_back(std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes));
    dos_used += bytes;
    return dos_blocks.back().get();
}

// ---------------------------------------------------------------- files

namespace {
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// DOS names: '\' separates, and where the exact name is missing a case-insensitive
// match in its folder is taken.
std::string resolve_dos_name(const char* name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    std::size_t start = path[0] == '/' ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string candidate = resolved + part;
        if (!exists(candidate)) {
            DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
            if (dir) {
                while (dirent* e = ::readdir(dir)) {
                    if (::strcasecmp(e->d_name, part.c_str()) == 0) {
                        candidate = resolved + e->d_name;
                        break;
                    }
                }
                ::closedir(dir);
            }
        }
        resolved = candidate;
        if (end < path.size()) resolved += '/';
    }
    return resolved;
}
constexpr int kFirstHandle = 5;
} // namespace

int Pc::file_open(const char* name) {
    if (!name) return -1;
    std::string path = resolve_dos_name(name);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].file) continue;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return -1;
        files[i].file = f;
        return int(i) + kFirstHandle;
    }
    return -1;
}

static DosFile* lookup(std::array<DosFile, 32>& files, int handle) {
    int i = handle - kFirstHandle;
    if (i < 0 || i >= int(files.size()) || !files[i].file) return nullptr;
    return &files[i];
}

int32_t Pc::file_read(int handle, void* buffer, uint32_t count) {
    DosFile* f = lookup(files, handle);
    if (!f) return -1;
    std::size_t got = std::fread(buffer, 1, count, f->file);
    if (got < count && std::ferror(f->file)) return -1;
    return int32_t(got);
}

int64_t Pc::file_seek(int handle, int64_t offset, int whence) {
    DosFile* f = lookup(files, handle);
    if (!f) return -1;
    if (::fseeko(f->file, offset, whence) != 0) return -1;
    return ::ftello(f->file);
}

int64_t Pc::file_length(int handle) {
    DosFile* f = lookup(files, handle);
    if (!f) return -1;
    off_t here = ::ftello(f->file);
    ::fseeko(f->file, 0, SEEK_END);
    off_t length = ::ftello(f->file);
    ::fseeko(f->file, here, SEEK_SET);
    return length;
}

void Pc::file_close(int handle) {
    DosFile* f = lookup(files, handle);
    if (!f) return;
    std::fclose(f->file);
    f->file = nullptr;
}

} // namespace pc
