/*
 * Checks the song composer from source text to song bytes, mostly in memory. Tests hand a source
 * to compose(), then read the result back through record_of and data_of or at fixed offsets and
 * compare it with values worked out by hand. Faulty sources must throw a ComposeError with the
 * right place, and doubtful ones must compose with warnings. Later tests use real files in a
 * scratch folder: WAVs made with libsndfile, the documented example rendered to DSP bytes, and the
 * compose command with its exit codes and messages.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/sample_wav.h"
#include "compose_support.h"
#include "engine/loader.h"
#include "engine/song_file.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

using namespace composetest;
using showtool::ComposeError;

// One faulty source and the error it must give. The struct holds bare pointers, so text built at
// run time, such as orders_129, has to outlive the table.
struct ErrorCase {
    const char* source;
    // Both count from 1. A missing word is placed just behind the text: "tempo" alone has five
    // characters and fails at column 6.
    int line, column;
    // A part of the message, not the whole, so the wording around it may change without touching
    // the table.
    const char* says;
};

TEST(Compose, ErrorsNameTheLineTheColumnAndWhatWasExpected) {
    // One entry more than the list holds. "orders" fills columns 1 to 6 and each entry takes two
    // characters, so entry k, counted from 0, has its digit at column 8 + 2k. The one too many is
    // k = 128, at column 264.
    const std::string orders_129 = "orders" + [] {
        std::string s;
        for (int i = 0; i < 129; ++i) s += " 0";
        return s;
    }() + "\n";
    // A recipe that lacks something can only be judged once its sample is complete, so those
    // errors point back at a recipe line, not at the place where the reading stopped. Sample 4
    // without a pitch is reported at its wave line, 2:5, although an orders line follows.
    const ErrorCase cases[] = {
        {"title \"x\"\nbogus 3\n", 2, 1, "expected a statement (title, tempo"},
        {"title \"123456789012345678901\"\n", 1, 7, "a title holds 20 bytes, this one 21"},
        {"title \"abc\n", 1, 7, "no closing '\"'"},
        {"title \"a\\qb\"\n", 1, 9, "expected an escape"},
        {"tempo 300\n", 1, 7, "the tempo byte is 0 to 255, not 300"},
        {"tempo x\n", 1, 7, "expected the tempo byte (a number, 0 to 255), found 'x'"},
        {"tempo\n", 1, 6, "expected a number after 'tempo'"},
        {"title \"a\"\ntitle \"b\"\n", 2, 1, "'title' is given twice here (first at line 1)"},
        {"sample 32\n", 1, 8, "a sample number is 1 to 31, not 32"},
        {"sample 1\nsample 1\n", 2, 8, "sample 1 is already given at line 1"},
        {"sample 1\n    wave sine\n    pitch 440\n", 2, 5, "sample 1's recipe has no size"},
        {"sample 1\n    pitch 440\n    size 100\n", 2, 5, "has no waveform"},
        {"sample 4\n    wave sine\n    size 100\norders 0\n", 2, 5,
         "sample 4's recipe has no pitch"},
        {"sample 1\n    file a.wav\n    wave sine\n", 3, 5, "a file or a recipe, not both"},
        {"sample 1\n    wave sine\n    wave saw\n", 3, 5, "'wave' is given twice"},
        {"sample 1\n    wave chirp\n", 2, 10, "expected a waveform (sine, square"},
        {"sample 1\n    wave sine\n    pitch 440.123\n", 3, 11, "expected a pitch in Hz"},
        {"sample 1\n    wave sine\n    pitch 0\n", 3, 11, "a pitch in Hz is 0.01 to 20000, not 0"},
        {"sample 1\n    wave sine\n    pitch 20000.01\n", 3, 11,
         "a pitch in Hz is 0.01 to 20000, not 20000.01"},
        {"sample 1\n  wave sine\n  pitch 440\n  size 64\n  pointer 300\n", 5, 3,
         "has data of its own"},
        {"sample 1\n    tail none\n", 2, 5, "no data for a tail to follow"},
        {"sample 1\n    loop all\n", 2, 5, "has no data to loop"},
        {"sample 1 \"a\"\n    loop 10\n", 2, 12, "expected the loop's end in bytes after 'loop'"},
        {"sample 1 \"a name too long\"\n", 1, 10, "a sample's name holds 12 bytes"},
        {"sample 1\n    file ../x.wav\n", 2, 10, "in the source's folder or below it"},
        {"sample 1\n    file /etc/x.wav\n", 2, 10, "no '/' at the start"},
        {"sample 1\n    file missing.wav\n", 2, 10, "cannot open 'missing.wav'"},
        {"volume 30\n", 1, 1, "'volume' belongs to a sample"},
        {"header 33 05\n", 1, 11, "header byte 33 is not set this way: the patterns give it"},
        {"header 46 00 00 00\n", 1, 17, "the header ends at byte 47"},
        {"header 10 00\n", 1, 8, "a header offset is 20 to 47, not 10"},
        {"sample 2\n    record 14 01\n", 2, 15, "it belongs to the pointer"},
        {"data 0G\n", 1, 6, "expected a byte in hex (00 to FF), found '0G'"},
        {"data\n", 1, 5, "expected bytes in hex, or 'file'"},
        {orders_129.c_str(), 1, 8 + 2 * 128, "the order list holds 128 entries"},
        {"orders 0 256\n", 1, 10, "an order entry is 0 to 255, not 256"},
        {"pattern 127\n", 1, 9, "a pattern number is 0 to 126, not 127"},
        {"pattern 3\npattern 3\n", 2, 9, "pattern 3 is already given at line 1"},
        {"pattern 0\n 64 |\n", 2, 2, "a pattern has rows 00 to 63, not 64"},
        {"pattern 0\n 05 |\n 03 |\n", 3, 2, "row 03 comes after row 5"},
        {"pattern 0\n 05 |\n 05 |\n", 3, 2, "row 05 is given twice"},
        {"pattern 0\n 0x |\n", 2, 2, "expected a row number (00 to 63)"},
        {"pattern 0\n 00 C-2\n", 2, 5, "expected '|' between the row number and its cells"},
        {"pattern 0\n 00 | X-2 01 .. ...\n", 2, 7, "expected a note (C-2, C#2"},
        {"pattern 0\n 00 | C-2 1x .. ...\n", 2, 11, "expected a sample number (01 to 31"},
        {"pattern 0\n 00 | C-2 01 65x ...\n", 2, 14, "expected a volume"},
        {"pattern 0\n 00 | C-2 01 .. Z00\n", 2, 17, "expected an effect"},
        {"pattern 0\n 00 | C-2 01 ..\n", 2, 16, "expected an effect (a letter A to O"},
        {"pattern 0\n 00 | ... .. .. ... x\n", 2, 21, "expected '|' after the cell's four"},
        {"pattern 0\n 00 | | | | | C-2 01 .. ...\n", 2, 13, "begins a fifth cell"},
        {"pattern 0\n 00 | ... .. .. ...\n  volume 3\n", 3, 3, "expected a row"},
    };
    for (const ErrorCase& c : cases) {
        try {
            compose(c.source);
            // Reached only if compose returned without throwing. It does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "composed: " << c.source;
        } catch (const ComposeError& e) {
            EXPECT_EQ(e.place.line, c.line) << c.source << "\n" << e.what();
            EXPECT_EQ(e.place.column, c.column) << c.source << "\n" << e.what();
            EXPECT_NE(e.message.find(c.says), std::string::npos) << c.source << "\n" << e.what();
            const std::string where =
                "song.txt:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
            // rfind with position 0 can match only at the very start, so this asks for a prefix:
            // what() must open with file, line and column, as in "song.txt:2:1: ".
            EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
        }
    }
}

// Copies one record out of the song. Sample numbers count from 1 as in the source, so sample 2
// lies 32 bytes behind the first record. memcpy is used because the byte buffer promises no
// alignment for a struct.
engine::SampleRecord record_of(const Bytes& song, int sample) {
    engine::SampleRecord r;
    std::memcpy(&r, &song[engine::kSampleRecordsOffset + (sample - 1) * 32], sizeof r);
    return r;
}

// Follows the record to the sample's bytes: the pointer counts paragraphs of 16 bytes from the
// start of the song. Just `length` bytes are returned, so a tail behind the data is not included
// and tests look for it in the song itself.
std::vector<int8_t> data_of(const Bytes& song, int sample) {
    const engine::SampleRecord r = record_of(song, sample);
    const auto* at = reinterpret_cast<const int8_t*>(song.data()) + r.sample_pointer * 16;
    return {at, at + r.length};
}

// Sample 2 is given before sample 1 so that the order of the data, which follows the source, can
// be told from the order of the records, which follows the numbers.
TEST(Compose, LaysOutTheFileAsScreamTrackerWrites) {
    const auto song = compose(R"(title "lay out"
sample 2 "tone"         # its data comes first, as the source gives it first
    wave square
    pitch 264           # 32 bytes a cycle at 8448
    size 40
    loop 8 40
sample 1 "hit"
    wave sine
    pitch 1000
    size 20
sample 3
    pointer 1234
    volume 10
orders 1 0
pattern 1
)");
    // Pattern 0 is stored too, empty, since pattern 1 is; the order list names it.
    ASSERT_EQ(song.warnings.size(), 1u);
    EXPECT_NE(song.warnings[0].find("order entry 1 names pattern 0, which the source does not "
                                    "give: it plays as 64 empty rows"),
              std::string::npos)
        << song.warnings[0];
    const Bytes& s = song.song;
    // The argument matches the number of stored patterns, here 0 and 1. Were the empty pattern 0
    // not stored, the sample data would begin at another offset and the checks below would fail.
    const uint32_t base = engine::sample_base(2);
    // The tone takes 40 bytes and 8 of tail, 48 in all; the hit takes 20 and 12 of silence, 32 in
    // all. Both end on a paragraph, which gives 80.
    ASSERT_EQ(s.size(), base + 80u);
    // The length is passed to both strings because the zero behind the title is part of the
    // comparison; without it the literal would end at that zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[0]), 8), std::string("lay out\0", 8));
    const Bytes header(s.begin() + 20, s.begin() + 48);
    // These stand at offsets 20 to 34. The second-last, at 33, is the pattern count, which the
    // composer works out itself and a header statement may not set. The resize fills up to offset
    // 47 with zeros.
    Bytes expected{'!', 'S', 'c', 'r', 'e', 'a', 'm', '!', 0x1A, 2, 2, 21, 0x50, 2, 64};
    expected.resize(28, 0);
    EXPECT_EQ(header, expected);

    const engine::SampleRecord tone = record_of(s, 2), hit = record_of(s, 1);
    EXPECT_EQ(tone.sample_pointer, base / 16);
    EXPECT_EQ(tone.length, 40);
    EXPECT_EQ(tone.loop_start, 8);
    EXPECT_EQ(tone.loop_end, 40);
    EXPECT_EQ(std::string(tone.file_name), "tone");
    EXPECT_EQ(hit.sample_pointer, base / 16 + 3); // the tone, its tail, on a paragraph
    EXPECT_EQ(hit.length, 20);
    EXPECT_EQ(hit.loop_end, engine::kNoLoop);
    for (const auto& r : {tone, hit}) {
        EXPECT_EQ(r.default_volume, 64);
        EXPECT_EQ(r.c2_rate, 8448);
    }
    // Behind the loop come the bytes it goes on with; behind the hit, silence.
    const std::vector<int8_t> t = data_of(s, 2);
    // The loop runs from 8 to 40, so after byte 39 the sound goes on with byte 8. The tail repeats
    // that: byte 40 equals byte 8, and byte 47 equals byte 15.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(int8_t(s[base + 40 + k]), t[8 + k]) << k;
    for (uint32_t at = base + 48 + 20; at < s.size(); ++at) EXPECT_EQ(s[at], 0) << at;
    // 8448 / 264 gives a cycle of 32 bytes. With no duty or peak given, the first 16 are at 100
    // and the other 16 at -100.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(t[i], i < 16 ? 100 : -100) << i;

    // A sample with a pointer keeps it as written, and no data is laid down for it, hence the
    // length of 0.
    const engine::SampleRecord pointing = record_of(s, 3);
    EXPECT_EQ(pointing.sample_pointer, 1234);
    EXPECT_EQ(pointing.default_volume, 10);
    EXPECT_EQ(pointing.length, 0);
    // A slot the source leaves out: no data, no loop, full volume, the reference rate.
    const engine::SampleRecord unused = record_of(s, 31);
    EXPECT_EQ(unused.sample_pointer, 0);
    EXPECT_EQ(unused.loop_end, engine::kNoLoop);
    EXPECT_EQ(unused.default_volume, 64);
    EXPECT_EQ(unused.c2_rate, 8448);

    EXPECT_EQ(s[engine::kOrderListOffset], 1);
    EXPECT_EQ(s[engine::kOrderListOffset + 1], 0);
    for (uint32_t i = 2; i < 128; ++i) EXPECT_EQ(s[engine::kOrderListOffset + i], 99);
    // Steps through both patterns cell by cell, four bytes each, up to the sample data. ASSERT
    // stops at the first wrong cell instead of reporting hundreds.
    for (uint32_t at = engine::kPatternsOffset; at < base; at += 4)
        ASSERT_EQ(Bytes(s.begin() + at, s.begin() + at + 4), (Bytes{0xFF, 0x01, 0x80, 0x00}));
}

TEST(Compose, TailsDataAndRawBytesStandWhereTheSourceSays) {
    const auto song = compose(R"(data 01 02 03
sample 1
    wave saw
    pitch 528
    size 16
    tail none
    record 12 AA BB
sample 2
    wave saw
    pitch 528
    size 16
    tail 7F 80
header 35 58 58
tempo 0x60
global-volume 48
pattern 0
 00 | C#2 01 40 A1A | ^^^ .. .. ... | B-4 31 .. J37 | ?5C .. 127 .05
)");
    const Bytes& s = song.song;
    const uint32_t base = engine::sample_base(1);
    // The raw bytes fill one paragraph, each sample another, and the last tail adds its two bytes:
    // 16 + 16 + 16 + 2. A tail written out in the source is not padded at the end of the song.
    ASSERT_EQ(s.size(), base + 50u);
    EXPECT_EQ(Bytes(s.begin() + base, s.begin() + base + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(record_of(s, 1).sample_pointer, base / 16 + 1);
    EXPECT_EQ(record_of(s, 2).sample_pointer, base / 16 + 2); // no tail between them
    EXPECT_EQ(Bytes(s.end() - 2, s.end()), (Bytes{0x7F, 0x80}));
    // Offsets in a record statement count from the start of that sample's record, and sample 1's
    // is the first, so AA and BB land at 12 and 13.
    EXPECT_EQ(s[engine::kSampleRecordsOffset + 12], 0xAA);
    EXPECT_EQ(s[engine::kSampleRecordsOffset + 13], 0xBB);
    EXPECT_EQ(s[35], 0x58);
    EXPECT_EQ(s[36], 0x58);
    EXPECT_EQ(s[engine::kInitialTempoOffset], 0x60);
    EXPECT_EQ(s[engine::kGlobalVolumeOffset], 48);
    const auto cell = [&](int channel) {
        const uint32_t at = engine::cell_offset(0, 0, uint32_t(channel));
        return Bytes(s.begin() + at, s.begin() + at + 4);
    };
    // The four cells of info's own test, back to their bytes.
    EXPECT_EQ(cell(0), (Bytes{0x21, 0x08, 0x51, 0x1A}));
    // An empty volume is stored as 65, not 0. Its low three bits give the 1 in the second byte and
    // the rest gives the 8 in the third, so even a cell with just a note cut has 01 80.
    EXPECT_EQ(cell(1), (Bytes{0xFE, 0x01, 0x80, 0x00}));
    // B-4 is octave 4, semitone 11: 4B. Sample 31 shifted left by three is F8, plus the low bits
    // of volume 65 gives F9. The upper volume bits, 8, and effect J, the tenth letter, make 8A.
    EXPECT_EQ(cell(2), (Bytes{0x4B, 0xF9, 0x8A, 0x37}));
    // Volume 127 splits into 7 and 15, giving 07 and F0. The dot for the effect stores 0 but its
    // parameter 05 is kept.
    EXPECT_EQ(cell(3), (Bytes{0x5C, 0x07, 0xF0, 0x05}));
}

// Composes a song of one sample from the recipe lines and returns its data without the tail. The
// rate comes first, so callers must not give one in `lines`.
std::vector<int8_t> recipe(const std::string& lines, uint16_t rate = 8448) {
    const auto song = compose("sample 1\n    rate " + std::to_string(rate) + "\n" + lines);
    return data_of(song.song, 1);
}

// Counts sign changes between neighbours from `from` up to but not including `to`. Zero counts as
// positive, so -5, 0, 5 is one crossing, and a full cycle gives two.
int zero_crossings(const std::vector<int8_t>& v, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (v[i - 1] < 0) != (v[i] < 0);
    return n;
}

TEST(Compose, RecipesAreWavesEnvelopesAndNoiseInWholeNumbers) {
    // 264 Hz at 8448 bytes a second: a cycle of 32 bytes.
    const auto sine = recipe("wave sine\npitch 264\nsize 64\n");
    const auto triangle = recipe("wave triangle\npitch 264\nsize 64\n");
    // Bytes 0, 8, 16 and 24 are the quarters of the 32-byte cycle, where sine and triangle agree.
    // They differ in between: at byte 4 the triangle is halfway up.
    for (const auto* w : {&sine, &triangle}) {
        const auto& v = *w;
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[8], 100);
        EXPECT_EQ(v[16], 0);
        EXPECT_EQ(v[24], -100);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(v[std::size_t(i) + 32], v[std::size_t(i)]) << i;
    }
    EXPECT_EQ(sine[4], 71); // 100 sin(pi / 4)
    EXPECT_EQ(triangle[4], 50);
    const auto saw = recipe("wave saw\npitch 264\nsize 32\npeak 127\n");
    EXPECT_EQ(saw[0], 0);
    for (int i = 1; i < 16; ++i) EXPECT_GT(saw[std::size_t(i)], saw[std::size_t(i) - 1]) << i;
    // The saw climbs from 0 through the first half of its cycle, then drops to the bottom at byte
    // 16 and climbs again.
    EXPECT_LT(saw[16], -120);
    // A duty of 25 percent keeps 8 of the 32 bytes high.
    const auto square = recipe("wave square\npitch 264\nsize 32\nduty 25\npeak 60\n");
    for (int i = 0; i < 32; ++i) EXPECT_EQ(square[std::size_t(i)], i < 8 ? 60 : -60) << i;

    // decay 250: the level halves every 2112 bytes; attack 10: up over 84 bytes.
    const auto decay = recipe("wave square\npitch 264\nsize 8448\ndecay 250\n");
    EXPECT_EQ(decay[0], 100);
    // 2112 and 4224 are whole numbers of 32-byte cycles, so the square is high there and the byte
    // shows the envelope alone. Bytes 42 and 100 of the attack below also fall in a high half.
    EXPECT_NEAR(decay[2112], 50, 1);
    EXPECT_NEAR(decay[4224], 25, 1);
    const auto attack = recipe("wave square\npitch 264\nsize 400\nattack 10\n");
    EXPECT_EQ(attack[0], 0);
    EXPECT_NEAR(attack[42], 50, 1);
    EXPECT_EQ(attack[100], 100);

    // From 1000 Hz down to 250 Hz over 100 ms, then 250 Hz: 2 crossings a cycle.
    const auto slide = recipe("wave sine\npitch 1000\nslide 250 100\nsize 8448\n");
    // The slide is even in Hz, so its mean is 625 Hz, about 62 cycles in the 845 bytes that 100 ms
    // take. The remaining 7603 bytes last 0.9 seconds, or 225 cycles at 250 Hz.
    EXPECT_NEAR(zero_crossings(slide, 0, 845), 2 * 62, 3); // the mean pitch of the slide
    EXPECT_NEAR(zero_crossings(slide, 845, 8448), 2 * 225, 2);

    const auto noise = recipe("wave noise\nsize 4000\n");
    // Noise has to come out the same on every run, or a source would not compose to the same song
    // twice. Only another seed changes it.
    EXPECT_EQ(noise, recipe("wave noise\nsize 4000\n"));
    EXPECT_NE(noise, recipe("wave noise\nsize 4000\nseed 7\n"));
    double mean = 0;
    for (int8_t b : noise) mean += b;
    EXPECT_NEAR(mean / double(noise.size()), 0, 4);
    EXPECT_EQ(*std::max_element(noise.begin(), noise.end()), 100);
    const auto noisy = recipe("wave sine\npitch 264\nsize 3200\nnoise 50\n");
    EXPECT_NE(noisy, recipe("wave sine\npitch 264\nsize 3200\n"));
    // The sound is made at the sample's rate: at half the rate, half the bytes a cycle.
    EXPECT_EQ(recipe("wave sine\npitch 264\nsize 64\n", 4224)[4], 100);
}

// A WAV written by libsndfile, frame values as given.
void write_wav(const std::string& path, int format, int channels, int rate,
               const std::vector<int>& levels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT returns from the function it stands in, which therefore has to be void. It leaves
    // this helper, not the test that called it.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The count is in single values, not frames: the stereo file below passes eight for its four
    // frames.
    sf_write_int(f, levels.data(), sf_count_t(levels.size()));
    sf_close(f);
}

TEST(Compose, SoundFilesComeInThroughLibsndfile) {
    test_support::ScratchDir dir;
    std::vector<int> eight;
    for (int v = -128; v < 128; ++v) eight.push_back(v * (1 << 24));
    write_wav(dir.file("eight.wav"), SF_FORMAT_PCM_U8, 1, 11025, eight);
    // Stereo 16-bit: the mean of the two channels, rounded to 8 bits.
    write_wav(dir.file("wide.wav"), SF_FORMAT_PCM_16, 2, 22050,
              {1000 << 16, 3000 << 16, -32768 << 16, -32768 << 16, 32767 << 16, 32767 << 16,
               -200 << 16, 0});
    // 96000 does not fit a C2 rate. The file is accepted where the source gives a rate of its own,
    // as sample 3 does, and refused further down where it does not.
    write_wav(dir.file("fast.wav"), SF_FORMAT_PCM_16, 1, 96000, {0, 1 << 20});
    write_wav(dir.file("long.wav"), SF_FORMAT_PCM_U8, 1, 8000, std::vector<int>(70000));
    const showtool::SoundReader read = showtool::sound_reader_in(dir.path.string());

    const auto song = compose("sample 1\n  file eight.wav\nsample 2\n  file wide.wav\n  loop all\n"
                              "sample 3\n  file fast.wav\n  rate 8448\n",
                              read);
    const std::vector<int8_t> first = data_of(song.song, 1);
    ASSERT_EQ(first.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(first[std::size_t(i)], i - 128);
    EXPECT_EQ(record_of(song.song, 1).c2_rate, 11025);
    // The means are 2000, -32768, 32767 and -100. Divided by 256 they are 7.8, -128, 127.996 and
    // -0.4: the third would round to 128 and is held at 127, and the last becomes 0.
    EXPECT_EQ(data_of(song.song, 2), (std::vector<int8_t>{8, -128, 127, -0}));
    EXPECT_EQ(record_of(song.song, 2).c2_rate, 22050);
    EXPECT_EQ(record_of(song.song, 2).loop_end, 4);
    EXPECT_EQ(record_of(song.song, 3).c2_rate, 8448);

    for (auto [source, says] :
         {std::pair{"sample 1\n  file fast.wav\n", "above the 65535 a C2 rate holds"},
          std::pair{"sample 1\n  file long.wav\n", "holds 70000 frames"},
          std::pair{"sample 1\n  file eight.wav\nsample 2\n  file nothing.wav\n",
                    "No such file"}}) {
        try {
            compose(source, read);
            ADD_FAILURE() << source;
        } catch (const ComposeError& e) {
            EXPECT_NE(e.message.find(says), std::string::npos) << e.what();
            // The error points at the file name, behind two spaces and "file ", in whichever line
            // names the sound.
            EXPECT_EQ(e.place.column, 8) << e.what();
        }
    }
    // What info --source writes comes back the same: 8 bits, the rate kept.
    const std::vector<int8_t> bytes{0, 1, -1, 127, -128, 55};
    const showtool::SampleSound back =
        showtool::decode_sound(showtool::encode_sound(bytes, 0), "x");
    EXPECT_EQ(back.bytes, bytes);
    EXPECT_EQ(back.rate, 8888u);
}

TEST(Compose, WarnsOfWhatPlaysOtherwiseOrElsewhere) {
    const auto song = compose(R"(sample 1
    wave sine
    pitch 264
    size 32
    volume 100
    loop 20 10
orders 0 98 5
pattern 0
)");
    // ASSERT, because the checks below index the list. Warnings do not stop the composing, and
    // order entries are counted from 0 in them.
    ASSERT_EQ(song.warnings.size(), 4u);
    EXPECT_NE(song.warnings[0].find("song.txt:1:1: warning: sample 1's volume 100 plays as 64"),
              std::string::npos)
        << song.warnings[0];
    EXPECT_NE(song.warnings[1].find("song.txt:6:5: warning: sample 1's loop starts at or behind"),
              std::string::npos)
        << song.warnings[1];
    EXPECT_NE(song.warnings[2].find("7:1: warning: order entry 1 is 98: openmpt123 refuses"),
              std::string::npos)
        << song.warnings[2];
    EXPECT_NE(song.warnings[3].find("order entry 2 names pattern 5"), std::string::npos)
        << song.warnings[3];
    // It still writes what the source says.
    EXPECT_EQ(song.song[engine::kOrderListOffset + 1], 98);
    EXPECT_EQ(record_of(song.song, 1).default_volume, 100);
}

TEST(Compose, TheExampleOfTheDocsComposesAlikeAndPlays) {
    const std::string source = docs_example();
    ASSERT_FALSE(source.empty()) << "no example in docs/compose.md";
    const auto song = compose(source);
    // The text behind << is evaluated only when the check fails, and then there is a first warning
    // to print.
    EXPECT_TRUE(song.warnings.empty()) << song.warnings[0];
    EXPECT_EQ(compose(source).song, song.song);
    test_support::ScratchDir dir;
    const std::vector<uint8_t> dsp = dsp_bytes(song.song, dir.file("example.stm"), 10);
    ASSERT_GT(dsp.size(), 90000u);
    std::size_t loud = 0;
    // The DSP takes unsigned bytes with silence at 0x80, so this counts those more than 8 steps
    // from the middle. A quarter of them must be that loud.
    for (uint8_t b : dsp) loud += std::abs(int(b) - 0x80) > 8;
    EXPECT_GT(loud, dsp.size() / 4) << "the example hardly sounds";
}

using test_support::Ran;

Ran run_compose(const showtool::Args& args) {
    return test_support::run_showtool("compose", args);
}

TEST(ComposeCommand, WritesTheSongAndNeverOverItsInputs) {
    test_support::ScratchDir dir;
    const std::string source = dir.file("tune.txt"), song = dir.file("tune.stm");
    const std::string text = "title \"t\"\nsample 1\n  file hit.wav\norders 0 99\npattern 0\n";
    test_support::write_file(source, Bytes(text.begin(), text.end()));
    write_wav(dir.file("hit.wav"), SF_FORMAT_PCM_U8, 1, 8448, {1 << 24, 2 << 24});

    Ran r = run_compose({source, "-o", song});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output stays empty; the report of what was written goes to the error stream.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("showtool compose: wrote " + song + " ("), std::string::npos) << r.err;
    const Bytes written = test_support::read_file(song);
    EXPECT_EQ(written, compose(text, showtool::sound_reader_in(dir.path.string())).song);

    // The sound file is an input as well, though only the source's text names it, so the command
    // has to know what it read before it writes. Comparing the bytes shows that refusing left the
    // file whole.
    for (const std::string& input : {source, dir.file("hit.wav")}) {
        const Bytes before = test_support::read_file(input);
        r = run_compose({source, "-o", input});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_NE(r.err.find("will not write over"), std::string::npos) << r.err;
        EXPECT_EQ(test_support::read_file(input), before);
    }

    const std::string bad = dir.file("bad.txt");
    test_support::write_file(bad, Bytes{'t', 'e', 'm', 'p', 'o', ' ', 'x', '\n'});
    r = run_compose({bad, "-o", dir.file("bad.stm")});
    EXPECT_EQ(r.status, 1);
    // Compared whole, unlike the table of errors above: the command puts its own name first, then
    // the source's path as it was given.
    EXPECT_EQ(r.err, "showtool compose: " + bad +
                         ":1:7: expected the tempo byte (a number, 0 to 255), found 'x'\n");
    // A source that fails leaves no song behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.stm")));
    // Status 2 stands for a wrong command line, as opposed to 1 for a source or output that is
    // refused.
    EXPECT_EQ(run_compose({}).status, 2);
    EXPECT_EQ(run_compose({source, "extra"}).status, 2);
    EXPECT_EQ(run_compose({"--help"}).status, 0);
}

} // namespace
