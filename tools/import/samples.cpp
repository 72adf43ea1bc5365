#include "import/samples.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/sequencer.h"
#include "engine/timing.h"

namespace showtool::import {

namespace {

constexpr std::size_t kMaxBytes = 65535;
// The fastest a note may play: periods below 551 are silent.
constexpr double kFastest = 64000;
// libsamplerate takes ratios down to 1/256 and refuses any below.
constexpr double kLowestRatio = 1.0 / 256;
constexpr int kShowNotes = 60; // five octaves
constexpr int kC2 = 24;        // C-2 among them

std::vector<float> playing_part(const Sample& s) {
    std::vector<float> f;
    const std::size_t end = s.loops ? s.loop_end : s.data.size();
    for (std::size_t i = 0; i < end; ++i) f.push_back(float(s.data[i]) / 32768.0f);
    if (s.loops && s.ping_pong && s.loop_end - s.loop_start > 2)
        for (std::size_t i = s.loop_end - 2; i > s.loop_start; --i) f.push_back(f[i]);
    return f;
}

std::vector<float> resample(const std::vector<float>& in, double ratio, std::size_t out_frames) {
    std::vector<float> out(out_frames + 64);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = long(in.size());
    d.data_out = out.data();
    d.output_frames = long(out.size());
    d.src_ratio = ratio;
    if (const int err = src_simple(&d, SRC_SINC_BEST_QUALITY, 1))
        throw std::runtime_error(std::string("libsamplerate: ") + src_strerror(err));
    out.resize(std::size_t(d.output_frames_gen));
    out.resize(out_frames, 0.0f);
    return out;
}

int8_t to_byte(float v) {
    return int8_t(std::clamp(std::lround(double(v) * 128), -128L, 127L));
}

// Keys below and above the show's five octaves are moved in by octaves; the window
// of 60 keys that holds the most notes, nearest key 36 to 95 (C-2 at libxmp's C-5).
int choose_shift(const std::map<int, unsigned>& keys) {
    if (keys.empty()) return 36;
    const int lo = keys.begin()->first, hi = keys.rbegin()->first;
    if (hi - lo < kShowNotes) {
        // Whole octaves from 36 where they fit, so that notes keep their names.
        for (int d = 0; d <= 96; d += 12)
            for (int s : {36 - d, 36 + d})
                if (s <= lo && s >= hi - (kShowNotes - 1)) return s;
        return std::clamp(36, hi - (kShowNotes - 1), lo);
    }
    int best = lo;
    unsigned most = 0;
    for (int s = lo; s <= hi - (kShowNotes - 1); ++s) {
        unsigned n = 0;
        for (const auto& [k, count] : keys)
            if (k >= s && k < s + kShowNotes) n += count;
        if (n > most) {
            most = n;
            best = s;
        }
    }
    return best;
}

} // namespace

double show_play_rate(uint16_t rate, uint8_t note) {
    const uint16_t period = engine::note_period(rate, note);
    if (period < engine::kLowestPeriod) return 0;
    const uint32_t q = engine::kPeriodConstant / period;
    const uint32_t step = uint32_t(uint64_t(q) * 65536 / engine::sample_rate);
    return step / 65536.0 * engine::kActualSampleRate;
}

std::size_t playing_frames(const Sample& s) {
    std::size_t n = s.loops ? s.loop_end : s.data.size();
    if (s.loops && s.ping_pong && s.loop_end - s.loop_start > 2) n += s.loop_end - s.loop_start - 2;
    return n;
}

uint8_t show_note(const ShowSample& s, int key, Tally& tally) {
    int n = key - s.shift;
    if (n < 0 || n >= kShowNotes) {
        tally.approximate("notes outside the show's five octaves (moved by octaves)");
        while (n < 0) n += 12;
        while (n >= kShowNotes) n -= 12;
    }
    return uint8_t((n / 12) << 4 | (n % 12));
}

ShowSample convert_sample(const Module& m, const SampleUse& use, double budget, bool correct_pitch,
                          Tally& tally) {
    ShowSample out;
    out.shift = choose_shift(use.keys);
    if (use.sample < 0 || m.samples[std::size_t(use.sample)].data.empty()) return out;
    const Sample& s = m.samples[std::size_t(use.sample)];
    if (s.sustain_loop_only) tally.approximate("sustain loops (played as loops)");
    const std::vector<float> part = playing_part(s);
    const bool loops = s.loops;
    const std::size_t loop_start = s.loop_start, loop_end = part.size();
    const double rate60 = m.middle_rate * std::exp2(use.transpose / 12);
    const int top = use.keys.empty() ? 60 : use.keys.rbegin()->first;

    double ratio = std::min({1.0, budget, double(kMaxBytes) / double(part.size()),
                             kFastest / (rate60 * std::exp2((top - 60) / 12.0))});
    const double c2_whole = rate60 * std::exp2((kC2 + out.shift - 60) / 12.0);
    ratio = std::min(ratio, 65535.0 / c2_whole);
    if (ratio < kLowestRatio) {
        // Only a sample hundreds of times too long or too fast: it is cut, or its rate
        // held to the highest that the layout takes.
        tally.approximate("samples beyond a 256th of their rate (cut or played too low)");
        ratio = kLowestRatio;
    }
    std::vector<float> data = part;
    std::size_t new_start = loop_start, new_end = loop_end;
    if (ratio < 1) {
        if (loops) {
            // A whole number of bytes in the loop, so that its pitch stays.
            const std::size_t len = loop_end - loop_start;
            const std::size_t new_len =
                std::max<std::size_t>({1, std::size_t(std::floor(double(len) * ratio)),
                                       std::size_t(std::ceil(double(len) * kLowestRatio))});
            ratio = double(new_len) / double(len);
            new_start = std::size_t(std::lround(loop_start * ratio));
            new_end = new_start + new_len;
            // The loop played on behind its end, so that the filter sees it go round.
            std::vector<float> in = part;
            while (in.size() < loop_end + 2048)
                in.push_back(in[loop_start + (in.size() - loop_end) % len]);
            data = resample(in, ratio, new_end);
        } else {
            new_end = std::size_t(std::lround(double(part.size()) * ratio));
            data = resample(part, ratio, std::max<std::size_t>(new_end, 1));
        }
    }
    out.ratio = ratio;
    data.resize(std::min(data.size(), kMaxBytes));
    out.data.reserve(data.size());
    for (float v : data) out.data.push_back(to_byte(v));
    if (loops && new_end > new_start && new_end <= out.data.size()) {
        out.loop_start = uint16_t(new_start);
        out.loop_end = uint16_t(new_end);
    }

    // The rate at C-2 that the notes should hear, and the one whose notes come
    // nearest it on the show, weighed by how often each is played.
    const double wanted = rate60 * ratio * std::exp2((kC2 + out.shift - 60) / 12.0);
    const double plain = std::clamp(std::round(wanted), 1.0, 65535.0);
    out.c2_rate = uint16_t(plain);
    auto error = [&](uint16_t rate) {
        double sum = 0, weight = 0;
        for (const auto& [k, count] : use.keys) {
            Tally ignored;
            const uint8_t note = show_note(out, k, ignored);
            const int n = (note >> 4) * 12 + (note & 15);
            const double want = wanted * std::exp2((n - kC2) / 12.0);
            const double got = show_play_rate(rate, note);
            const double cents = got > 0 ? 1200 * std::log2(got / want) : 1200;
            sum += count * cents;
            weight += count;
        }
        return weight ? sum / weight : 0.0;
    };
    if (correct_pitch) {
        const double engine_sharp = show_play_rate(8448, 0x20) / 8448;
        const long centre = std::lround(wanted / engine_sharp);
        double best = 1e9;
        for (long r = std::max(1L, centre - 40); r <= std::min(65535L, centre + 40); ++r) {
            const double e = std::fabs(error(uint16_t(r)));
            if (e < best) {
                best = e;
                out.c2_rate = uint16_t(r);
            }
        }
    }
    out.cents = error(out.c2_rate);
    return out;
}

} // namespace showtool::import
