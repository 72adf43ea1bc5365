// showtool play: songs through the sound card in real time, without a window, like
// the terminal players that people use for modules. Each song runs on the real-time
// host exactly as behind a show (its interrupts in the audio callback); a walk of the
// song (song_walk.h) follows what is heard, for the status and for the end, and the
// keys act on both (play_session.h).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/sound_options.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "host/sdl_host.h"
#include "pc/pc.h"
#include "play/play_keys.h"
#include "play/play_session.h"
#include "play/play_source.h"
#include "play/play_status.h"
#include "showtool.h"

namespace showtool {

namespace {

constexpr double kMaxSeconds = 24 * 3600;
// Frames per sound device buffer: no picture has to keep up with the sound, so the
// player wakes an eighth as often as a show, still under a row at the usual speeds
// (the status line shows every row).
constexpr int kBufferFrames = 4096;
// Through a sound server the stream holds six of them (512 ms) and the sink two of
// those: the server wakes half as often as with four, less often than for xmp's
// stream. The status and the end follow what is heard, behind what the server holds.
constexpr int kServerBuffers = 6;
// That buffer in timer clocks: how far the frame heard jumps at once.
constexpr pc::Clock kBufferClocks = pc::sound_frame_start(kBufferFrames);
constexpr pc::Clock kNever = ~pc::Clock(0);

constexpr Option kOptions[] = {
    {"device", 0, true},
    {"seconds", 0, true},
    {"from", 0, true},
    {"loop", 0},
    {"shuffle", 0},
    {"no-status", 0},
    {"speaker-filter", 0, true},
    {"output", 0, true, "device"},
};

void play_usage(std::FILE* to) {
    std::fputs(
        R"(usage: showtool play FILE... [--device sb|speaker|both] [--seconds N] [--from ORDER]
                    [--loop] [--shuffle] [--no-status] [--speaker-filter on|off] [-q|-v]

Plays each FILE in turn through the sound card in real time, as a show plays its
song behind its picture. A FILE is a song (a Scream Tracker 2 module), a module of
another format that libxmp reads (MOD, S3M, XM, IT ...), imported first as 'showtool
import' does, with what the import changed said, or a show, whose song is played:
the one beside it that it would open, else the one it carries. A file that gives no
song is told in one line and skipped.

  --device sb|speaker|both  the sound device chosen at a show's menu (default: sb)
  --seconds N               stop each song after N seconds of sound (fractions
                            allowed)
  --from ORDER              start each song at order entry ORDER (0 to 127)
  --loop                    play the list again and again; a single song plays
                            on where it wraps back to an earlier entry, which
                            otherwise ends it (after the length 'showtool info'
                            prints)
  --shuffle                 play the files in a random order
  --no-status               no status on standard error, only the errors
  --speaker-filter on|off   hear the PC speaker through a model of its cone (on,
                            the default) or as the raw pulse train (off)
  -q, --quiet               the same as --no-status
  -v, --verbose             also a line with each song's length first
  -h, --help                this text

On a terminal the status shows the file, title, order entry, pattern, row, speed,
position and length, and a meter for each channel; elsewhere one line per file.
Keys:
)",
        to);
    std::fputs(kPlayKeysText, to);
    std::fputs("Without a sound device the songs run silently in real time, and one line "
               "says so.\n",
               to);
}

struct Request {
    std::vector<std::string> files;
    uint8_t mode = engine::kOutputSoundBlaster;
    pc::Clock limit = 0; // 0: none
    uint16_t from = 0;
    bool loop = false, shuffle = false, status = true;
    bool speaker_filter = true;
};

Request read_request(const CommandLine& line, const Messages& say) {
    Request r;
    if (line.operands.empty()) throw UsageError("no song given");
    for (const std::string& f : line.operands)
        if (f == "-")
            throw UsageError("the keys come from standard input: name the song's file, not -");
    r.files = line.operands;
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
    r.shuffle = line.has("shuffle");
    r.status = !line.has("no-status") && !say.quiet();
    r.speaker_filter = speaker_filter_value(line);
    return r;
}

// What a pass from the song's start lasts, or 0 where the song does not come back.
pc::Clock song_clocks(const std::string& song) {
    SongWalk w;
    if (song_walk_start(w, song) != engine::kLoadOk) return 0;
    while (w.ticks < 10'000'000 && song_walk_tick(w)) {
    }
    return w.comes_back.empty() ? 0 : ticks_to_clocks(w.ticks);
}

// The status block on a terminal: two lines rewritten in place.
struct Screen {
    bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool on = true;
    bool drawn = false;
    StatusText shown_position, shown_meters;

    void draw(const StatusView& v) {
        if (!on || !terminal) return;
        const StatusText position = status_position(v), meters = status_meters(v);
        const bool same_position = drawn && position == shown_position;
        if (same_position && meters == shown_meters) return;
        // The block in one write, past stdio, and only the meters' line where the
        // first is as shown: the writes are most of what the status costs.
        std::array<char, 2 * sizeof position.bytes + 16> block;
        const int n =
            same_position
                ? std::snprintf(block.data(), block.size(), "\r\n%.*s\033[K\033[1A\r",
                                int(meters.length), meters.bytes.data())
                : std::snprintf(block.data(), block.size(), "\r%.*s\033[K\r\n%.*s\033[K\033[1A\r",
                                int(position.length), position.bytes.data(), int(meters.length),
                                meters.bytes.data());
        shown_position = position;
        shown_meters = meters;
        std::fflush(stderr);
        if (n > 0 && ::write(STDERR_FILENO, block.data(), std::size_t(n)) < 0) on = false;
        drawn = true;
    }
    // Below the block, to write other lines.
    void leave() {
        if (drawn) std::fputs("\n\n", stderr);
        drawn = false;
    }
};

enum class After { Next, Previous, Stop };

// One song, from its start to its end, a limit, or a key that leaves it.
After play_song(const Request& r, const PlaySource& source, StatusView base, Screen& screen,
                bool loop_song, int& status) {
    host::SdlHost host;
    host.program = "showtool play";
    host.without_sound = "the song plays unheard";
    host.want_window = false;
    host.audio_frames = kBufferFrames;
    host.server_buffers = kServerBuffers;
    host.start_at_next_look = true;
    auto machine = std::make_unique<pc::Pc>(host);
    machine->set_speaker_filter(r.speaker_filter);
    auto e = std::make_unique<engine::Engine>();
    SongWalk walk;
    song_walk_start(walk, source.song, r.from);
    PlaySession s{machine.get(), e.get(), &walk};
    session_survey(s, source.song);
    s.start_entry = r.from;
    s.loop = loop_song;
    // The host stops before the machine and the engine go: its interrupt side uses them.
    struct Stop {
        host::SdlHost& host;
        ~Stop() { host.stop(); }
    } stop{host};
    host.start(*machine, STDIN_FILENO);
    After after = After::Next;
    status = pc::run_program([&] {
        e->order_next = r.from;
        const uint16_t started = engine::player_start(*e, *machine, r.mode, source.song.c_str());
        if (started != engine::kLoadOk)
            return complain("play",
                            "cannot play '" + source.given +
                                "': " + engine::player_failure_reason(*e, started),
                            1);
        // The first tick comes with the first sample, one sample period after the
        // sample clock began: the walk's time 0.
        host.lock_interrupts();
        s.origin = machine->timer().ch0.started + engine::kSampleDivisor;
        host.unlock_interrupts();
        const pc::Clock start = s.origin;
        const pc::Clock limit_end = r.limit ? start + r.limit : kNever;
        // Told ahead, so that nothing behind the end is heard; again after each seek.
        pc::Clock end = kNever;
        auto tell_end = [&] {
            const uint64_t pass = s.loop ? ~uint64_t(0) : session_pass_end(s, source.song);
            end = std::min(limit_end,
                           pass == ~uint64_t(0) ? kNever : s.origin + ticks_to_clocks(pass));
            host.set_sound_end(end);
        };
        tell_end();
        for (bool leave = false; !leave;) {
            const pc::Clock heard = pc::sound_frame_start(host.heard_frame());
            if (heard >= end || !session_follow(s, heard)) break;
            StatusView v = session_view(s);
            v.file = base.file;
            v.files = base.files;
            v.title = base.title;
            v.length = base.length;
            screen.draw(v);
            // Wake for the next redraw where the status is drawn, else once the end may
            // have been heard; or for a key.
            int wait_ms = 500;
            if (screen.on && screen.terminal && !s.paused) wait_ms = 1000 / kStatusRedrawsPerSecond;
            if (end != kNever && !s.paused)
                wait_ms = std::min<int>(
                    wait_ms,
                    int(pc::ms_from_clocks(end - std::min(end, heard) + kBufferClocks)) + 1);
            if (!host.wait_for_key(*machine, wait_ms)) continue;
            uint8_t character = 0, scan = 0;
            while (machine->keyboard_take(character, scan)) {
                const bool was_loop = s.loop;
                const PlayStep step = session_key(s, play_key(character, scan));
                if (step == PlayStep::Paused) host.set_paused(s.paused);
                if (step == PlayStep::Seeked || s.loop != was_loop) tell_end();
                if (step == PlayStep::Help) {
                    screen.leave();
                    std::fputs(kPlayKeysText, stderr);
                }
                if (step == PlayStep::Next || step == PlayStep::Previous ||
                    step == PlayStep::Stop) {
                    after = step == PlayStep::Next       ? After::Next
                            : step == PlayStep::Previous ? After::Previous
                                                         : After::Stop;
                    leave = true;
                    break;
                }
            }
        }
        engine::player_stop(*e, *machine);
        return 0;
    });
    if (status != 0) after = After::Stop;
    return after;
}

int play(const Request& r, const Messages& say) {
    std::signal(SIGPIPE, SIG_IGN);
    Screen screen;
    screen.on = r.status;
    const std::vector<std::size_t> order =
        play_order(r.files.size(), r.shuffle, std::random_device{}());
    const bool loop_song = r.loop && r.files.size() == 1;
    int result = 0;
    std::size_t failed = 0;
    bool backwards = false;
    for (std::size_t at = 0; at < order.size();) {
        PlaySource source = play_source(r.files[order[at]], say);
        After after = After::Next;
        if (source.song.empty()) {
            screen.leave();
            complain("play", source.failure, 1);
            result = 1;
            ++failed;
        } else {
            if (!source.doubt.empty()) say.warning(source.doubt);
            StatusView base;
            base.file = at + 1;
            base.files = order.size();
            base.length = song_clocks(source.song);
            say.detail("playing '" + source.given + "'" + source.from + " from order entry " +
                       std::to_string(r.from) + ", " +
                       (base.length ? minutes(base.length) : std::string("endless")));
            {
                SongWalk w;
                song_walk_start(w, source.song);
                shown_title(w.e->header.bytes + engine::kTitleOffset, engine::kTitleBytes,
                            base.title);
            }
            if (r.status && !screen.terminal) {
                std::fprintf(stderr, "[%zu/%zu] %s  %s\n", base.file, base.files,
                             source.given.c_str(), base.title.data());
                std::fflush(stderr);
            }
            int status = 0;
            after = play_song(r, source, base, screen, loop_song, status);
            if (status == 1) { // it did not start after all: told and skipped
                result = 1;
                ++failed;
                after = backwards ? After::Previous : After::Next;
            } else if (status != 0) {
                screen.leave();
                play_source_done(source);
                return status;
            }
        }
        play_source_done(source);
        if (after == After::Stop) break;
        // A file that does not play is skipped in the direction that the keys went.
        if (source.song.empty() && backwards && at > 0) after = After::Previous;
        backwards = after == After::Previous;
        if (after == After::Previous) {
            at = at > 0 ? at - 1 : 0;
            continue;
        }
        ++at;
        // A list that loops starts again, unless none of its files plays.
        if (at == order.size() && r.loop && !loop_song && failed < order.size()) {
            at = 0;
            failed = 0;
        }
    }
    screen.leave();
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
        return play(read_request(line, say), say);
    } catch (const UsageError& e) {
        return usage_error("play", e.what());
    } catch (const FileError& e) {
        return complain("play", e.what(), 1);
    }
}

} // namespace showtool
