// Sounds from a recipe: a waveform at a pitch that may slide, an attack and a decay,
// noise mixed in, scaled to its peak. Whole numbers only (a phase of 32 bits, levels in
// fixed point), so that a recipe gives the same bytes on every machine.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "compose/compose.h"
#include "engine/sequencer.h"

namespace showtool {

namespace {

constexpr int64_t kOne = int64_t(1) << 30; // levels and envelopes: 1.0 in 2.30 fixed point
constexpr int64_t kHalfPi = 1686629713;    // pi / 2 in 2.30
constexpr int64_t kLn2 = 744261118;        // ln 2 in 2.30

int64_t mul(int64_t a, int64_t b) {
    return (a * b) >> 30;
}

// sin(x) for x from 0 to pi/2 in 2.30, by its series to the x^9 term (error below 1e-6).
int64_t quarter_sine(int64_t x) {
    const int64_t x2 = mul(x, x);
    int64_t term = x, sum = x;
    for (int n = 1; n <= 4; ++n) {
        term = -mul(term, x2) / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return std::min(sum, kOne);
}

// The waveform at a phase (a full cycle is 2^32), as a level from -1 to 1 in 2.30.
int64_t wave_at(Wave wave, uint32_t phase, uint32_t duty) {
    switch (wave) {
    case Wave::Sine: {
        const uint32_t quadrant = phase >> 30;
        int64_t within = phase & 0x3FFFFFFF; // 0 to 2^30 - 1
        if (quadrant & 1) within = kOne - within;
        const int64_t v = quarter_sine(mul(within, kHalfPi));
        return quadrant & 2 ? -v : v;
    }
    case Wave::Square:
        return phase < duty ? kOne : -kOne;
    case Wave::Saw: // from 0 up to the top, then from the bottom up
        return (int64_t(uint32_t(phase + 0x80000000u)) - 0x80000000LL) >> 1;
    case Wave::Triangle: {
        const int64_t p = uint32_t(phase + 0x40000000u); // starts at 0, rising
        return p < 0x80000000LL ? p - 0x40000000LL : 0xC0000000LL - p;
    }
    case Wave::Noise:
        break;
    }
    return 0;
}

} // namespace

std::vector<int8_t> synthesize(const SynthRecipe& r, uint16_t record_rate) {
    const int64_t rate = record_rate == 0 ? engine::kZeroRate : record_rate;
    const auto bytes_of_ms = [&](uint32_t ms) { return std::max<int64_t>(1, ms * rate / 1000); };
    // Phase steps for a pitch in hundredths of a hertz.
    const auto step_of = [&](uint32_t pitch) { return (int64_t(pitch) << 32) / (rate * 100); };
    const int64_t step0 = step_of(r.pitch);
    const int64_t step1 = r.slide_pitch ? step_of(r.slide_pitch) : step0;
    const int64_t slide_bytes = r.slide_ms ? bytes_of_ms(r.slide_ms) : 1;
    const int64_t attack_bytes = r.attack_ms ? bytes_of_ms(r.attack_ms) : 0;
    // The decay halves the level every decay_ms: one factor per byte, 1 - ln 2 / n,
    // which over n bytes comes within half a percent of one half.
    const int64_t decay_factor = r.decay_ms ? kOne - kLn2 / bytes_of_ms(r.decay_ms) : kOne;
    const auto duty = uint32_t((uint64_t(r.duty) << 32) / 100);

    std::vector<int64_t> level(r.size);
    uint32_t phase = 0, noise = r.seed;
    int64_t envelope = kOne, peak = 0;
    for (uint32_t i = 0; i < r.size; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int64_t random = (int64_t(noise) - 0x80000000LL) >> 1;
        int64_t v = r.wave == Wave::Noise ? random : wave_at(r.wave, phase, duty);
        v = (v * (100 - r.noise) + random * r.noise) / 100;
        if (int64_t(i) < attack_bytes) v = v * int64_t(i) / attack_bytes;
        v = mul(v, envelope);
        level[i] = v;
        peak = std::max(peak, v < 0 ? -v : v);
        envelope = mul(envelope, decay_factor);
        const int64_t step =
            int64_t(i) < slide_bytes ? step0 + (step1 - step0) * int64_t(i) / slide_bytes : step1;
        phase += uint32_t(step);
    }
    // Scaled so that the loudest byte is the peak, rounded half away from zero.
    std::vector<int8_t> out(r.size);
    if (peak == 0) return out;
    for (uint32_t i = 0; i < r.size; ++i) {
        const int64_t q = level[i] * r.peak * 2;
        const int64_t rounded = q >= 0 ? (q + peak) / (2 * peak) : -((-q + peak) / (2 * peak));
        out[i] = int8_t(rounded);
    }
    return out;
}

} // namespace showtool
