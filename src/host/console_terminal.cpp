/*
 * Turns raw terminal bytes into PC keys. console_pump polls the input, the signal descriptor and
 * the caller's extra one, reads a chunk and passes it through console_decode to decode_byte. Plain
 * bytes become keys at once, while an ESC opens a sequence that is kept in the TerminalConsole, so
 * that it may span several reads until a final byte, a byte that does not fit or the timeout
 * closes it. A non-zero exit_status stops both decoding and pumping. console_end undoes only what
 * console_begin recorded as changed.
 */
#include "host/console_terminal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "host/keys.h"

namespace host {

int64_t monotonic_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void console_begin(TerminalConsole& c, int fd, bool catch_signals) {
    c.fd = fd;
    // A closed standard input can never give a key.
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) c.end_of_input = true;
    c.is_terminal = !c.end_of_input && ::isatty(fd);
    if (c.is_terminal && ::tcgetattr(fd, &c.saved) == 0) {
        termios t = c.saved;
        // Ctrl-C arrives as a byte, so that it ends the program through the same
        // restoring path as every other way out. Output processing stays, so that
        // the console's "\n" still starts a new line.
        t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        // Without ICRNL and its like, CR and LF arrive as they were sent; without IXON, Ctrl-S and
        // Ctrl-Q come through as bytes; without ISTRIP, the eighth bit survives, which the UTF-8
        // test in decode_plain needs.
        t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
        // A read returns as soon as one byte is there; the waiting is done by poll in
        // console_pump.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        c.raw = ::tcsetattr(fd, TCSANOW, &t) == 0;
    }
    if (catch_signals) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        // The signals must be blocked before the descriptor can deliver them: unblocked, their
        // default action would end the process with the terminal still raw.
        if (::pthread_sigmask(SIG_BLOCK, &set, &c.saved_mask) == 0) {
            c.mask_changed = true;
            c.signal_fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        }
    }
}

namespace {
void read_signals(TerminalConsole& c) {
    signalfd_siginfo info;
    // The descriptor does not block, so this drains it and stops. The first signal sets the
    // status: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    while (::read(c.signal_fd, &info, sizeof info) == ssize_t(sizeof info))
        if (c.exit_status == 0) c.exit_status = 128 + int(info.ssi_signo);
}
} // namespace

void console_end(TerminalConsole& c) {
    if (c.raw) {
        ::tcsetattr(c.fd, TCSANOW, &c.saved);
        c.raw = false;
    }
    if (c.signal_fd >= 0) {
        // Takes pending signals before the old mask returns; one left pending could strike as soon
        // as it is unblocked.
        read_signals(c);
        ::close(c.signal_fd);
        c.signal_fd = -1;
    }
    if (c.mask_changed) {
        ::pthread_sigmask(SIG_SETMASK, &c.saved_mask, nullptr);
        c.mask_changed = false;
    }
}

// ---------------------------------------------------------------- decoding

namespace {

void put(pc::Pc& pc, PcKey k) {
    pc.keyboard_put(k.character, k.scan);
}

// One byte outside any sequence. Ctrl-C gives the same 130 as SIGINT, and both LF and CR count as
// Enter, so piped lines work like typed ones.
void decode_plain(TerminalConsole& c, pc::Pc& pc, uint8_t b) {
    switch (b) {
    case 0x00:
        return;
    case 0x03:
        c.exit_status = 130;
        return;
    case 0x0A:
    case 0x0D:
        put(pc, kEnterKey);
        return;
    case 0x08:
    case 0x7F:
        put(pc, kBackspaceKey);
        return;
    default:
        break;
    }
    // Continuation bytes (0x80 to 0xBF) give nothing: C3 A9 puts a single key with character C3.
    if (b >= 0x80) {
        // One key per UTF-8 character: its lead byte, no scan code.
        if (b >= 0xC0) put(pc, PcKey{b, 0});
        return;
    }
    put(pc, PcKey{b, ascii_scan_code(b)});
}

// Arrows and the like after ESC [ or ESC O, by the final byte.
bool final_letter_key(uint8_t final, PcKey& key) {
    switch (final) {
    case 'A':
        key = extended_key(scan::kUp);
        return true;
    case 'B':
        key = extended_key(scan::kDown);
        return true;
    case 'C':
        key = extended_key(scan::kRight);
        return true;
    case 'D':
        key = extended_key(scan::kLeft);
        return true;
    case 'H':
        key = extended_key(scan::kHome);
        return true;
    case 'F':
        key = extended_key(scan::kEnd);
        return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        // Counts on from F1: 'R' is two past 'P', so it gives kF1 + 2, which is F3.
        key = extended_key(uint8_t(scan::kF1 + (final - 'P')));
        return true;
    default:
        return false;
    }
}

// ESC [ n ~ as xterm and the Linux console send it.
bool tilde_key(unsigned n, PcKey& key) {
    switch (n) {
    case 1:
    case 7:
        key = extended_key(scan::kHome);
        return true;
    case 2:
        key = extended_key(scan::kInsert);
        return true;
    case 3:
        key = extended_key(scan::kDelete);
        return true;
    case 4:
    case 8:
        key = extended_key(scan::kEnd);
        return true;
    case 5:
        key = extended_key(scan::kPageUp);
        return true;
    case 6:
        key = extended_key(scan::kPageDown);
        return true;
    case 23:
        key = extended_key(scan::kF11);
        return true;
    case 24:
        key = extended_key(scan::kF12);
        return true;
    default:
        break;
    }
    if (n >= 11 && n <= 15) { // F1 to F5
        key = extended_key(uint8_t(scan::kF1 + (n - 11)));
        return true;
    }
    // The numbering skips 16, so F6 starts again at 17: 18 gives kF1 + 5 + 1, which is F7.
    if (n >= 17 && n <= 21) { // F6 to F10
        key = extended_key(uint8_t(scan::kF1 + 5 + (n - 17)));
        return true;
    }
    return false;
}

// A complete control sequence ESC [ params final; unknown ones are dropped.
void finish_csi(TerminalConsole& c, pc::Pc& pc) {
    const uint8_t final = c.sequence[c.sequence_length - 1];
    unsigned first = 0;
    // Reads only the first number, from behind ESC [ up to the first non-digit: ESC [ 1 ; 5 C
    // gives 1 and then the plain Right key, its modifier ignored.
    for (std::size_t i = 2; i + 1 < c.sequence_length; ++i) {
        uint8_t d = c.sequence[i];
        if (d < '0' || d > '9') break;
        // The cap keeps a long run of digits from overflowing; 1000 matches no key.
        first = std::min(first * 10 + unsigned(d - '0'), 1000u);
    }
    PcKey key{};
    bool known = final == '~' ? tilde_key(first, key) : final_letter_key(final, key);
    if (final == 'Z') { // Shift-Tab
        key = extended_key(scan::kTab);
        known = true;
    }
    c.sequence_length = 0;
    if (known) put(pc, key);
}

void start_sequence(TerminalConsole& c, int64_t now_ms) {
    c.sequence[0] = 0x1B;
    c.sequence_length = 1;
    c.sequence_started_ms = now_ms;
}

// The open sequence was no sequence: ESC was the Esc key, the rest plain keys.
void abandon_sequence(TerminalConsole& c, pc::Pc& pc) {
    // Works on a copy with the sequence already closed, so the caller can decode its next byte
    // afresh.
    std::array<uint8_t, 16> rest = c.sequence;
    std::size_t length = c.sequence_length;
    c.sequence_length = 0;
    put(pc, kEscapeKey);
    for (std::size_t i = 1; i < length && c.exit_status == 0; ++i) decode_plain(c, pc, rest[i]);
}

// The state is sequence_length together with the bytes collected so far. Where a byte does not
// fit, abandon_sequence sets the length to 0 first, so the recursive call takes the first branch
// and goes no deeper.
void decode_byte(TerminalConsole& c, pc::Pc& pc, uint8_t b, int64_t now_ms) {
    if (c.sequence_length == 0) {
        if (b == 0x1B)
            start_sequence(c, now_ms);
        else
            decode_plain(c, pc, b);
        return;
    }
    if (c.sequence_length == 1) {
        if (b == '[' || b == 'O') {
            c.sequence[c.sequence_length++] = b;
            return;
        }
        // ESC followed by x is the Esc key and then x; a second ESC opens a new sequence of its
        // own.
        abandon_sequence(c, pc);
        decode_byte(c, pc, b, now_ms);
        return;
    }
    const uint8_t kind = c.sequence[1];
    // ESC O takes exactly one more byte: P gives F1, and an unknown one is dropped with the
    // sequence.
    if (kind == 'O' && b >= 0x20) {
        PcKey key{};
        c.sequence_length = 0;
        if (final_letter_key(b, key)) put(pc, key);
        return;
    }
    if (kind == 'O') {
        abandon_sequence(c, pc);
        decode_byte(c, pc, b, now_ms);
        return;
    }
    // ESC [ [ A to E: the Linux console's F1 to F5.
    if (c.sequence_length == 2 && b == '[') {
        c.sequence[c.sequence_length++] = b;
        return;
    }
    // A '[' in third place can only come from the branch above, since finish_csi would have closed
    // the sequence otherwise. 'C' gives kF1 + 2, F3.
    if (c.sequence_length == 3 && c.sequence[2] == '[') {
        c.sequence_length = 0;
        if (b >= 'A' && b <= 'E') put(pc, extended_key(uint8_t(scan::kF1 + (b - 'A'))));
        return;
    }
    // Bytes 0x20 to 0x3F are parameters and are collected; 0x40 to 0x7E end the sequence.
    if (b >= 0x20 && b <= 0x7E) {
        c.sequence[c.sequence_length++] = b;
        if (b >= 0x40)
            finish_csi(c, pc);
        else if (c.sequence_length == c.sequence.size())
            c.sequence_length = 0; // longer than any key's: not a key
        return;
    }
    // A control byte cuts the sequence short.
    abandon_sequence(c, pc);
    // ESC [ and then Ctrl-C puts Esc and '[', and then ends the program.
    decode_byte(c, pc, b, now_ms);
}

} // namespace

void console_decode(TerminalConsole& c, pc::Pc& pc, const uint8_t* bytes, std::size_t count,
                    int64_t now_ms) {
    // Bytes behind a Ctrl-C are thrown away.
    for (std::size_t i = 0; i < count && c.exit_status == 0; ++i)
        decode_byte(c, pc, bytes[i], now_ms);
}

void console_flush_escape(TerminalConsole& c, pc::Pc& pc, int64_t now_ms, bool force) {
    if (c.sequence_length == 0) return;
    // With force the time is not looked at, so console_pump may pass 0 at the end of input.
    if (force || now_ms - c.sequence_started_ms >= kEscapeTimeoutMs) abandon_sequence(c, pc);
}

// ---------------------------------------------------------------- reading

bool console_pump(TerminalConsole& c, pc::Pc& pc, int wait_ms, int also_fd) {
    if (c.exit_status != 0) return true;
    bool happened = false;
    // An open sequence shortens the wait to the time it has left: with its ESC at 1000 ms and now
    // at 1020, poll waits 30 ms at most. One already too old is flushed first.
    if (c.sequence_length) {
        int64_t now = monotonic_ms();
        console_flush_escape(c, pc, now, false);
        if (c.sequence_length)
            wait_ms =
                int(std::min<int64_t>(wait_ms, c.sequence_started_ms + kEscapeTimeoutMs - now));
    }
    pollfd fds[3];
    nfds_t n = 0;
    int input = -1, signals = -1;
    if (!c.end_of_input) {
        input = int(n);
        fds[n++] = pollfd{c.fd, POLLIN, 0};
    }
    if (c.signal_fd >= 0) {
        signals = int(n);
        fds[n++] = pollfd{c.signal_fd, POLLIN, 0};
    }
    // Added last, so that it is found at fds[n - 1] whichever of the others are present.
    if (also_fd >= 0) fds[n++] = pollfd{also_fd, POLLIN, 0};
    // A negative timeout would make poll wait without end.
    int ready = ::poll(n ? fds : nullptr, n, std::max(wait_ms, 0));
    if (ready > 0 && also_fd >= 0 && fds[n - 1].revents) happened = true;
    if (ready > 0 && signals >= 0 && (fds[signals].revents & POLLIN)) {
        read_signals(c);
        happened = true;
    }
    // Tests for any event, not just POLLIN, so that a hang-up reaches read and is seen as the end.
    if (ready > 0 && input >= 0 && fds[input].revents) {
        uint8_t buffer[256];
        ssize_t got = ::read(c.fd, buffer, sizeof buffer);
        if (got > 0) {
            console_decode(c, pc, buffer, std::size_t(got), monotonic_ms());
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // No more bytes can complete a sequence, so a trailing ESC becomes the Esc key now.
            // The descriptor is not polled again, as it could report its end at once each time.
            // EINTR and EAGAIN leave the input open.
            c.end_of_input = true;
            console_flush_escape(c, pc, 0, true);
        }
        happened = true;
    }
    // The time is read again, since the sequence may have run out during the poll.
    if (c.sequence_length) console_flush_escape(c, pc, monotonic_ms(), false);
    return happened || c.exit_status != 0;
}

} // namespace host
