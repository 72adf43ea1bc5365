// showtool play: a song through the sound card in real time, without a window, like
// the terminal players that people use for modules. The song runs on the real-time
// host exactly as behind a show (its interrupts in the audio callback); a walk of the
// song (song_walk.h) follows what is heard, for the status line and for the end.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/packed_show.h"
#include "common/song_walk.h"
#include "common/sound_options.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "host/sdl_host.h"
#include "import/given_song.h"
#include "pc/pc.h"
#include "showtool.h"

namespace showtool {

namespace {

constexpr double kMaxSeconds = 24 * 3600;
// A pass that has not come back after this many ticks (80 hours) is taken as endless.
constexpr uint64_t kLongestPass = 10'000'000;
// Frames per sound device buffer: no picture has to keep up with the sound, so the
// player wakes an eighth as often as a show, still under a row at the usual speeds
// (the status line shows every row). Through a sound server the stream holds four of
// them (341 ms) and the sink one, which wakes the server about as seldom as xmp does.
constexpr int kBufferFrames = 4096;
// That buffer in timer clocks: how far the frame heard jumps at once.
constexpr pc::Clock kBufferClocks = pc::sound_frame_start(kBufferFrames);

constexpr Option kOptions[] = {
    {"device", 0, true}, {"seconds", 0, true},        {"from", 0, true},
    {"loop", 0},         {"speaker-filter", 0, true}, {"output", 0, true, "device"},
};

void play_usage(std::FILE* to) {
    std::fputs(R"(usage: showtool play SONG [--device sb|speaker|both] [--seconds N] [--from ORDER]
                    [--loop] [--speaker-filter on|off] [-q|-v]

Plays SONG (a Scream Tracker 2 module) through the sound card in real time, as a
show plays it behind its picture, with a status line on standard error: the order
entry, its pattern and row, and the time out of the song's length. A module of
another format that libxmp reads (MOD, S3M, XM, IT ...) is imported first, as
'showtool import' does, and what the import changed is said.

  --device sb|speaker|both  the sound device chosen at a show's menu (default: sb)
  --seconds N               stop after N seconds of sound (fractions allowed)
  --from ORDER              start at order entry ORDER (0 to 127) instead of 0
  --loop                    play on where the song wraps back to an earlier entry;
                            without it the song ends there, after the length that
                            'showtool info' prints
  --speaker-filter on|off   hear the PC speaker through a model of its cone (on,
                            the default) or as the raw pulse train (off)
  -q, --quiet               no status line
  -v, --verbose             also a line with the song's length first
  -h, --help                this text

Keys: space pauses and goes on, q or Esc stops; so does Ctrl-C (status 130).
Without a sound device the song runs silently in real time, and one line says so.
)",
               to);
}

struct Request {
    std::string song;
    std::string path; // what the player opens: the song, or its imported form
    uint8_t mode = engine::kOutputSoundBlaster;
    pc::Clock limit = 0; // 0: none
    uint16_t from = 0;
    bool loop = false;
    bool speaker_filter = true;
};

Request read_request(const CommandLine& line, const Messages& say) {
    Request r;
    if (line.operands.size() != 1)
        throw UsageError(line.operands.empty()
                             ? "no song given"
                             : "one song at a time, not '" + line.operands[1] + "' as well");
    r.song = r.path = line.operands[0];
    if (r.song == "-")
        throw UsageError("the keys come from standard input: name the song's file, not -");
    r.mode = device_value(line, say);
    if (line.has("seconds")) {
        const std::string value = line.value("seconds");
        char* end = nullptr;
        errno = 0;
        double s = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(s) || s <= 0 ||
            s > kMaxSeconds)
            throw UsageError("--seconds wants a number above 0 and up to 86400, not '" + value +
                             "'");
        r.limit = std::max<pc::Clock>(1, pc::clocks_from_seconds(s));
    }
    if (const GivenOption* o = line.last("from"))
        r.from = uint16_t(number_value(*o, 0, engine::kOrderListBytes - 1));
    r.loop = line.has("loop");
    r.speaker_filter = speaker_filter_value(line);
    return r;
}

// m:ss
std::string minutes(pc::Clock clocks) {
    const uint64_t s = pc::whole_seconds(clocks);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
    return text;
}

// The status line: rewritten in place on a terminal, else a plain line for each new
// order entry.
struct Status {
    bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool quiet = false;
    std::string length;
    std::string shown;
    int last_entry = -1;
    bool any = false;

    void show(const SongWalk& w, pc::Clock elapsed, bool paused) {
        if (quiet) return;
        char text[128];
        std::snprintf(text, sizeof text, "order %3u  pattern %3u  row %2u   %s / %s%s",
                      unsigned(w.entry), unsigned(w.pattern), unsigned(w.row),
                      minutes(elapsed).c_str(), length.c_str(), paused ? "   (paused)" : "");
        if (text == shown) return;
        shown = text;
        if (terminal) {
            std::fprintf(stderr, "\r%s\033[K", text);
        } else if (int(w.entry) != last_entry) {
            std::fprintf(stderr, "%s\n", text);
        }
        last_entry = int(w.entry);
        any = true;
        std::fflush(stderr);
    }
    void finish() {
        if (terminal && any) std::fputs("\n", stderr);
    }
};

// What the song's first pass from `from` gives: its length, or an endless song; or
// why the song does not load.
struct Pass {
    uint16_t result = 0;
    const char* failure = nullptr;
    bool ends = false;
    pc::Clock length = 0;
};

Pass first_pass(const Request& r) {
    Pass p;
    SongWalk w;
    uint16_t result = song_walk_start(w, r.path, r.from);
    p.result = result;
    p.failure = engine::player_failure_reason(*w.e, result);
    if (p.failure) return p;
    while (w.ticks < kLongestPass && song_walk_tick(w)) {
    }
    p.ends = !w.comes_back.empty();
    p.length = ticks_to_clocks(w.ticks);
    return p;
}

// A module of another format plays imported. The song stands in a file in memory that
// the player opens by its name under /proc, so that nothing is left behind.
struct ImportedFile {
    int fd = -1;
    ~ImportedFile() {
        if (fd >= 0) ::close(fd);
    }
};

void import_if_module(Request& r, ImportedFile& file, const Messages& say) {
    struct stat st {};
    if (::stat(r.song.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const import::GivenSong given =
        import::given_song(say, r.song, read_file(r.song, kMaxModuleBytes, "song"));
    if (!given.imported) return;
    file.fd = ::memfd_create("imported.stm", MFD_CLOEXEC);
    std::size_t at = 0;
    while (file.fd >= 0 && at < given.bytes.size()) {
        const ssize_t n = ::write(file.fd, given.bytes.data() + at, given.bytes.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
    }
    if (file.fd < 0 || at < given.bytes.size())
        throw FileError(std::string("cannot keep the imported song in memory: ") +
                        std::strerror(errno));
    r.path = "/proc/self/fd/" + std::to_string(file.fd);
}

int play(Request& r, const Messages& say) {
    ImportedFile imported;
    import_if_module(r, imported, say);
    // Before any device opens: a song that does not load is told at once.
    const Pass pass = first_pass(r);
    if (pass.failure)
        return complain(
            "play",
            "cannot play '" + r.song + "': " + song_failure(r.song, pass.result, pass.failure), 1);
    if (const std::string doubt = song_doubt(r.path); !doubt.empty()) say.warning(doubt);
    SongWalk walk;
    song_walk_start(walk, r.path, r.from);
    Status status;
    status.quiet = say.quiet();
    status.length = pass.ends ? minutes(pass.length) : "endless";
    say.detail("playing '" + r.song + "' from order entry " + std::to_string(r.from) + ", " +
               status.length);
    if (r.loop && pass.ends) status.length += " (looping)";

    std::signal(SIGPIPE, SIG_IGN);
    host::SdlHost host;
    host.program = "showtool play";
    host.without_sound = "the song plays unheard";
    host.want_window = false;
    host.audio_frames = kBufferFrames;
    host.start_at_next_look = true;
    auto machine = std::make_unique<pc::Pc>(host);
    machine->set_speaker_filter(r.speaker_filter);
    auto e = std::make_unique<engine::Engine>();
    // The host stops before the machine and the engine go: its interrupt side uses them.
    struct Stop {
        host::SdlHost& host;
        ~Stop() { host.stop(); }
    } stop{host};
    host.start(*machine, STDIN_FILENO);
    const int result = pc::run_program([&] {
        e->order_next = r.from;
        const uint16_t started = engine::player_start(*e, *machine, r.mode, r.path.c_str());
        if (started != engine::kLoadOk)
            return complain(
                "play",
                "cannot play '" + r.song + "': " + engine::player_failure_reason(*e, started), 1);
        // The first tick comes with the first sample, one sample period after the
        // sample clock began: the walk's time 0.
        host.lock_interrupts();
        const pc::Clock start = machine->timer().ch0.started + engine::kSampleDivisor;
        host.unlock_interrupts();
        pc::Clock end = pass.ends && !r.loop ? pass.length : 0; // 0: none
        if (r.limit && (end == 0 || r.limit < end)) end = r.limit;
        // Told ahead, so that nothing behind the end is heard.
        if (end) host.set_sound_end(start + end);
        bool paused = false;
        for (;;) {
            const pc::Clock heard = pc::sound_frame_start(host.heard_frame());
            const pc::Clock elapsed = heard > start ? heard - start : 0;
            const uint64_t due = elapsed / ticks_to_clocks(1);
            bool over = end && elapsed >= end;
            while (!over && walk.ticks < due) {
                if (song_walk_tick(walk)) continue;
                if (!r.loop) over = true;
                song_walk_next_pass(walk);
            }
            if (over) break;
            status.show(walk, elapsed, paused);
            // Wake once the next row, the next second or the end has been heard (the
            // frame heard moves a callback's buffer at a time), or for a key.
            pc::Clock next = ticks_to_clocks(walk.ticks + walk.e->row_ticks_left);
            next = std::min<pc::Clock>(next, (pc::whole_seconds(elapsed) + 1) * pc::kTimerHz);
            if (end) next = std::min(next, end);
            const pc::Clock until = next - std::min(next, elapsed) + kBufferClocks;
            const int wait_ms =
                paused ? 500 : int(std::min<pc::Clock>(pc::ms_from_clocks(until) + 1, 500));
            if (!host.wait_for_key(*machine, wait_ms)) continue;
            uint8_t character = 0, scan = 0;
            bool quit = false;
            while (machine->keyboard_take(character, scan)) {
                if (character == ' ') {
                    paused = !paused;
                    host.set_paused(paused);
                } else if (character == 'q' || character == 'Q' || character == 0x1B) {
                    quit = true;
                }
            }
            if (quit) break;
        }
        engine::player_stop(*e, *machine);
        return 0;
    });
    status.finish();
    return result;
}

} // namespace

int play_main(const Args& args) {
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            play_usage(stdout);
            return 0;
        }
        const Messages say("play", line);
        Request r = read_request(line, say);
        return play(r, say);
    } catch (const UsageError& e) {
        return usage_error("play", e.what());
    } catch (const FileError& e) {
        return complain("play", e.what(), 1);
    }
}

} // namespace showtool
