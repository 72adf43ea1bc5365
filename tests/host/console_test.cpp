// The terminal console: bytes and escape sequences into PC keys, Ctrl-C and signals,
// raw mode and its restore, pipes and their end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/console_terminal.h"
#include "host/headless.h"
#include "host/keys.h"

namespace host {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in host, the namespace of
// PcKey. The int casts show both bytes as numbers, which keeps control characters out of failure
// messages.
void PrintTo(const PcKey& k, std::ostream* os) {
    *os << "{" << int(k.character) << ", " << int(k.scan) << "}";
}
} // namespace host

namespace {

using host::PcKey;
using host::TerminalConsole;

// The keys in the BIOS buffer, taken out.
std::vector<PcKey> take_keys(pc::Pc& pc) {
    // Drains the buffer until keyboard_take reports that nothing is left, so a second call gives
    // only the keys that have arrived since the first.
    std::vector<PcKey> keys;
    PcKey k{};
    while (pc.keyboard_take(k.character, k.scan)) keys.push_back(k);
    return keys;
}

// Each call has a fresh machine and console, so an unfinished sequence from one case cannot leak
// into the next. The clock stays at 0, so it is the forced flush, not the timeout, that brings out
// a pending ESC.
std::vector<PcKey> decode(const std::string& bytes) {
    host::HeadlessHost h;
    pc::Pc pc{h};
    TerminalConsole c;
    host::console_decode(c, pc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    host::console_flush_escape(c, pc, 0, true); // as at the end of input
    return take_keys(pc);
}

constexpr PcKey ext(uint8_t scan) {
    return host::extended_key(scan);
}

// The bytes end at the first NUL, so a case cannot hold a zero byte. An empty key list means that
// the input must be swallowed whole.
struct DecodeCase {
    const char* bytes;
    std::vector<PcKey> keys;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    for (const char* p = c.bytes; *p; ++p) {
        // The cast to uint8_t below keeps bytes from 0x80 up from being sign-extended: 0xC3 prints
        // as \xc3, where a negative char would give \xffffffc3.
        if (*p >= 0x20 && *p < 0x7F)
            *os << *p;
        else
            *os << "\\x" << std::hex << int(uint8_t(*p)) << std::dec;
    }
}

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheKeysOfAPcKeyboard) {
    EXPECT_EQ(decode(GetParam().bytes), GetParam().keys);
}

// The scan code names the key and the character what it types: "x" and "X" share 0x2D. Carriage
// return and line feed both give Enter, and 0x7F gives Backspace with character 0x08. A two-byte
// UTF-8 letter is one key that carries its lead byte and scan code 0.
INSTANTIATE_TEST_SUITE_P(
    Plain, Decoding,
    ::testing::Values(DecodeCase{"3", {{'3', 0x04}}}, DecodeCase{"x", {{'x', 0x2D}}},
                      DecodeCase{"X", {{'X', 0x2D}}}, DecodeCase{" ", {{' ', 0x39}}},
                      DecodeCase{"!", {{'!', 0x02}}}, DecodeCase{"\r", {{0x0D, 0x1C}}},
                      DecodeCase{"\n", {{0x0D, 0x1C}}}, DecodeCase{"\x7f", {{0x08, 0x0E}}},
                      DecodeCase{"\t", {{0x09, 0x0F}}}, DecodeCase{"\x01", {{0x01, 0x1E}}},
                      DecodeCase{"/", {{'/', 0x35}}},
                      DecodeCase{"\xc3\xa9", {{0xC3, 0x00}}})); // one key for "é"

// Terminals differ in what they send, so one key has several spellings: Home comes as ESC [ H, ESC
// O H or ESC [ 1 ~. A complete sequence that names no known key gives nothing. When a byte cannot
// continue the sequence, what was held back comes out as plain keys, as in ESC [ Enter, which
// gives three.
INSTANTIATE_TEST_SUITE_P(
    Escapes, Decoding,
    ::testing::Values(DecodeCase{"\x1b[A", {ext(0x48)}}, DecodeCase{"\x1b[B", {ext(0x50)}},
                      DecodeCase{"\x1b[C", {ext(0x4D)}}, DecodeCase{"\x1b[D", {ext(0x4B)}},
                      DecodeCase{"\x1bOA", {ext(0x48)}}, DecodeCase{"\x1b[H", {ext(0x47)}},
                      DecodeCase{"\x1b[F", {ext(0x4F)}}, DecodeCase{"\x1bOH", {ext(0x47)}},
                      DecodeCase{"\x1b[1~", {ext(0x47)}}, DecodeCase{"\x1b[4~", {ext(0x4F)}},
                      DecodeCase{"\x1b[2~", {ext(0x52)}}, DecodeCase{"\x1b[3~", {ext(0x53)}},
                      DecodeCase{"\x1b[5~", {ext(0x49)}}, DecodeCase{"\x1b[6~", {ext(0x51)}},
                      DecodeCase{"\x1bOP", {ext(0x3B)}}, DecodeCase{"\x1bOS", {ext(0x3E)}},
                      DecodeCase{"\x1b[11~", {ext(0x3B)}}, DecodeCase{"\x1b[15~", {ext(0x3F)}},
                      DecodeCase{"\x1b[17~", {ext(0x40)}}, DecodeCase{"\x1b[21~", {ext(0x44)}},
                      DecodeCase{"\x1b[23~", {ext(0x85)}}, DecodeCase{"\x1b[24~", {ext(0x86)}},
                      DecodeCase{"\x1b[[A", {ext(0x3B)}}, DecodeCase{"\x1b[[E", {ext(0x3F)}},
                      DecodeCase{"\x1b[1;5A", {ext(0x48)}}, // modifiers dropped
                      DecodeCase{"\x1b[Z", {ext(0x0F)}},    // Shift-Tab
                      DecodeCase{"\x1b[A3\x1b[B", {ext(0x48), {'3', 0x04}, ext(0x50)}},
                      DecodeCase{"\x1b[99~", {}}, DecodeCase{"\x1b[1;2X", {}},
                      DecodeCase{"\x1b", {{0x1B, 0x01}}},
                      DecodeCase{"\x1b\x1b", {{0x1B, 0x01}, {0x1B, 0x01}}},
                      DecodeCase{"\x1bx", {{0x1B, 0x01}, {'x', 0x2D}}},
                      DecodeCase{"\x1b[\r", {{0x1B, 0x01}, {'[', 0x1A}, {0x0D, 0x1C}}},
                      DecodeCase{"\x1b[12345678901234", {}})); // longer than any key's: dropped

// The time is an argument, so the test needs no sleeping. One millisecond before the timeout the
// ESC is still held, since a sequence could follow; at exactly the timeout it becomes a key.
TEST(Escape, LoneEscIsTheEscKeyAfterTheTimeout) {
    host::HeadlessHost h;
    pc::Pc pc{h};
    TerminalConsole c;
    const uint8_t esc = 0x1B;
    host::console_decode(c, pc, &esc, 1, 1000);
    host::console_flush_escape(c, pc, 1000 + host::kEscapeTimeoutMs - 1, false);
    EXPECT_TRUE(take_keys(pc).empty());
    host::console_flush_escape(c, pc, 1000 + host::kEscapeTimeoutMs, false);
    EXPECT_EQ(take_keys(pc), std::vector<PcKey>{host::kEscapeKey});
}

// The unforced flush between the two reads, 10 ms after the first, must leave the held ESC [
// alone. Otherwise the rest would arrive as the plain keys 2, 4 and ~.
TEST(Escape, SequenceSplitAcrossReadsIsOneKey) {
    host::HeadlessHost h;
    pc::Pc pc{h};
    TerminalConsole c;
    const uint8_t first[] = {0x1B, '['}, second[] = {'2', '4', '~'};
    host::console_decode(c, pc, first, sizeof first, 1000);
    host::console_flush_escape(c, pc, 1010, false);
    host::console_decode(c, pc, second, sizeof second, 1010);
    EXPECT_EQ(take_keys(pc), std::vector<PcKey>{ext(0x86)});
}

TEST(CtrlC, EndsTheProgramAndStopsDecoding) {
    host::HeadlessHost h;
    pc::Pc pc{h};
    TerminalConsole c;
    // The literal is split because a hex escape takes every hex digit that follows: "\x03b" would
    // be read as one escape, 0x3B.
    const std::string bytes = "a\x03"
                              "b";
    host::console_decode(c, pc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    // 130 is 128 plus the number of SIGINT, 2, the status a shell reports for a program ended by
    // Ctrl-C. The key before it stays queued and the one after it is dropped.
    EXPECT_EQ(c.exit_status, 130);
    EXPECT_EQ(take_keys(pc), (std::vector<PcKey>{{'a', 0x1E}}));
}

// ---------------------------------------------------------------- reading from fds

// Pumps until the condition holds, at most about two seconds.
template <typename Done> void pump_until(TerminalConsole& c, pc::Pc& pc, Done done) {
    // The condition is tested before each pump of up to 10 ms, so one that already holds pumps
    // nothing. Running out of tries is not reported; callers check the outcome themselves.
    for (int i = 0; i < 200 && !done(); ++i) host::console_pump(c, pc, 10);
}

TEST(Pipe, KeysComeThenEndOfInput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    host::HeadlessHost h;
    pc::Pc pc{h};
    TerminalConsole c;
    host::console_begin(c, fds[0], false);
    EXPECT_FALSE(c.is_terminal);
    EXPECT_FALSE(host::console_pump(c, pc, 0)); // nothing there: no wait, nothing done
    ASSERT_EQ(::write(fds[1], "3x", 2), 2);
    std::vector<PcKey> keys;
    // The condition also collects: it empties the key buffer on each try, because the two bytes
    // need not arrive in one pump.
    pump_until(c, pc, [&] {
        for (PcKey k : take_keys(pc)) keys.push_back(k);
        return keys.size() >= 2;
    });
    EXPECT_EQ(keys, (std::vector<PcKey>{{'3', 0x04}, {'x', 0x2D}}));
    EXPECT_FALSE(c.end_of_input);
    // An ESC that the end of input cuts short is the Esc key.
    ASSERT_EQ(::write(fds[1], "\x1b", 1), 1);
    ::close(fds[1]);
    // Closing the write end leaves the ESC byte in the pipe, so it is read first and the end of
    // file after it.
    pump_until(c, pc, [&] { return c.end_of_input; });
    EXPECT_TRUE(c.end_of_input);
    EXPECT_EQ(take_keys(pc), std::vector<PcKey>{host::kEscapeKey});
    EXPECT_EQ(c.exit_status, 0);
    host::console_end(c);
    ::close(fds[0]);
}

TEST(Pipe, ClosedInputHasEndedFromTheStart) {
    host::HeadlessHost h;
    pc::Pc pc{h};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    TerminalConsole c;
    // The descriptor is already closed here, so console_begin itself has to notice; no pump runs
    // before the check.
    host::console_begin(c, fds[0], false);
    EXPECT_TRUE(c.end_of_input);
    host::console_end(c);
}

TEST(Terminal, RawWithoutEchoWhileRunningAndRestoredAfter) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    host::HeadlessHost h;
    pc::Pc pc{h};
    TerminalConsole c;
    host::console_begin(c, slave, false);
    EXPECT_TRUE(c.is_terminal);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    // With ISIG off, Ctrl-C arrives as the byte 0x03 instead of raising a signal, and with ICANON
    // off, keys come without waiting for Enter.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL off leaves Enter as a carriage return; IXON off lets Ctrl-S and Ctrl-Q through as
    // keys.
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_NE(raw.c_oflag & OPOST, 0u); // "\n" still starts a new line

    // Up arrow, Enter as the terminal sends it in raw mode, then Ctrl-C.
    ASSERT_EQ(::write(master, "\x1b[A\r", 4), 4);
    std::vector<PcKey> keys;
    pump_until(c, pc, [&] {
        for (PcKey k : take_keys(pc)) keys.push_back(k);
        return keys.size() >= 2;
    });
    EXPECT_EQ(keys, (std::vector<PcKey>{ext(0x48), host::kEnterKey}));
    ASSERT_EQ(::write(master, "\x03", 1), 1);
    pump_until(c, pc, [&] { return c.exit_status != 0; });
    EXPECT_EQ(c.exit_status, 130);

    host::console_end(c);
    host::console_end(c); // a second time does no harm
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // The control characters include VMIN and VTIME, which govern how reads wait in raw mode, so
    // they must come back as well.
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    ::close(master);
    ::close(slave);
}

TEST(Signals, SigintAndSigtermEndTheProgramAndTheMaskIsRestored) {
    struct Case {
        int signal;
        int status;
    };
    // Each status is 128 plus the signal's number: SIGINT is 2 and SIGTERM 15.
    for (Case s : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        host::HeadlessHost h;
        pc::Pc pc{h};
        TerminalConsole c;
        host::console_begin(c, fds[0], true);
        ASSERT_GE(c.signal_fd, 0);
        ::raise(s.signal); // blocked: it waits for the console instead of killing us
        // The pump has to consume the signal before console_end restores the mask; one still
        // pending would then be delivered and end the test program.
        pump_until(c, pc, [&] { return c.exit_status != 0; });
        EXPECT_EQ(c.exit_status, s.status);
        host::console_end(c);
        sigset_t now;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
        // With a null set, the call above only reads the mask. A signal left blocked would stay so
        // for the later tests in this process.
        EXPECT_FALSE(sigismember(&now, s.signal));
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

TEST(Keys, AsciiScanCodesOfAPcKeyboard) {
    struct Case {
        uint8_t character, scan;
    };
    // Shifted and control characters map to the key that makes them: '?' has the code of '/',
    // 0x35, and 0x03 that of the C key, 0x2E.
    for (Case c : {Case{'1', 0x02}, Case{'0', 0x0B}, Case{'=', 0x0D}, Case{'q', 0x10},
                   Case{']', 0x1B}, Case{'a', 0x1E}, Case{'L', 0x26}, Case{'`', 0x29},
                   Case{'\\', 0x2B}, Case{'z', 0x2C}, Case{'M', 0x32}, Case{'?', 0x35},
                   Case{' ', 0x39}, Case{0x1B, 0x01}, Case{0x0D, 0x1C}, Case{0x03, 0x2E}}) {
        EXPECT_EQ(host::ascii_scan_code(c.character), c.scan) << int(c.character);
    }
    // 0x80 is the first value past ASCII; it has no key, so the scan code is 0.
    EXPECT_EQ(host::ascii_scan_code(0x80), 0);
    EXPECT_EQ(host::us_shifted('2'), '@');
    EXPECT_EQ(host::us_shifted('/'), '?');
    EXPECT_EQ(host::us_shifted('k'), 'K');
}

} // namespace
