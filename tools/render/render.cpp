/*
 * Renders a song alone on a simulated machine and writes its sound to files, or passes the command
 * on to render_show where it names a show. For a song, read_request checks the options into a
 * Request, song_clocks supplies a duration where none was given, and render_song plays it into a
 * SoundFiles. Refusals travel as UsageError and failures as FileError up to render_main, which
 * turns them into an exit status. From the moment standard input may have been saved to a
 * temporary file, each return there goes through cleanup.
 */
#include "render/render.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/packed_show.h"
#include "common/song_walk.h"
#include "common/sound_options.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "engine/timing.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "pc/sound_output.h"
#include "render/sound_files.h"
#include "showtool.h"

namespace showtool {

// Plays in one of two ways: with files, the sound goes to them as the song plays; with a null
// pointer it is collected in the host's vectors and returned in the take. In both, the caller must
// look at the take's result before using anything else.
SoundTake render_song(const std::string& song, uint8_t mode, pc::Clock duration, bool mix,
                      bool speaker_filter, SoundFiles* files) {
    host::HeadlessHost host;
    host.capture_mix = mix;
    host.time_limit = duration + 1; // no key is read; keep the scripted one out of the way
    auto machine = std::make_unique<pc::Pc>(host);
    // Set before the player starts, so that the choice holds from the first sample.
    machine->set_speaker_filter(speaker_filter);
    auto e = std::make_unique<engine::Engine>();
    host.capture_sound(*machine);
    pc::SoundTap& capture = host.capture;
    if (files) {
        files->attach(host);
    } else {
        // Room for one value per sample interrupt and one to spare, so that the vectors need not
        // grow during play. Rendering into files skips this, which spares the memory of a long
        // song.
        const std::size_t samples = std::size_t(duration / engine::kSampleDivisor + 1);
        if (mode & engine::kOutputSoundBlaster) capture.dsp_bytes.reserve(samples);
        if (mode & engine::kOutputSpeaker) capture.speaker_counts.reserve(samples);
        if (mix) host.mix.reserve(std::size_t(pc::sound_frames_before(duration) + 1));
    }

    SoundTake take;
    take.result = engine::player_start(*e, *machine, mode, song.c_str());
    take.failure = engine::player_failure_reason(*e, take.result);
    if (take.result != engine::kLoadOk) return take;
    // A second at a time into files, so that a write that fails (a full disk) ends the
    // render there rather than at its end, perhaps an hour on.
    for (pc::Clock at = machine->clock(); at < duration && !(files && files->failed());) {
        // With files, 2.5 s from clock 0 is played in steps that end at 1, 2 and 2.5 s, and the
        // loop tests for a failed write between them. min keeps the last step from passing the
        // duration. Without files there is nothing to test, so one step goes to the end.
        at = files ? std::min(duration, at + pc::kTimerHz) : duration;
        host.advance_to(*machine, at);
    }
    engine::player_stop(*e, *machine);
    // Comes after the player has stopped and while the host still exists, since files was attached
    // to it and takes the last of the sound from it.
    if (files) files->finish(host);
    take.dsp_bytes = std::move(capture.dsp_bytes);
    take.speaker_counts = std::move(capture.speaker_counts);
    take.mix = std::move(host.mix);
    return take;
}

namespace {

// Also the limit for a song's own length in song_clocks, and the number printed in the usage text.
constexpr double kMaxSeconds = 3600;

constexpr Option kOptions[] = {
    {"song", 0, true},           {"seconds", 0, true}, {"device", 0, true},
    {"output", 'o', true},       {"dsp", 0, true},     {"wav", 0, true},
    {"speaker-counts", 0, true}, {"choice", 0, true},  {"key-at", 0, true},
    {"frames", 0, true},         {"every", 0, true},   {"frame-at", 0, true},
    {"speaker-filter", 0, true}, {"video", 0, true},   {"fps", 0, true},
};

void render_usage(std::FILE* to) {
    static constexpr const char* kUsage =
        R"(usage: showtool render SHOW --seconds N [--choice 1|2|3] [--key-at T]
                       [--frames DIR [--every N] [--frame-at T]...]
                       [--video FILE.mp4|FILE.webm [--fps N]]
                       [--dsp FILE] [--speaker-counts FILE] [-o|--wav FILE]
                       [--speaker-filter on|off] [-q|-v]
       showtool render --song SONG [--seconds N] [--device sb|speaker|both]
                       [--dsp FILE] [--speaker-counts FILE] [-o|--wav FILE]
                       [--speaker-filter on|off] [-q|-v]

Runs a packed SHOW headless, as a user would see and hear it: the menu is answered
at once, the show runs for N seconds of simulated time and a key ends it (the show
takes it before its next frame). Its song is looked up from this folder, as the
show would look it up from where it starts.
Or plays SONG (a Scream Tracker 2 module; - is standard input) alone, as the show
would from its start: once through its order list, or for N seconds.
The same command gives the same files, byte for byte. A FILE - is standard output.

  --seconds N            how long to run, up to %.0f (fractions allowed); a song
                         alone plays to its end without it (as 'showtool info'
                         gives its length)
  --choice 1|2|3         the menu's key: Sound Blaster, PC speaker or no sound
                         (default: 1)
  --key-at T             when the key that ends the show is pressed, in seconds
                         after the choice (default: at the end)
  --frames DIR           write what the display shows as 320 x 200 PNG files in DIR
                         (made if missing), named by their time: frame-SSSS.UUUUUU.png
  --every N              a frame every Nth retrace, as the display shows it at the
                         end of the retrace (default with --frames: every one)
  --frame-at T           a frame at T seconds; repeatable
  --video FILE           a video of the show with its sound, MP4 (H.264, AAC) or
                         WebM (VP9, Opus) by the name's ending: 960 x 720, the
                         screen as it is seen at 4:3, sharp pixels. Made by the
                         ffmpeg program (Debian: apt-get install ffmpeg)
  --fps N                the video's frames a second, 1 to 70 (default: the
                         display's own, 70.086)
  --song SONG            play this song alone instead of a show
  --device sb|speaker|both
                         the song's sound device (default: sb)
  --dsp FILE             the Sound Blaster's data bytes, one per sample, as an
                         unsigned 8-bit WAV at 9,039 Hz (needs sb or both, or
                         --choice 1)
  --speaker-counts FILE  the PC speaker's timer counts, one raw byte per sample
                         (needs speaker or both, or --choice 2)
  -o, --output FILE, --wav FILE
                         the sound as heard: 16-bit mono WAV at 48 kHz
  --speaker-filter on|off
                         on (the default), the PC speaker is heard through a model
                         of its cone, which cannot follow the 9 kHz carrier of its
                         pulses; off, its pulses as they are (--speaker-counts is
                         the raw counts either way)
  -q, --quiet            say nothing on success, show no progress
  -v, --verbose          also say how long the render ran
  -h, --help             this text

At least one output is needed. Files are written whole or not at all; the show and
the song are never written over. A render of more than a few seconds shows its
progress on standard error, where that is a terminal.
)";
    // The usage text is itself the printf format, with %.0f as its one conversion; a percent sign
    // added to it must be doubled.
    std::fprintf(to, kUsage, kMaxSeconds);
}

// What a song render needs, once checked. An empty output name means that output is not wanted.
// duration stays 0 until render_main works it out, after the song is known to be a file.
struct Request {
    std::string song, dsp, counts, wav;
    double seconds = 0; // 0: not given
    pc::Clock duration = 0;
    uint8_t mode = 0;
    bool speaker_filter = true;
};

// The command line's request, every option checked.
Request read_request(const CommandLine& line, const Messages& say) {
    Request r;
    r.song = line.value("song");
    r.dsp = line.value("dsp");
    r.counts = line.value("speaker-counts");
    r.wav = heard_output(line);
    if (r.song.empty()) throw UsageError("no song or show given: --song SONG or SHOW");
    // These options act only on a show, so they are refused here rather than silently ignored.
    for (const char* only : {"choice", "key-at", "frames", "every", "frame-at", "video", "fps"})
        if (line.has(only))
            throw UsageError(std::string("--") + only + " is for a show, not a song alone");
    // Zero is not allowed here, which leaves 0 free to mean that no length was given.
    if (line.has("seconds")) r.seconds = seconds_value("--seconds", line.value("seconds"), false);
    r.mode = device_value(line, say);
    r.speaker_filter = speaker_filter_value(line);
    if (r.dsp.empty() && r.counts.empty() && r.wav.empty())
        throw UsageError("nothing to write: give -o, --wav, --dsp or --speaker-counts");
    // A capture from a device that is not playing would be empty, so the request is refused before
    // anything is rendered.
    if (!r.dsp.empty() && !(r.mode & engine::kOutputSoundBlaster))
        throw UsageError("--dsp needs the Sound Blaster (--device sb or both)");
    if (!r.counts.empty() && !(r.mode & engine::kOutputSpeaker))
        throw UsageError("--speaker-counts needs the speaker (--device speaker or both)");
    const std::string* outputs[] = {&r.dsp, &r.counts, &r.wav};
    for (std::size_t i = 0; i < 3; ++i) {
        if (outputs[i]->empty()) continue;
        refuse_terminal_output(*outputs[i], "sound");
        // A song named - comes from standard input and has no file to protect, so only a real name
        // is compared.
        if (r.song != "-" && same_file(*outputs[i], r.song))
            throw UsageError("will not write over the song '" + r.song + "'");
        // Each pair of outputs is compared once. Two outputs on one file would spoil each other's
        // content.
        for (std::size_t j = i + 1; j < 3; ++j)
            if (!outputs[j]->empty() && same_file(*outputs[i], *outputs[j]))
                throw UsageError("two outputs name the same file, " + shown_name(*outputs[i]));
    }
    return r;
}

// A song alone without --seconds: once through its order list, as info tells.
pc::Clock song_clocks(const std::string& song) {
    const SongLength length = song_length(song);
    // One clock is only a placeholder: the same song fails to load again in render_song, and
    // render_main then prints the reason.
    if (length.result != engine::kLoadOk) return 1; // render_song says why
    // The limit is tested in seconds, but the exact clock count is returned, so no rounding shifts
    // the end. A song of 3,700 s is refused and its length named, so that the user can choose
    // --seconds.
    const double seconds = pc::seconds_from_clocks(ticks_to_clocks(length.ticks));
    if (seconds > kMaxSeconds)
        throw UsageError("the song plays " + std::to_string(long(seconds)) +
                         " s through its order list, more than an hour: give --seconds N");
    return ticks_to_clocks(length.ticks);
}

} // namespace

// Keeps one decimal: 90 gives 90.0 s and 12.34 gives 12.3 s.
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Reads a whole argument as seconds or throws a UsageError that names it by what. 2.5 passes; an
// empty text, 5x, nan, -1 and 3601 do not, and 0 passes only with zero_allowed.
double seconds_value(const std::string& what, const std::string& text, bool zero_allowed) {
    char* end = nullptr;
    // strtod leaves errno alone on success, so an earlier error must be cleared before errno can
    // be tested for a number out of range, such as 1e999.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0 ||
        (v == 0 && !zero_allowed) || v > kMaxSeconds)
        throw UsageError(what + " wants a number of seconds " +
                         (zero_allowed ? "from 0" : "above 0") + " and up to 3600, not '" + text +
                         "'");
    return v;
}

// -o and --wav are two names for one output. Giving both is refused rather than letting one win
// unseen; with neither, the result is whatever output_file gives for a line without -o.
std::string heard_output(const CommandLine& line) {
    const std::string file = output_file(line);
    if (line.has("wav") && !file.empty())
        throw UsageError("-o and --wav name the same output: give one of them");
    return line.has("wav") ? line.value("wav") : file;
}

int render_main(const Args& args) {
    Request r;
    Messages say("render");
    // Declared outside both try blocks, so that the handlers and the code after them can still
    // remove the file.
    Temporary piped;
    // Hands the status back, so that a return can remove the temporary file and report in one
    // expression.
    const auto cleanup = [&](int status) {
        remove_temporary(piped);
        return status;
    };
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            render_usage(stdout);
            return 0;
        }
        // Replaces the first Messages, which knew nothing of the options, as soon as the line is
        // parsed; what is said from here on follows them.
        say = Messages("render", line);
        // Returns without cleanup, as the help does: standard input is saved only further down.
        if (!line.operands.empty()) return render_show(line, say);
        r = read_request(line, say);
        // Follows read_request, whose checks need to see the name - as it was typed. The song is
        // opened several times from here on, for its length, to play it and for the doubt about
        // it, and standard input could be read only once.
        r.song = input_as_file(r.song, piped);
        // 0 means that --seconds was not given, and the song's own length is used. That walk needs
        // the song as a file, so it comes after the line above.
        r.duration = r.seconds ? pc::clocks_from_seconds(r.seconds) : song_clocks(r.song);
    } catch (const UsageError& e) {
        return cleanup(usage_error("render", e.what()));
    } catch (const FileError& e) {
        return cleanup(complain("render", e.what(), 1));
    }

    const pc::Clock duration = r.duration;
    // The user did not choose the temporary file's name, so messages speak of standard input
    // instead.
    const std::string shown = piped.path.empty() ? r.song : "standard input";
    try {
        // Lives inside the try block, so it is destroyed before the handler below runs its
        // cleanup.
        SoundFiles files(r.dsp, r.counts, r.wav);
        const SoundTake take =
            render_song(r.song, r.mode, duration, !r.wav.empty(), r.speaker_filter, &files);
        if (take.result != engine::kLoadOk)
            return cleanup(complain("render",
                                    "cannot play " +
                                        (piped.path.empty() ? "'" + r.song + "'" : shown) + ": " +
                                        song_failure(r.song, take.result, take.failure),
                                    1));
        // Only a warning: the song loaded and was played, so the files are still reported and the
        // status stays 0.
        if (const std::string doubt = song_doubt(r.song); !doubt.empty()) say.warning(doubt);
        files.report(say);
        say.detail("played " + shown + " for " + seconds_text(pc::seconds_from_clocks(duration)));
    } catch (const FileError& e) {
        return cleanup(complain("render", e.what(), 1));
    }
    return cleanup(0);
}

} // namespace showtool
