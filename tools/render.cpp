/*
 * Plays a song on a simulated machine without a screen and writes what its sound devices received.
 * render_main checks the whole command line first, then calls render_song, which returns the
 * captured bytes in memory as a SoundTake, and only then writes the files that were asked for.
 * write_wav and write_raw both go through write_whole, which builds each file under another name
 * and leaves errno set for the message. The exit status is 2 for a bad command line and 1 for a
 * song that does not play or a file that cannot be written.
 */
#include "render.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "pc/sound_output.h"
#include "showtool.h"

namespace showtool {

SoundTake render_song(const std::string& song, uint8_t mode, pc::Clock duration, bool mix) {
    // The host is declared before the machine that refers to it, and the engine last, so they are
    // destroyed in the opposite order and the host outlives its user.
    host::HeadlessHost host;
    host.capture_mix = mix;
    host.time_limit = duration + 1; // no key is read; keep the scripted one out of the way
    auto machine = std::make_unique<pc::Pc>(host);
    auto e = std::make_unique<engine::Engine>();
    host.capture_sound(*machine);
    pc::SoundTap& capture = host.capture;
    // One sample falls in every 132 clocks, so 1,320 clocks reserve 11, one to spare. Reserving up
    // front saves the vectors from being moved again and again as a long capture grows.
    const std::size_t samples = std::size_t(duration / 132 + 1);
    if (mode & engine::kOutputSoundBlaster) capture.dsp_bytes.reserve(samples);
    if (mode & engine::kOutputSpeaker) capture.speaker_counts.reserve(samples);
    if (mix) host.mix.reserve(std::size_t(duration * pc::kOutputRate / pc::kTimerHz + 1));

    SoundTake take;
    take.result = engine::player_start(*e, *machine, mode, song.c_str());
    // A song that did not load gives a take with its result and no sound, so callers must test the
    // result before they use the vectors.
    if (take.result != engine::kLoadOk) return take;
    host.advance_to(*machine, duration);
    engine::player_stop(*e, *machine);
    // The captures belong to the local host, which ends with this call, so they are moved out
    // rather than copied.
    take.dsp_bytes = std::move(capture.dsp_bytes);
    take.speaker_counts = std::move(capture.speaker_counts);
    take.mix = std::move(host.mix);
    return take;
}

namespace {

// Writes the lowest byte first, whatever the machine's own order: 0x1234 in 2 bytes goes out as 34
// 12.
void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

bool write_whole(const std::string& path, const std::vector<uint8_t>& head, const void* body,
                 std::size_t body_bytes) {
    // The content goes to a neighbouring name, in the same folder so that a rename can put it in
    // place in one step. Until then a file already at path keeps its old content.
    std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    bool ok = (head.empty() || std::fwrite(head.data(), 1, head.size(), f) == head.size()) &&
              (body_bytes == 0 || std::fwrite(body, 1, body_bytes, f) == body_bytes);
    // fclose stands first so that the file is closed even after a failed fwrite. It also flushes
    // the last buffered bytes, so a full disk may show only here.
    ok = std::fclose(f) == 0 && ok;
    int saved = errno;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    saved = errno ? errno : saved;
    std::remove(temporary.c_str());
    // remove may change errno, and the caller prints errno as the reason, so the value from the
    // failed step is put back.
    errno = saved;
    return false;
}

} // namespace

bool write_wav(const std::string& path, const void* samples, std::size_t count, uint32_t rate,
               uint16_t bits) {
    // The header's sizes are 32-bit. The command's limit of an hour keeps within them: 3,600 s of
    // 16-bit samples at 48 kHz are 345,600,000 bytes.
    const uint32_t data_bytes = uint32_t(count * (bits / 8));
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after this field: 36 further header bytes and the data. One second of
    // 16-bit sound at 48 kHz has 96,000 data bytes and gives 96,036 here.
    put(h, 36 + data_bytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(h, 16, 4);
    put(h, 1, 2); // PCM
    put(h, 1, 2); // mono
    put(h, rate, 4);
    // Bytes per second, then below it the bytes of one sample in its one channel.
    put(h, rate * (bits / 8), 4);
    put(h, bits / 8, 2);
    put(h, bits, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put(h, data_bytes, 4);
    // 16-bit samples go out little-endian, as this machine holds them.
    return write_whole(path, h, samples, data_bytes);
}

bool write_raw(const std::string& path, const void* bytes, std::size_t count) {
    return write_whole(path, {}, bytes, count);
}

namespace {

constexpr double kMaxSeconds = 3600;

void render_usage() {
    std::printf("usage: showtool render --song SONG --seconds N [--output sb|speaker|both]\n"
                "                       [--dsp FILE] [--speaker-counts FILE] [--wav FILE]\n"
                "\n"
                "Plays SONG (a Scream Tracker 2 module) headless for N seconds of simulated time,\n"
                "as the show would from its start, and writes what the sound devices got.\n"
                "\n"
                "  --song SONG            the song file\n"
                "  --seconds N            how long to play, up to %.0f (fractions allowed)\n"
                "  --output sb|speaker|both\n"
                "                         the output chosen at the menu (default: sb)\n"
                "  --dsp FILE             the Sound Blaster's data bytes, one per sample, as an\n"
                "                         unsigned 8-bit WAV at 9,039 Hz (needs sb or both)\n"
                "  --speaker-counts FILE  the PC speaker's timer counts, one raw byte per sample\n"
                "                         (needs speaker or both)\n"
                "  --wav FILE             the sound as heard: 16-bit mono WAV at 48 kHz\n"
                "\n"
                "At least one of --dsp, --speaker-counts and --wav is needed. Files are written\n"
                "whole or not at all; the song is never written over.\n",
                kMaxSeconds);
}

// fmt is used as a printf format with one string argument, so each message holds exactly one %s.
// Messages without a value to show carry an empty one.
int fail(const char* fmt, const std::string& what) {
    std::fprintf(stderr, "showtool render: ");
    std::fprintf(stderr, fmt, what.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Catches links and other spellings of a file that exists. An output is often not there yet,
    // which makes this false, and the next line then compares the paths themselves: out/./a.wav
    // and out/a.wav match where the folder out exists.
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

} // namespace

int render_main(const Args& args) {
    if (args.empty()) {
        render_usage();
        return 2;
    }
    std::string song, output = "sb", dsp, counts, wav;
    // Below 0 means not given, since the check further down accepts only values above 0.
    double seconds = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            render_usage();
            return 0;
        }
        std::string* into = a == "--song"             ? &song
                            : a == "--output"         ? &output
                            : a == "--dsp"            ? &dsp
                            : a == "--speaker-counts" ? &counts
                            : a == "--wav"            ? &wav
                                                      : nullptr;
        if (!into && a != "--seconds") return fail("unknown option '%s' (see --help)", a);
        // The next argument is taken as the value whatever it looks like, even another option's
        // name. An option given twice keeps its last value.
        if (i + 1 >= args.size()) return fail("%s needs a value", a);
        const std::string& value = args[++i];
        if (into) {
            *into = value;
            continue;
        }
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it, so an older error would
        // otherwise refuse a good number. With it cleared, 1e999 is caught by errno, 5x by the
        // character left at end, and nan by isfinite.
        errno = 0;
        seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) ||
            seconds <= 0 || seconds > kMaxSeconds)
            return fail("--seconds wants a number above 0 and up to 3600, not '%s'", value);
    }
    if (song.empty()) return fail("%sno song given: --song SONG (see --help)", "");
    if (seconds < 0) return fail("%sno length given: --seconds N (see --help)", "");
    uint8_t mode;
    if (output == "sb")
        mode = engine::kOutputSoundBlaster;
    else if (output == "speaker")
        mode = engine::kOutputSpeaker;
    else if (output == "both")
        mode = engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    else
        return fail("--output is sb, speaker or both, not '%s'", output);
    if (dsp.empty() && counts.empty() && wav.empty())
        return fail("%snothing to write: give --dsp, --speaker-counts or --wav", "");
    if (!dsp.empty() && !(mode & engine::kOutputSoundBlaster))
        return fail("--dsp needs the Sound Blaster output (--output sb or both)%s", "");
    if (!counts.empty() && !(mode & engine::kOutputSpeaker))
        return fail("--speaker-counts needs the speaker output (--output speaker or both)%s", "");
    const std::string* outputs[] = {&dsp, &counts, &wav};
    for (std::size_t i = 0; i < 3; ++i) {
        if (outputs[i]->empty()) continue;
        if (same_file(*outputs[i], song)) return fail("will not write over the song '%s'", song);
        // Starting at i + 1 compares each pair once: the first output with the other two, then the
        // second with the third.
        for (std::size_t j = i + 1; j < 3; ++j)
            if (!outputs[j]->empty() && same_file(*outputs[i], *outputs[j]))
                return fail("two outputs name the same file '%s'", *outputs[i]);
    }

    // Times are counted in timer clocks from here on, rounded to the nearest one.
    const pc::Clock duration = pc::Clock(std::llround(seconds * pc::kTimerHz));
    SoundTake take = render_song(song, mode, duration, !wav.empty());
    if (take.result != engine::kLoadOk) {
        std::fprintf(stderr, "showtool render: cannot play '%s': %s (result %u)\n", song.c_str(),
                     engine::player_result_text(take.result), unsigned(take.result));
        return 1;
    }
    // Reads errno, so it must be called straight after the write that failed.
    auto report = [](const std::string& path) {
        std::fprintf(stderr, "showtool render: cannot write '%s': %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    };
    // The files are written one after another; when a later one fails, those before it stay in
    // place.
    if (!dsp.empty() &&
        !write_wav(dsp, take.dsp_bytes.data(), take.dsp_bytes.size(), pc::kTimerHz / 132, 8))
        return report(dsp);
    if (!counts.empty() &&
        !write_raw(counts, take.speaker_counts.data(), take.speaker_counts.size()))
        return report(counts);
    if (!wav.empty() && !write_wav(wav, take.mix.data(), take.mix.size(), pc::kOutputRate, 16))
        return report(wav);
    return 0;
}

} // namespace showtool
