// The starter kit's song: an A minor tune in four channels (bass, lead, chords, drums)
// with samples synthesized here. Everything is computed from the code below; the file
// layout is the one the engine's loader reads.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo.h"
#include "engine/loader.h"
#include "engine/sequencer.h"
#include "engine/song_file.h"

namespace showtool {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------------- samples

struct Sample {
    const char* name;
    std::vector<int8_t> bytes; // the sample; for a loop, the loop is all of it
    bool loops;
    uint8_t volume;
    uint16_t rate;
};

// A 64-byte cycle played at this rate sounds the note C of octave 2 at 130.81 Hz,
// so the engine's octaves 1 to 4 are the usual ones from C at 65 Hz up.
constexpr uint16_t kToneRate = 8372;
constexpr int kCycle = 64;
// Drums are synthesized at the rate that note C-2 plays them back at.
constexpr uint16_t kDrumRate = 8448;

std::vector<int8_t> normalized(const std::vector<double>& wave, double peak) {
    double top = 1e-9;
    for (double v : wave) top = std::max(top, std::abs(v));
    std::vector<int8_t> out;
    out.reserve(wave.size());
    for (double v : wave) out.push_back(int8_t(std::lround(v / top * peak)));
    return out;
}

// `cycles` cycles of 64 bytes, each from harmonics 1 to `harmonics` with amplitudes
// from `amplitude(harmonic, position of the cycle in the loop 0..1)`. Few harmonics
// keep the tone clean at the engine's 9 kHz output, and a loop of many cycles makes
// the pitch error at its restart small.
template <typename Amplitude>
std::vector<int8_t> additive(int cycles, int harmonics, double peak, Amplitude amplitude) {
    std::vector<double> wave(std::size_t(cycles) * kCycle);
    for (int c = 0; c < cycles; ++c) {
        const double where = double(c) / cycles;
        for (int i = 0; i < kCycle; ++i) {
            const double phase = 2 * kPi * i / kCycle;
            double v = 0;
            for (int n = 1; n <= harmonics; ++n) v += amplitude(n, where) * std::sin(n * phase);
            wave[std::size_t(c) * kCycle + std::size_t(i)] = v;
        }
    }
    return normalized(wave, peak);
}

// A small noise source of its own, so the drums are the same on every run.
struct Noise {
    uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

std::vector<Sample> make_samples() {
    std::vector<Sample> s;
    // Bass: a saw with its upper harmonics rolled off, round but present.
    s.push_back(
        {"bass",
         additive(16, 8, 118, [](int n, double) { return 1.0 / n / (1 + (n / 3.0) * (n / 3.0)); }),
         true, 56, kToneRate});
    // Lead: a pulse whose width sweeps from 50% to 20% and back over the loop, which
    // gives the tone a slow movement.
    s.push_back({"lead",
                 additive(64, 10, 112,
                          [](int n, double where) {
                              const double duty = 0.35 + 0.15 * std::cos(2 * kPi * where);
                              return std::sin(n * kPi * duty) / n / (1 + n / 6.0);
                          }),
                 true, 50, kToneRate});
    // Chords: a soft square, odd harmonics only.
    s.push_back(
        {"chord",
         additive(16, 9, 100, [](int n, double) { return n % 2 ? 1.0 / n / (1 + n / 4.0) : 0.0; }),
         true, 32, kToneRate});

    Noise noise;
    auto seconds = [](std::size_t i) { return double(i) / kDrumRate; };
    {
        // Kick: a sine that falls quickly from 155 Hz to 45 Hz, decaying.
        std::vector<double> w(2400);
        double phase = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const double t = seconds(i);
            phase += 2 * kPi * (45 + 110 * std::exp(-t / 0.03)) / kDrumRate;
            w[i] = std::sin(phase) * std::exp(-t / 0.11) * std::min(1.0, t * 2000);
        }
        s.push_back({"kick", normalized(w, 124), false, 64, kDrumRate});
    }
    {
        // Snare: a short tone under a longer burst of noise.
        std::vector<double> w(1900);
        for (std::size_t i = 0; i < w.size(); ++i) {
            const double t = seconds(i);
            w[i] = 0.55 * std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.035) +
                   noise.next() * std::exp(-t / 0.075);
        }
        s.push_back({"snare", normalized(w, 110), false, 56, kDrumRate});
    }
    {
        // Hi-hat: differenced noise, which leaves mostly the top of the band.
        std::vector<double> w(700);
        double previous = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const double n = noise.next();
            w[i] = (n - previous) * std::exp(-seconds(i) / 0.022);
            previous = n;
        }
        s.push_back({"hihat", normalized(w, 96), false, 40, kDrumRate});
    }
    return s;
}

// ------------------------------------------------------------------ patterns

struct Cell {
    uint8_t note = engine::kNoNote;
    uint8_t sample = 0;
    uint8_t volume = uint8_t(engine::kNoVolume);
    uint8_t effect = 0;
    uint8_t param = 0;
};

constexpr int kRows = engine::kRowsPerPattern;
using Pattern = std::array<std::array<Cell, 4>, kRows>;

enum Channel { kBassChannel, kLeadChannel, kChordChannel, kDrumChannel };
enum SampleNumber : uint8_t { kBass = 1, kLead, kChord, kKick, kSnare, kHat };
enum Effect : uint8_t {
    kSetSpeed = 1,
    kPositionJump = 2,
    kVolumeSlide = 4,
    kVibrato = 8,
    kArpeggio = 10
};

constexpr int kSpeed = 6;        // ticks per row: 86.6 beats a minute at 4 rows a beat
constexpr int kRowsPerBar = 16;  // four bars a pattern
constexpr uint8_t kMinor = 0x37; // arpeggio: +3 and +7 semitones
constexpr uint8_t kMajor = 0x47; // +4 and +7

// "A3", "C#4": the note byte, octave << 4 | semitone.
uint8_t note(const std::string& name) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw std::logic_error("bad note " + name);
    int semitone = kSemitone[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#') {
        ++semitone;
        ++at;
    }
    const int octave = name[at] - '0';
    if (at + 1 != name.size() || octave < 0 || octave > 4 || semitone > 11)
        throw std::logic_error("bad note " + name);
    return uint8_t(octave << 4 | semitone);
}

uint8_t transpose(uint8_t n, int semitones) {
    int value = (n >> 4) * 12 + (n & 0x0F) + semitones;
    if (value < 0 || value >= 5 * 12) throw std::logic_error("note out of range");
    return uint8_t((value / 12) << 4 | value % 12);
}

struct Chord {
    const char* root; // the arpeggio's root
    uint8_t arpeggio; // its two offsets
    const char* bass; // the bass note in octave 1
};

const Chord kAm{"A2", kMinor, "A1"}, kF{"F2", kMajor, "F1"}, kC{"C3", kMajor, "C1"},
    kG{"G2", kMajor, "G1"}, kEm{"E2", kMinor, "E1"}, kDm{"D3", kMinor, "D1"};

// Chords: the root on every row, so each row runs root, +x, +y; accents on the beat.
void chords(Pattern& p, const std::array<Chord, 4>& bars) {
    for (int row = 0; row < kRows; ++row) {
        const Chord& c = bars[std::size_t(row / kRowsPerBar)];
        const uint8_t volume = row % 4 == 0 ? 34 : row % 2 == 0 ? 26 : 20;
        p[std::size_t(row)][kChordChannel] = {note(c.root), kChord, volume, kArpeggio, c.arpeggio};
    }
}

// Bass: a syncopated figure per bar; every note plucks and fades with a volume slide.
void bass(Pattern& p, const std::array<Chord, 4>& bars) {
    struct Hit {
        int row, semitones, volume;
    };
    static constexpr Hit kFigure[] = {{0, 0, 58},  {3, 0, 40},  {6, 12, 48}, {8, 0, 56},
                                      {11, 0, 40}, {12, 7, 44}, {14, 12, 46}};
    for (int bar = 0; bar < 4; ++bar) {
        const uint8_t root = note(bars[std::size_t(bar)].bass);
        for (int r = 0; r < kRowsPerBar; ++r)
            p[std::size_t(bar * kRowsPerBar + r)][kBassChannel] = {engine::kNoNote, 0, 65,
                                                                   kVolumeSlide, 0x03};
        for (const Hit& h : kFigure)
            p[std::size_t(bar * kRowsPerBar + h.row)][kBassChannel] = {
                transpose(root, h.semitones), kBass, uint8_t(h.volume), kVolumeSlide, 0x01};
    }
}

// Drums, one character a row: K kick, S snare, s ghost snare, h hat, H loud hat.
void drums(Pattern& p, const std::array<const char*, 4>& bars) {
    for (int bar = 0; bar < 4; ++bar) {
        const std::string line = bars[std::size_t(bar)];
        if (line.size() != kRowsPerBar) throw std::logic_error("a drum bar is 16 rows");
        for (int r = 0; r < kRowsPerBar; ++r) {
            Cell c;
            switch (line[std::size_t(r)]) {
            case 'K':
                c = {note("C2"), kKick, 64};
                break;
            case 'S':
                c = {note("C2"), kSnare, 54};
                break;
            case 's':
                c = {note("C2"), kSnare, 26};
                break;
            case 'h':
                c = {note("C2"), kHat, 26};
                break;
            case 'H':
                c = {note("C2"), kHat, 40};
                break;
            case '.':
                break;
            default:
                throw std::logic_error("bad drum " + line);
            }
            p[std::size_t(bar * kRowsPerBar + r)][kDrumChannel] = c;
        }
    }
}

// The lead from "NOTE:ROWS ..." ("-" a rest). Long notes get a delayed vibrato below
// octave 4 (higher up the same depth would be too wide) and a slow fade above it;
// a rest fades out quickly instead of cutting, which would click.
void lead(Pattern& p, const std::string& melody) {
    int row = 0;
    std::size_t at = 0;
    while (at < melody.size()) {
        if (melody[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t colon = melody.find(':', at);
        std::size_t end = melody.find(' ', at);
        if (end == std::string::npos) end = melody.size();
        if (colon == std::string::npos || colon > end) throw std::logic_error("bad lead");
        const std::string name = melody.substr(at, colon - at);
        const int rows = std::stoi(melody.substr(colon + 1, end - colon - 1));
        at = end;
        if (row + rows > kRows) throw std::logic_error("lead longer than a pattern");
        auto cell = [&](int r) -> Cell& { return p[std::size_t(row + r)][kLeadChannel]; };
        if (name == "-") {
            cell(0) = {engine::kNoNote, 0, 65, kVolumeSlide, 0x0A};
        } else {
            const uint8_t n = note(name);
            cell(0) = {n, kLead, 50};
            for (int r = 2; r < rows; ++r)
                cell(r) = (n >> 4) < 4 ? Cell{engine::kNoNote, 0, 65, kVibrato, 0x51}
                                       : Cell{engine::kNoNote, 0, 65, kVolumeSlide, 0x01};
        }
        row += rows;
    }
    if (row != kRows) throw std::logic_error("lead shorter than a pattern");
}

constexpr const char* kBeat = "K.h.S.h.K.hKS.hh";
constexpr const char* kFill = "K.h.S.h.K.hKSsSS";
constexpr const char* kSoft = "K.h...h.K.h...hH";

std::vector<Pattern> make_patterns() {
    std::vector<Pattern> patterns;
    auto add = [&](const std::array<Chord, 4>& bars, const std::array<const char*, 4>& beat,
                   const char* melody) {
        Pattern p{};
        chords(p, bars);
        bass(p, bars);
        drums(p, beat);
        if (melody) lead(p, melody);
        patterns.push_back(p);
        return &patterns.back();
    };
    // 0: intro, without the lead; it also sets the speed, so every pass starts alike.
    Pattern* intro = add({kAm, kF, kC, kG}, {kSoft, kSoft, kSoft, kFill}, nullptr);
    (*intro)[0][kDrumChannel].effect = kSetSpeed;
    (*intro)[0][kDrumChannel].param = uint8_t(kSpeed << 4 | 10); // speed = (p - 10) >> 4
    // 1: the theme.
    add({kAm, kF, kC, kG}, {kBeat, kBeat, kBeat, kBeat},
        "A3:6 B3:2 C4:4 B3:2 A3:2  A3:6 G3:2 F3:4 E3:2 F3:2 "
        "G3:6 E3:2 C3:4 D3:2 E3:2  D3:8 B2:4 -:4");
    // 2: the answer, climbing.
    add({kF, kG, kEm, kAm}, {kBeat, kBeat, kBeat, kFill},
        "C4:4 A3:4 F3:2 A3:2 C4:4  D4:4 B3:4 G3:2 B3:2 D4:4 "
        "E4:6 D4:2 B3:4 G3:4  A3:12 -:4");
    // 3: the bridge.
    add({kDm, kEm, kF, kG}, {kBeat, kBeat, kBeat, kFill},
        "F3:4 A3:4 D4:4 C4:2 A3:2  G3:4 B3:4 E4:4 D4:2 B3:2 "
        "A3:4 C4:4 F4:4 E4:2 C4:2  B3:4 D4:4 G4:6 -:2");
    // 4: long notes to close the round. Its last row jumps back to the intro, which then
    // plays in full: the order list's marker 98 would do the same here, but other
    // players refuse an order list that holds it. The lead's cell there is empty, and a
    // jump resets the tremor and vibrato as an empty cell does, so it plays alike.
    Pattern* close =
        add({kAm, kF, kC, kG}, {kBeat, kBeat, kBeat, kFill}, "E4:16 C4:16 G3:16 B3:8 D4:6 -:2");
    (*close)[kRows - 1][kLeadChannel].effect = kPositionJump;
    return patterns;
}

// Intro, theme, answer, theme, bridge, close; the close jumps back to the intro, so the
// end marker is never reached (reached, it would play only the intro's first row).
constexpr uint8_t kOrders[] = {0, 1, 2, 1, 3, 4, engine::kOrderEnd};

} // namespace

Bytes demo_song() {
    const std::vector<Pattern> patterns = make_patterns();
    const std::vector<Sample> samples = make_samples();

    Bytes file(engine::sample_base(uint32_t(patterns.size())), 0);
    // Header: title, tracker mark, end of text, file type 2 (module), version, tempo.
    using namespace engine;
    std::memcpy(&file[kTitleOffset], "musicshow demo", 14);
    std::memcpy(&file[kTrackerMarkOffset], "!Scream!", kTrackerMarkBytes);
    file[kEndOfTextOffset] = kEndOfText;
    file[kFileTypeOffset] = kModuleFileType;
    file[kVersionMajorOffset] = 2;
    file[kVersionMinorOffset] = 21;
    file[kInitialTempoOffset] = uint8_t(kSpeed << 4);
    file[kPatternCountOffset] = uint8_t(patterns.size());
    file[kGlobalVolumeOffset] = 64;

    std::memset(&file[kOrderListOffset], kOrderEnd, kOrderListBytes);
    for (std::size_t i = 0; i < std::size(kOrders); ++i) file[kOrderListOffset + i] = kOrders[i];

    for (std::size_t k = 0; k < patterns.size(); ++k)
        for (int row = 0; row < kRows; ++row)
            for (int ch = 0; ch < 4; ++ch) {
                const Cell& c = patterns[k][std::size_t(row)][std::size_t(ch)];
                const PatternCell cell = make_cell(c.note, c.sample, c.volume, c.effect, c.param);
                std::memcpy(&file[cell_offset(uint32_t(k), uint32_t(row), uint32_t(ch))], &cell,
                            sizeof cell);
            }

    for (std::size_t k = 0; k < kSampleRecordCount; ++k) {
        // An unused slot as Scream Tracker leaves one: no data, no loop, full volume and
        // the reference rate.
        SampleRecord record{};
        record.loop_end = kNoLoop;
        record.default_volume = kMaxVolume;
        record.c2_rate = kReferenceRate;
        if (k < samples.size()) {
            const Sample& s = samples[k];
            const auto length = uint16_t(s.bytes.size());
            std::memcpy(record.file_name, s.name, std::strlen(s.name));
            record.sample_pointer = uint16_t(file.size() / 16);
            record.length = length;
            record.loop_start = 0;
            record.loop_end = s.loops ? length : kNoLoop;
            record.default_volume = s.volume;
            record.c2_rate = s.rate;
        }
        std::memcpy(&file[kSampleRecordsOffset + k * kSampleRecordBytes], &record, sizeof record);
        if (k >= samples.size()) continue;
        const Sample& s = samples[k];
        for (int8_t b : s.bytes) file.push_back(uint8_t(b));
        // The mixer fetches up to 8 bytes behind the end: the loop's beginning again,
        // or silence, keeps that fetch seamless. Then pad to the next paragraph.
        for (std::size_t i = 0; i < 8; ++i) file.push_back(s.loops ? uint8_t(s.bytes[i]) : 0);
        while (file.size() % 16) file.push_back(0);
    }
    return file;
}

} // namespace showtool
