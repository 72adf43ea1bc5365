// How alike two recordings of one song sound, for bench/import_likeness.sh: the
// correlation of their long-term spectra (the power of each frequency averaged over
// the whole song, in decibels) on a log-frequency axis from 100 Hz to 4 kHz (the
// show's output ends at 4.5 kHz), at the best shift of the second within +/-0.15
// semitone, and that shift.
//   bench_sound_likeness REFERENCE.wav OTHER.wav
// prints "correlation 0.9712 shift +0.04" (semitones; + means OTHER is sharp).
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

#include "../tests/support/frequency_bands.h"

namespace {

constexpr std::size_t kFft = 32768;
constexpr double kLow = 100, kHigh = 4000;
constexpr double kStep = 0.01; // semitones between points of the log axis
constexpr int kMaxShift = 15;  // steps: 0.15 semitone

// The mean power spectrum of a file's channels mixed to one, in dB on the log axis.
bool long_term_spectrum(const char* path, std::vector<double>& out) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<double> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_double(f, frames.data(), info.frames);
    sf_close(f);
    std::vector<double> mono(std::size_t(info.frames));
    for (std::size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < info.channels; ++c)
            mono[i] += frames[i * std::size_t(info.channels) + std::size_t(c)];
    std::vector<double> power(kFft / 2 + 1, 0.0);
    std::vector<std::complex<double>> a(kFft);
    std::size_t blocks = 0;
    for (std::size_t start = 0; start + kFft <= mono.size(); start += kFft / 2, ++blocks) {
        for (std::size_t i = 0; i < kFft; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kFft);
            a[i] = mono[start + i] * hann;
        }
        spectrum::fft(a);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(a[k]);
    }
    if (!blocks) {
        std::fprintf(stderr, "%s is too short\n", path);
        return false;
    }
    out.clear();
    const double bin = double(info.samplerate) / kFft;
    for (double st = 0;; st += kStep) {
        const double hz = kLow * std::exp2(st / 12);
        if (hz > kHigh) break;
        const double x = hz / bin;
        const std::size_t k = std::size_t(x);
        const double p = power[k] + (power[k + 1] - power[k]) * (x - double(k));
        out.push_back(10 * std::log10(p / double(blocks) + 1e-12));
    }
    return true;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b, int shift) {
    // b shifted down by `shift` steps lines up with a: b[i + shift] against a[i].
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    for (int i = kMaxShift; i + kMaxShift < int(a.size()); ++i) {
        const double x = a[std::size_t(i)], y = b[std::size_t(i + shift)];
        sa += x;
        sb += y;
        saa += x * x;
        sbb += y * y;
        sab += x * y;
        n += 1;
    }
    const double cov = sab / n - sa / n * sb / n;
    return cov / std::sqrt((saa / n - sa * sa / n / n) * (sbb / n - sb * sb / n / n));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REFERENCE.wav OTHER.wav\n", argv[0]);
        return 2;
    }
    std::vector<double> a, b;
    if (!long_term_spectrum(argv[1], a) || !long_term_spectrum(argv[2], b)) return 1;
    double best = -2;
    int at = 0;
    for (int s = -kMaxShift; s <= kMaxShift; ++s)
        if (const double c = correlation(a, b, s); c > best) {
            best = c;
            at = s;
        }
    std::printf("correlation %.4f shift %+.2f\n", best, at * kStep);
    return 0;
}
