/*
 * Runs showtool's render on small songs and checks the files it writes, its messages and its exit
 * status. Most tests build a song on disk, pass its path through the command, and read the results
 * back as raw bytes. What those bytes should be comes from numbers written out here or from
 * render_song, which returns the same sound in memory; one test also drives the engine directly on
 * a headless host to see the size of the slices it hands over. The refusal tests go through tables
 * of arguments, each with its status and a piece of the message, and check that no output appears.
 * The last test asks song_load_fault for its reasons first and then looks for one of them in the
 * command's own message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/packed_show.h"
#include "engine/devices.h"
#include "engine/mixer.h"
#include "engine/player.h"
#include "engine/song_builder.h"
#include "engine/song_file.h"
#include "host/headless.h"
#include "render/render.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

using namespace songtest;
namespace fs = std::filesystem;
namespace ts = test_support;
using ts::Bytes;

using Output = ts::Ran;

Output render(const showtool::Args& args) {
    return ts::run_showtool("render", args);
}

// A file that cannot be opened gives an empty vector and no error, so callers compare sizes before
// they index into the result.
std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Puts a number together from its lowest byte up, as WAV headers store it: the bytes 0x4F 0x23
// give 0x234F, which is 9039. It does not check the range, so at + bytes must lie within b, and
// bytes can be at most 4.
uint32_t le(const std::vector<uint8_t>& b, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// Writes a one-pattern song with a single note and returns its path. The sample swings between -90
// and 90, so the output is not silent and comparisons between renders have something to compare.
std::string song_file() {
    SongBuilder song(1);
    std::vector<int8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(i % 2 ? 90 : -90);
    song.sample(1, bytes, 64, 8448, 0, 64);
    song.cell(0, 0, 0, Cell{0x20, 1, 64});
    return write_file(song.bytes());
}

TEST(Render, WritesTheThreeFiles) {
    std::string song = song_file();
    const ts::ScratchDir scratch;
    const std::string dir = scratch.path.string() + "/";
    std::string dsp = dir + "render_dsp.wav", counts = dir + "render_counts.raw",
                wav = dir + "render_mix.wav";
    // Both devices have to be chosen here, since --dsp is refused without the Sound Blaster and
    // --speaker-counts without the speaker.
    Output o = render({"--song", song, "--seconds", "2", "--device", "both", "--dsp", dsp,
                       "--speaker-counts", counts, "--wav", wav});
    ASSERT_EQ(o.status, 0) << o.err;
    // One line for each file, on standard error.
    EXPECT_EQ(o.out, "");
    // The whole text is compared, in the order Sound Blaster, speaker, mix. Two seconds are 2 *
    // 1193180 / 132 = 18078 bytes for either device, one for each sample.
    EXPECT_EQ(o.err, "showtool render: wrote " + dsp +
                         " (the Sound Blaster's bytes, 18078 at 9039 Hz)\n"
                         "showtool render: wrote " +
                         counts + " (the speaker's counts, 18078 bytes)\nshowtool render: wrote " +
                         wav + " (16-bit WAV at 48000 Hz, 2.0 s)\n");

    std::vector<uint8_t> d = read_all(dsp), c = read_all(counts), m = read_all(wav);
    // The clock's numbers written out, an independent check of engine/timing.h's.
    const std::size_t samples = 2 * 1'193'180 / 132;
    // This stops the test if the file is short, as the header fields below are read without a
    // check of their own.
    ASSERT_EQ(d.size(), 44 + samples);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(d, 22, 2), 1u);    // mono
    EXPECT_EQ(le(d, 24, 4), 9039u); // rate
    EXPECT_EQ(le(d, 34, 2), 8u);    // bits
    // The length of the data stands at offset 40, right before the sound, and does not count the
    // 44 bytes of header.
    EXPECT_EQ(le(d, 40, 4), samples);
    ASSERT_EQ(c.size(), samples);
    // Each speaker count is the table's entry for the Sound Blaster byte of the same moment. The
    // raw file has no header, so only the WAV's index is moved on by 44.
    for (std::size_t i = 0; i < samples; ++i) ASSERT_EQ(c[i], engine::SpeakerTable[d[44 + i]]) << i;
    // Two seconds at 48000 Hz are 96,000 samples of two bytes, which with the header makes 192,044
    // bytes.
    ASSERT_EQ(m.size(), 44 + 2 * 96'000u);
    EXPECT_EQ(le(m, 24, 4), 48'000u);
    EXPECT_EQ(le(m, 34, 2), 16u);
    // The RIFF length leaves out the first eight bytes, the mark and the length itself, so here it
    // is 192,036.
    EXPECT_EQ(le(m, 4, 4), m.size() - 8);
    EXPECT_FALSE(fs::exists(dsp + ".part"));
}

// Written as the render goes, the files hold what a render kept in memory holds, and
// the host hands the sound over in slices, keeping little of it.
TEST(Render, StreamedFilesHoldTheSoundKeptInMemory) {
    const ts::ScratchDir scratch;
    const std::string song = song_file(), dir = scratch.path.string() + "/";
    const std::string dsp = dir + "stream_dsp.wav", counts = dir + "stream_counts.raw",
                      wav = dir + "stream_mix.wav";
    for (const char* output : {"sb", "speaker", "both"}) {
        SCOPED_TRACE(output);
        // The mode is a set of bits: 1 for the Sound Blaster, 2 for the speaker, and 3 for both.
        // The tests of mode & 1 and mode & 2 below rely on that.
        const uint8_t mode = std::string(output) == "sb"        ? 1
                             : std::string(output) == "speaker" ? 2
                                                                : 3;
        // Files of the round before are removed, so that a render which wrote nothing cannot pass
        // on old contents. Removing a file that is not there does no harm.
        for (const std::string& f : {dsp, counts, wav}) std::remove(f.c_str());
        showtool::Args args = {"--song", song, "--seconds", "30", "--output", output, "--wav", wav};
        if (mode & 1) args.insert(args.end(), {"--dsp", dsp});
        if (mode & 2) args.insert(args.end(), {"--speaker-counts", counts});
        Output o = render(args);
        ASSERT_EQ(o.status, 0) << o.err;
        // The same song, devices and length, but returned in memory: this is the measure for the
        // three files.
        const showtool::SoundTake take = showtool::render_song(song, mode, 30 * pc::kTimerHz, true);
        const std::vector<uint8_t> m = read_all(wav);
        // The mix is held as 16-bit values, so its size is doubled to get bytes. The sizes must
        // agree before memcmp reads that many bytes from both sides.
        ASSERT_EQ(m.size(), 44 + 2 * take.mix.size());
        EXPECT_EQ(std::memcmp(m.data() + 44, take.mix.data(), 2 * take.mix.size()), 0);
        // The length is known only when the render ends, so this also shows that the header
        // written at the start was completed afterwards.
        EXPECT_EQ(le(m, 40, 4), 2 * take.mix.size());
        if (mode & 1) {
            const std::vector<uint8_t> d = read_all(dsp);
            EXPECT_EQ(std::vector<uint8_t>(d.begin() + 44, d.end()), take.dsp_bytes);
            EXPECT_EQ(le(d, 4, 4), d.size() - 8);
        }
        if (mode & 2) {
            EXPECT_EQ(read_all(counts), take.speaker_counts);
        }
    }

    std::size_t most = 0, dsp_bytes = 0;
    host::HeadlessHost host;
    // The sink notes the largest piece it is ever handed, of either kind, and adds up the Sound
    // Blaster's bytes. It holds references to both counters, which are declared before the host
    // and so outlive it.
    host.sound_sink = [&](const pc::SoundTap& tap, const std::vector<int16_t>& mix) {
        most = std::max({most, tap.dsp_bytes.size(), mix.size()});
        dsp_bytes += tap.dsp_bytes.size();
    };
    pc::Pc pc{host};
    engine::Engine e;
    // The capture is started before the player, so that the count includes the sound from its very
    // first sample.
    host.capture_sound(pc);
    ASSERT_EQ(engine::player_start(e, pc, 1, song.c_str()), engine::kLoadOk);
    host.advance_to(pc, 60 * pc::kTimerHz);
    // A minute comes to more than 540,000 bytes in total. Together with the limit on one slice,
    // this shows that nothing was lost and that the sound was not saved up to be handed over at
    // once.
    EXPECT_EQ(dsp_bytes, 60 * pc::kTimerHz / 132);
    EXPECT_LE(most, 8000u); // a slice's
}

TEST(Render, RefusesWhatItCannotDo) {
    std::string song = song_file();
    const ts::ScratchDir scratch;
    // The cases share this one output name, so a single look at the end tells whether any of them
    // wrote it.
    const std::string out = scratch.file("render_refused.wav");
    struct Case {
        showtool::Args args;
        int status;
        std::string says;
    };
    // The table holds both the files that fail to open or load, with status 1, and the command
    // lines that are turned down, with status 2. A number has to be good to its last letter: 1x is
    // refused just as -1 is.
    const Case cases[] = {
        {{"--song", scratch.file("missing.stm"), "--seconds", "1", "--wav", out},
         1,
         "cannot open '" + scratch.file("missing.stm") + "': No such file or directory"},
        {{"--song", write_file(std::vector<uint8_t>(20, 1), "short"), "--seconds", "1", "--wav",
          out},
         1,
         "': not a song in this layout: it is 20 bytes long, shorter than the header, the "
         "sample records and the order list\n"},
        {{"--seconds", "1", "--wav", out}, 2, "no song"},
        {{"--song", song, "--seconds", "1", "-o", out, "--wav", out}, 2, "give one of them"},
        {{"--song", song, "--seconds", "-1", "--wav", out}, 2, "--seconds"},
        {{"--song", song, "--seconds", "1x", "--wav", out}, 2, "--seconds"},
        {{"--song", song, "--seconds", "1"}, 2, "nothing to write"},
        {{"--song", song, "--seconds", "1", "--device", "gus", "--wav", out},
         2,
         "--device is sb, speaker or both, not 'gus'\nTry 'showtool render --help' for more.\n"},
        {{"--song", song, "--seconds", "1", "--device", "speaker", "--dsp", out}, 2, "--dsp needs"},
        {{"--song", song, "--seconds", "1", "--output", "speaker", "--dsp", out}, 2, "--dsp needs"},
        {{"--song", song, "--seconds", "1", "--wav", "-", "--dsp", "-"}, 2, "standard output"},
        {{"--song", song, "--seconds", "1", "--speaker-counts", out}, 2, "--speaker-counts needs"},
        {{"--song", song, "--seconds", "1", "--wav", song}, 2, "write over the song"},
        {{"--song", song, "--seconds", "1", "--dsp", out, "--wav", out}, 2, "same file"},
        {{"--song", song, "--seconds", "1", "--wav", out, "--speaker-filter", "maybe"},
         2,
         "--speaker-filter is on or off, not 'maybe'"},
        {{"--song", song, "--seconds", "1", "--loud"}, 2, "unknown option"},
        {{"--song", song, "--seconds"}, 2, "needs a value"},
    };
    // One case names the song itself as the output, so its bytes are kept here to show afterwards
    // that it was not touched.
    const auto song_bytes = read_all(song);
    for (const auto& c : cases) {
        Output o = render(c.args);
        EXPECT_EQ(o.status, c.status) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(read_all(song), song_bytes);
}

// A song that does not play ends the render with its reason in words and no file; a
// show given for a song is named as one. A file that loads but bears no mark of this
// layout plays, with a warning.
TEST(Render, ASongThatDoesNotPlayIsToldInWords) {
    ts::ScratchDir dir;
    const std::string show = dir.file("my show");
    // The packed show is made first, since the case that gives it as a song depends on it.
    ASSERT_EQ(ts::pack_small_show(dir, show).status, 0);
    // These eight bytes are the signature that begins every PNG file. Alone they are too short to
    // be a song; the longer file below starts with the same bytes.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ts::write_file(dir.file("short.png"), png);
    png.resize(40'000, 0); // long enough to load, as the player checks nothing
    ts::write_file(dir.file("long.png"), png);
    fs::create_directory(dir.path / "folder");
    // Nobody ever writes to this FIFO, so a render that simply opened it for reading could wait
    // for ever. It has to see that it is no regular file.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string out = dir.file("x.wav");
    struct Case {
        std::string song;
        int status;
        std::string says;
    };
    // Only the last case succeeds: long.png is rendered, and its warning is looked for in the same
    // way as the errors are.
    const Case cases[] = {
        {dir.file("short.png"), 1,
         "cannot play '" + dir.file("short.png") + "': not a song in this layout: it is "},
        {show, 1,
         "cannot play '" + show + "': it is a show, not a song; 'showtool render " + show +
             "' runs it\n"},
        {dir.file("folder"), 1, "cannot open '" + dir.file("folder") + "': Is a directory\n"},
        {dir.file("fifo"), 1, "cannot open '" + dir.file("fifo") + "': not a regular file\n"},
        {dir.file("missing.stm"), 1,
         "cannot open '" + dir.file("missing.stm") + "': No such file or directory\n"},
        {dir.file("long.png"), 0,
         "warning: '" + dir.file("long.png") +
             "' bears neither the tracker mark nor the 0x1A of a song in this layout"},
    };
    for (const Case& c : cases) {
        Output o = render({"--song", c.song, "--seconds", "5", "--wav", out});
        EXPECT_EQ(o.status, c.status) << c.song;
        // Finding the prefix at position 0 means that the message begins with the command's name,
        // for warnings as well as errors.
        EXPECT_EQ(o.err.rfind("showtool render: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("result"), std::string::npos) << o.err;
        // The output exists exactly when the status is 0, so a failure leaves no file and a
        // warning does not prevent one.
        EXPECT_EQ(fs::exists(out), c.status == 0) << c.song;
        // Without this, the file of a case that succeeds would count against a later one that
        // fails. It is no error if there is none.
        fs::remove(out);
    }
    // A song of this layout plays without a word of doubt; quiet, without one at all.
    Output o = render({"--song", song_file(), "--seconds", "1", "--wav", out, "-q"});
    EXPECT_EQ(o.status, 0);
    // Even the line that names the written file is gone with -q, though a plain render prints it.
    EXPECT_EQ(o.err, "");
}

// The speaker stage is on unless turned off; off, the mix is the pulses' exact
// integration. The counts and the Sound Blaster are the same either way.
TEST(Render, SpeakerFilterOnByDefaultOffGivesThePulsesAsTheyAre) {
    const ts::ScratchDir scratch;
    const std::string song = song_file(), dir = scratch.path.string() + "/";
    // Renders one second and returns the mix file's bytes. The counts stay on disk under the same
    // name, for the comparison further down; for the Sound Blaster alone they are not asked for,
    // as the command would refuse.
    auto take = [&](const std::string& output, const std::string& name,
                    std::vector<std::string> filter) {
        showtool::Args args{"--song",   song,   "--seconds", "1",
                            "--output", output, "--wav",     dir + name + ".wav"};
        if (output != "sb") args.insert(args.end(), {"--speaker-counts", dir + name + ".raw"});
        args.insert(args.end(), filter.begin(), filter.end());
        Output o = render(args);
        EXPECT_EQ(o.status, 0) << o.err;
        return read_all(dir + name + ".wav");
    };
    const auto plain = take("speaker", "filter_default", {});
    // The value is joined with an equals sign here and given as a separate argument below, so both
    // ways of writing the option are used.
    EXPECT_EQ(plain, take("speaker", "filter_on", {"--speaker-filter=on"}));
    const auto off = take("speaker", "filter_off", {"--speaker-filter", "off"});
    // Without this check, an option that changed nothing at all would pass the comparisons of the
    // default with on.
    EXPECT_NE(off, plain);
    EXPECT_EQ(read_all(dir + "filter_off.raw"), read_all(dir + "filter_default.raw"));
    // The last argument, false, turns the speaker stage off, so this take holds the unfiltered mix
    // that the file must match.
    const showtool::SoundTake exact =
        showtool::render_song(song, engine::kOutputSpeaker, host::seconds(1), true, false);
    ASSERT_EQ(off.size(), 44 + 2 * exact.mix.size());
    EXPECT_EQ(std::memcmp(off.data() + 44, exact.mix.data(), 2 * exact.mix.size()), 0);
    // With the Sound Blaster alone there is no speaker stage to turn off, so the two files must be
    // the same.
    EXPECT_EQ(take("sb", "sb_on", {}), take("sb", "sb_off", {"--speaker-filter=off"}));
}

// The list also has SHOW, the argument that is no option, and the rate 9,039 Hz. All of it must be
// on standard output, as help that was asked for is no error.
TEST(Render, HelpNamesEveryOption) {
    Output o = render({"--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* option :
         {"--song", "--seconds", "--output", "--dsp", "--speaker-counts", "--wav", "9,039 Hz",
          "SHOW", "--choice", "--key-at", "--frames", "--every", "--frame-at", "--speaker-filter"})
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

} // namespace

namespace {

// What render and play say of a song that the player does not load: the field or the
// memory that stops it, as info says it.
TEST(Render, ASongThatDoesNotLoadIsToldItsExactReason) {
    struct Case {
        uint64_t size;
        uint8_t count;
        std::string says; // empty: it loads
    };
    // This is where the samples begin after two patterns, so a song one byte shorter ends inside
    // its patterns.
    const uint32_t base = engine::sample_base(2);
    // Sizes around the limits: 600,000 bytes of samples are already 586 KiB, more than the 560
    // there are, and the patterns bring the need to 588. With 500,000 bytes, about 488 KiB, the
    // song fits.
    const Case cases[] = {
        {20, 0, "it is 20 bytes long, shorter than the header"},
        {2000, 200, "its pattern count byte is 200"},
        {base - 1, 2, "it ends inside its 2 patterns"},
        {base + 600'000, 2,
         "out of memory: its patterns and samples need 588 KiB, and the show "
         "has 560 KiB"},
        {base + 1000, 2, ""},
        {base + 500'000, 2, ""},
    };
    for (const Case& c : cases) {
        const std::string fault = showtool::song_load_fault(c.size, c.count);
        // A song that loads needs a test of its own, because an empty string is found in any text
        // and so would hide a fault reported by mistake.
        if (c.says.empty())
            EXPECT_EQ(fault, "") << c.size;
        else
            EXPECT_NE(fault.find(c.says), std::string::npos) << c.size << ": " << fault;
    }

    // Through render, on a song that is long enough to load but for the memory.
    const ts::ScratchDir dir;
    // The file is all zeros but for its pattern count, which is enough: its length and that one
    // byte are what song_load_fault goes by.
    std::vector<uint8_t> song(base + 600'000, 0);
    song[engine::kPatternCountOffset] = 2;
    const std::string path = dir.file("big.stm");
    ts::write_file(path, song);
    const ts::Ran r =
        ts::run_showtool({"render", "--song", path, "--seconds", "1", "--wav", dir.file("x.wav")});
    EXPECT_EQ(r.status, 1);
    // The command must give the same reason and the same 588 KiB as the direct call, now with the
    // song's path in front.
    EXPECT_NE(r.err.find("cannot play '" + path +
                         "': out of memory: its patterns and samples "
                         "need 588 KiB"),
              std::string::npos)
        << r.err;
}

} // namespace
