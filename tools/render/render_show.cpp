// showtool render SHOW: the packed show run headless from its menu, as a user would
// see and hear it: its frames as PNG files and its sound as for a song.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>

#include "common/messages.h"
#include "common/options.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "common/sound_options.h"
#include "engine/engine.h"
#include "engine/timing.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "presentation/driver.h"
#include "render/frames.h"
#include "render/render.h"
#include "render/sound_files.h"
#include "render/video.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kFrameThreads = 4;

// Filled and checked by read_show_request, then only read. An empty string means that the output
// was not asked for, and the times are already in the machine's clocks, not seconds.
struct ShowRequest {
    std::string show, frames, dsp, counts, wav, video;
    std::string song_name; // as the show holds it
    std::string song;      // where the show looks for its song; empty: it names none
    double fps = 0;
    uint8_t choice = '1';
    pc::Clock duration = 0, key_at = 0;
    uint32_t every = 0;              // every Nth retrace; 0: none
    std::vector<pc::Clock> frame_at; // ascending
    bool speaker_filter = true;
};

// The song name that the show holds; empty where it names none. A show that cannot be
// read says why itself when it runs.
std::string song_name(const std::string& show) {
    try {
        // data() turns into the string as a C string, so the name ends at its first zero byte.
        return read_show_block(show).song_name.data();
    } catch (const FileError&) {
        return {};
    }
}

// Turns the options into one checked request and throws a UsageError at the first that does not
// fit, before render_show has made a folder or a file. The caller must pass at least one operand,
// since the first is taken without a check.
ShowRequest read_show_request(const CommandLine& line) {
    ShowRequest r;
    if (line.operands.size() > 1)
        throw UsageError("one show at a time, not '" + line.operands[1] + "' too");
    if (line.has("song")) throw UsageError("a show plays its own song: --song goes without SHOW");
    if (line.has("device") || old_device(line))
        throw UsageError("a show's sound device is the menu's: --choice 1, 2 or 3");
    r.show = line.operands[0];
    const std::string choice = line.value("choice", "1");
    if (choice != "1" && choice != "2" && choice != "3")
        throw UsageError("--choice is 1 (Sound Blaster), 2 (PC speaker) or 3 (no sound), not '" +
                         choice + "'");
    // Kept as the digit's character, not its value: the same character is later typed at the
    // show's menu.
    r.choice = uint8_t(choice[0]);
    if (!line.has("seconds")) throw UsageError("no length given: --seconds N");
    const double seconds = seconds_value("--seconds", line.value("seconds"), false);
    r.duration = pc::clocks_from_seconds(seconds);
    // Without --key-at the key that ends the show comes at the very end of the render.
    r.key_at = r.duration;
    if (line.has("key-at")) {
        const double at = seconds_value("--key-at", line.value("key-at"), true);
        // A key at exactly the end is allowed: --key-at 10 goes with --seconds 10, and 10.5 does
        // not.
        if (at > seconds)
            throw UsageError("--key-at " + line.value("key-at") + " is after the end (--seconds " +
                             line.value("seconds") + ")");
        r.key_at = pc::clocks_from_seconds(at);
    }
    r.frames = line.value("frames");
    // Walks the options as given because --frame-at may come more than once. The order on the
    // command line does not matter, since frame_times sorts the times and drops doubles.
    for (const GivenOption& o : line.options) {
        if (o.name != "frame-at") continue;
        const double at = seconds_value("--frame-at", o.value, true);
        if (at > seconds)
            throw UsageError("--frame-at " + o.value + " is after the end (--seconds " +
                             line.value("seconds") + ")");
        r.frame_at.push_back(pc::clocks_from_seconds(at));
    }
    if (line.has("every")) r.every = uint32_t(number_value(*line.last("every"), 1, 1'000'000));
    if ((r.every || !r.frame_at.empty()) && r.frames.empty())
        throw UsageError("--every and --frame-at need --frames DIR for the pictures");
    // --frames alone means a picture for every retrace. With --frame-at only the named times are
    // taken, so every stays 0.
    if (!r.frames.empty() && !r.every && r.frame_at.empty()) r.every = 1;
    r.dsp = line.value("dsp");
    r.counts = line.value("speaker-counts");
    r.wav = heard_output(line);
    r.speaker_filter = speaker_filter_value(line);
    r.video = line.value("video");
    if (!r.video.empty()) video_format(r.video);
    if (line.has("fps")) {
        if (r.video.empty()) throw UsageError("--fps is the video's: give --video FILE");
        // Borrows the parser for seconds to get a number above 0, then narrows it to the range for
        // a frame rate. Without --fps the rate stays 0 and goes to the video writer as that.
        r.fps = seconds_value("--fps", line.value("fps"), false);
        if (r.fps < 1 || r.fps > 70)
            throw UsageError("--fps wants 1 to 70 frames a second, not '" + line.value("fps") +
                             "'");
    }
    if (r.frames.empty() && r.dsp.empty() && r.counts.empty() && r.wav.empty() && r.video.empty())
        throw UsageError("nothing to write: give --frames, --video, -o, --wav, --dsp or "
                         "--speaker-counts");
    if (!r.dsp.empty() && r.choice != '1')
        throw UsageError("--dsp needs the Sound Blaster: --choice 1");
    if (!r.counts.empty() && r.choice != '2')
        throw UsageError("--speaker-counts needs the PC speaker: --choice 2");
    // The frames folder is not among these: its files get their names during the run, and the
    // frame sink guards the show and the song from them.
    const std::string* outputs[] = {&r.dsp, &r.counts, &r.wav, &r.video};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        if (outputs[i]->empty()) continue;
        refuse_terminal_output(*outputs[i], "sound");
        if (same_file(*outputs[i], r.show))
            throw UsageError("will not write over the show '" + r.show + "'");
        // Starting at i + 1 compares each pair once and no output with itself. Outputs not asked
        // for are skipped, as two empty names are no clash.
        for (std::size_t j = i + 1; j < std::size(outputs); ++j)
            if (!outputs[j]->empty() && same_file(*outputs[i], *outputs[j]))
                throw UsageError("two outputs name the same file, " + shown_name(*outputs[i]));
    }
    // Nor where the show looks for its song as it starts in this folder, whether a file
    // is there or not: an output there would replace the song, or become the song that
    // the show plays next time.
    r.song_name = song_name(r.show);
    if (!r.song_name.empty()) r.song = song_place("", r.song_name);
    // A second pass over the outputs, because the song's place is known only once the show has
    // been read.
    for (const std::string* output : outputs)
        if (!output->empty() && !r.song.empty() && same_file(*output, r.song))
            throw UsageError("will not write over '" + escaped_name(r.song) +
                             "', where the show looks for its song");
    return r;
}

// The times at which frames are taken: the end of every Nth vertical retrace, when the
// display begins to show what the show drew at its start, and each --frame-at.
std::vector<pc::Clock> frame_times(const ShowRequest& r, uint32_t every, bool with_frame_at) {
    // With every at 0 the --frame-at times are the whole list, and the modulo below is never
    // reached with a zero divisor.
    std::vector<pc::Clock> times = with_frame_at ? r.frame_at : std::vector<pc::Clock>{};
    if (every) {
        pc::Clock t = 0;
        // k counts the retraces from 0, so the first one is always taken if it ends in time: with
        // every = 3 the frames come from retraces 0, 3 and 6.
        for (uint64_t k = 0;; ++k) {
            // Outside a retrace the next change is its start, so t moves there first and the
            // change after that is its end. If t already lies in a retrace, the next change is the
            // end. Each round leaves t at an end, and so finds the next retrace.
            if (!pc::vga_in_retrace(t)) t = pc::vga_next_retrace_change(t);
            const pc::Clock end = pc::vga_next_retrace_change(t);
            // A retrace that ends exactly at the duration still counts.
            if (end > r.duration) break;
            if (k % every == 0) times.push_back(end);
            t = end;
        }
    }
    std::sort(times.begin(), times.end());
    // A --frame-at can fall on the end of a retrace. Callers need the list ascending for set_union
    // and binary_search, and free of doubles so that its size is the number of distinct times.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// A progress bar on standard error for a render that takes more than a moment, when
// that is a terminal.
struct Progress {
    bool on = false;
    bool shown = false;
    pc::Clock total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last{};
    // Called often with the simulated time, but draws by real time: nothing in the first two
    // seconds, then at most five times a second.
    void at(pc::Clock t) {
        if (!on) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::seconds(2) || now - last < std::chrono::milliseconds(200))
            return;
        last = now;
        shown = true;
        constexpr int kWidth = 30;
        // The guard avoids a division by zero, and the cap keeps the bar within its width if t
        // passes the total.
        const double done = total ? std::min(1.0, double(t) / double(total)) : 1.0;
        const int filled = int(done * kWidth);
        // The time left assumes a steady pace. At 15 s of 60 after 5 real seconds, done is 0.25,
        // the bar has 7 marks and 23 blanks, and 5 / 0.25 - 5 gives 15 s to go.
        const double spent = std::chrono::duration<double>(now - start).count();
        std::fprintf(stderr, "\rshowtool render [%.*s%*s] %3d%%  %.1f of %.1f s, %.0f s to go ",
                     filled, "##############################", kWidth - filled, "", int(done * 100),
                     pc::seconds_from_clocks(t), pc::seconds_from_clocks(total),
                     done > 0 ? spent / done - spent : 0.0);
        std::fflush(stderr);
    }
    // Clears the bar's line so that later messages start on an empty one. If no bar was drawn, no
    // escape codes reach standard error.
    void end() {
        if (shown) std::fprintf(stderr, "\r\033[K");
    }
};

} // namespace

// Checks the request, opens the outputs, wires the host's sinks to them, runs the show, then
// completes and reports the files. The sinks hold references to locals of this function, so those
// must live until the run and the last hand-over of sound are done.
int render_show(const CommandLine& line, const Messages& say) {
    ShowRequest r;
    try {
        r = read_show_request(line);
    } catch (const UsageError& e) {
        return usage_error("render", e.what());
    }
    if (song_outside_folder(r.song_name))
        std::fprintf(stderr,
                     "showtool render: warning: the show's song '%s' lies outside its folder; "
                     "it plays '%s'\n",
                     escaped_name(r.song_name).c_str(), escaped_name(r.song).c_str());
    VideoOptions video{.path = r.video, .ffmpeg = {}, .rate = r.fps};
    // Looked up before any output is started, so a missing ffmpeg leaves no folder or file behind.
    if (!r.video.empty()) {
        video.ffmpeg = find_on_path("ffmpeg");
        if (video.ffmpeg.empty())
            return complain("render",
                            "--video needs the ffmpeg program, which is not installed (on the "
                            "PATH); on Debian: apt-get install ffmpeg",
                            kUsageStatus);
    }
    // Opening the show and closing it at once only tests that it can be read, before the folder
    // for the frames is made.
    try {
        ::close(open_for_reading(r.show));
        if (!r.frames.empty()) {
            std::error_code ec;
            // Whether the folder exists afterwards decides, not the error code: one that was there
            // already is fine, and the code only adds its reason to the message.
            fs::create_directories(r.frames, ec);
            if (!fs::is_directory(r.frames))
                throw FileError("cannot make the folder '" + r.frames + "' for the frames" +
                                (ec ? ": " + ec.message() : ""));
        }
    } catch (const FileError& e) {
        return complain("render", e.what(), 1);
    }
    std::unique_ptr<SoundFiles> files;
    try {
        // Made even if no sound file was asked for, so the sink can call it without a null check.
        files = std::make_unique<SoundFiles>(r.dsp, r.counts, r.wav);
    } catch (const FileError& e) {
        return complain("render", e.what(), 1);
    }

    host::HeadlessHost host;
    // Each key is a time, a character and a scan code. The digit keys' scan codes are one above
    // their digits, so '1' gives 2 and '3' gives 4. The menu's key waits from time 0.
    host.keys = {{0, r.choice, uint8_t(r.choice - '0' + 1)}, {r.key_at, ' ', 0x39}};
    // One clock past the end, so a key due exactly at the duration still falls before the limit.
    host.time_limit = r.duration + 1; // the script's key ends the show
    // A video needs the mix for its sound even when no WAV file is written.
    host.capture_mix = !r.wav.empty() || !r.video.empty();
    host.echo_errors = true;
    auto machine = std::make_unique<pc::Pc>(host);
    machine->set_arguments({r.show});
    machine->set_speaker_filter(r.speaker_filter);
    host.capture_sound(*machine);
    // A video takes a frame at the end of every retrace; the PNG frames their own.
    const std::vector<pc::Clock> png_times = frame_times(r, r.every, true);
    // The video ignores --every and --frame-at, so its times are worked out apart from those of
    // the pictures. The union gives the host each shared time once, and the sink looks a time up
    // in both lists to see who wants it.
    const std::vector<pc::Clock> video_times =
        r.video.empty() ? std::vector<pc::Clock>{} : frame_times(r, 1, false);
    std::set_union(png_times.begin(), png_times.end(), video_times.begin(), video_times.end(),
                   std::back_inserter(host.frame_times));

    // weakly_canonical accepts a path whose last parts do not exist, as the song's may not. With
    // no song the path stays empty, which no absolute frame path can equal.
    const fs::path show_path = fs::weakly_canonical(fs::absolute(r.show));
    const fs::path song_path =
        r.song.empty() ? fs::path() : fs::weakly_canonical(fs::absolute(r.song));
    std::unique_ptr<FrameWriter> writer;
    if (!r.frames.empty()) writer = std::make_unique<FrameWriter>(kFrameThreads);
    std::unique_ptr<VideoWriter> film;
    std::string video_failure;
    if (!r.video.empty()) {
        try {
            film = std::make_unique<VideoWriter>(video);
        } catch (const VideoError& e) {
            return complain("render", e.what(), 1);
        }
    }
    // The sound as it comes, to its files and to the video, where its frames follow it.
    host.sound_sink = [&](const pc::SoundTap& tap, const std::vector<int16_t>& mix) {
        // Takes the place of SoundFiles::attach here, because the film needs the same mix.
        files->take(tap, mix);
        if (film) film->more_sound(mix);
    };
    host.frame_sink = [&](const pc::Pc& pc, pc::Clock t) {
        // The first VideoError is kept and stops further video frames, while the run and the
        // pictures go on. It is raised after the run.
        if (film && video_failure.empty() &&
            std::binary_search(video_times.begin(), video_times.end(), t)) {
            try {
                film->frame(pc);
            } catch (const VideoError& e) {
                video_failure = e.what();
            }
        }
        if (!writer || !std::binary_search(png_times.begin(), png_times.end(), t)) return;
        fs::path path = fs::path(r.frames) / frame_name(t);
        // Frames of one name, and a show or a song named like one, are not written over.
        const fs::path at = fs::weakly_canonical(fs::absolute(path));
        if (at == show_path || at == song_path) return;
        // The picture is captured here, while the machine stands at t, and only the result goes to
        // the writer.
        writer->write(capture_frame(pc, path.string()));
    };
    Progress progress{.on = !say.quiet() && ::isatty(2) == 1, .total = r.duration};
    host.progress_every = pc::kTimerHz / 10;
    host.on_progress = [&](pc::Clock t) { progress.at(t); };

    auto show = std::make_unique<presentation::Show>();
    auto engine = std::make_unique<engine::Engine>();
    const int status =
        pc::run_program([&] { return presentation::main(*show, *engine, *machine); });
    // The machine runs on to the end after the show, as after a program that returned.
    if (machine->clock() < r.duration) host.advance_to(*machine, r.duration);
    progress.end();

    int result = 0;
    if (status != 0) {
        // Drops the banner and menu from the front of the console text, leaving what the show said
        // after them. The min keeps substr within range when the console holds less than that.
        std::string said = host.console.substr(
            std::min(host.console.size(), std::string(presentation::kBannerAndMenu).size()));
        while (!said.empty() && said.back() == '\n') said.pop_back();
        std::fprintf(stderr, "showtool render: the show ended with status %d%s%s\n", status,
                     said.empty() ? "" : ": ", said.c_str());
        // A failed show does not stop here: its frames and sound are still completed, and the
        // status is returned at the end.
        result = 1;
    }
    // Must come before the film is finished, which would otherwise miss the last stretch of sound.
    host.hand_over_sound(); // the last of it
    try {
        // The sound files come last and are put in place only if the pictures and the video
        // succeeded, as a throw above skips their finish.
        if (writer) {
            const std::string failure = writer->finish();
            if (!failure.empty()) throw FileError(failure);
        }
        if (film) {
            if (!video_failure.empty()) throw FileError(video_failure);
            try {
                // A VideoError is passed on as a FileError so that one handler reports every
                // failure of an output.
                film->finish();
            } catch (const VideoError& e) {
                throw FileError(e.what());
            }
        }
        files->finish(host);
    } catch (const FileError& e) {
        return complain("render", e.what(), 1);
    }
    if (writer) say.wrote(r.frames, std::to_string(png_times.size()) + " frames, 320 x 200 PNG");
    if (film)
        say.wrote(r.video,
                  seconds_text(pc::seconds_from_clocks(r.duration)) + " of video with its sound");
    files->report(say);
    say.detail("ran " + r.show + " for " + seconds_text(pc::seconds_from_clocks(r.duration)) +
               ", choice " + char(r.choice));
    return result;
}

} // namespace showtool
