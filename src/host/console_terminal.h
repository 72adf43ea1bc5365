// The terminal side of the console: keys from standard input (a terminal in raw mode,
// or a pipe) decoded into what a PC keyboard puts into the BIOS buffer, and Ctrl-C,
// SIGINT and SIGTERM reported as "end the program now".
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <termios.h>

#include "pc/pc.h"

namespace host {

// How long a lone ESC waits for the rest of an escape sequence before it counts as
// the Esc key.
constexpr int64_t kEscapeTimeoutMs = 50;

struct TerminalConsole {
    int fd = -1;
    bool is_terminal = false;
    bool raw = false;
    termios saved{};
    // SIGINT and SIGTERM, blocked and read from here instead of interrupting.
    int signal_fd = -1;
    bool mask_changed = false;
    sigset_t saved_mask{};

    bool end_of_input = false;
    // Non-zero once the program is to end now: 130 for Ctrl-C, 128 + n for signal n.
    int exit_status = 0;

    // An escape sequence being collected, and when its ESC came.
    std::array<uint8_t, 16> sequence{};
    std::size_t sequence_length = 0;
    int64_t sequence_started_ms = 0;
};

// Takes over the input fd: raw mode without echo when it is a terminal. With
// catch_signals, SIGINT and SIGTERM are blocked for the calling thread and the threads
// that it starts later, and come through exit_status instead. Call it before any
// other thread starts.
void console_begin(TerminalConsole& console, int fd, bool catch_signals);
// Puts the terminal and the signal mask back as they were. Safe to call again.
void console_end(TerminalConsole& console);

// Reads what input is ready, waiting up to wait_ms for some (or for a signal, or for
// also_fd to become readable where it is not -1), and puts the keys it decodes into the
// machine's keyboard buffer. Returns true when input came, the input ended, the
// program is to end or also_fd is readable.
bool console_pump(TerminalConsole& console, pc::Pc& pc, int wait_ms, int also_fd = -1);

// Decodes bytes that came at now_ms, a monotonic time in ms (console_pump's part
// after the read).
void console_decode(TerminalConsole& console, pc::Pc& pc, const uint8_t* bytes, std::size_t count,
                    int64_t now_ms);
// Ends an escape sequence that is still open: at the end of input, or when it is
// older than kEscapeTimeoutMs at now_ms.
void console_flush_escape(TerminalConsole& console, pc::Pc& pc, int64_t now_ms, bool force);

int64_t monotonic_ms();

} // namespace host
