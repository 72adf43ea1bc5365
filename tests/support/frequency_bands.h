// Where a sound's energy lies: a radix-2 FFT, the energy shares of frequency bands over
// a whole 48 kHz render, and a filter's magnitude response from its impulse response.
// For tests, benchmarks and the documentation's plots; double precision is fine here.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace spectrum {

// In place; the size a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], t = a[i + k + len / 2] * w;
                a[i + k] = u + t;
                a[i + k + len / 2] = u - t;
                w *= step;
            }
        }
    }
}

// The energy of a render by band, as shares of the whole (DC left out), from
// Hann-windowed blocks of 8,192 frames; and its RMS.
struct Bands {
    double below_4k = 0; // under 4 kHz, where the music is
    double carrier = 0;  // 8.5 to 9.5 kHz, around the speaker's carrier
    double above = 0;    // over 9.5 kHz
    double rms = 0;
};

constexpr std::size_t kBlock = 8192;

inline Bands bands(const std::vector<int16_t>& x, std::size_t from = 0, double rate = 48'000) {
    Bands b;
    double total = 0, squares = 0;
    std::vector<std::complex<double>> a(kBlock);
    for (std::size_t start = from; start + kBlock <= x.size(); start += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kBlock);
            a[i] = double(x[start + i]) * w;
        }
        fft(a);
        for (std::size_t k = 1; k <= kBlock / 2; ++k) {
            const double f = double(k) * rate / kBlock, e = std::norm(a[k]);
            total += e;
            if (f < 4000)
                b.below_4k += e;
            else if (f >= 8500 && f <= 9500)
                b.carrier += e;
            else if (f > 9500)
                b.above += e;
        }
    }
    if (total > 0) {
        b.below_4k /= total;
        b.carrier /= total;
        b.above /= total;
    }
    for (std::size_t i = from; i < x.size(); ++i) squares += double(x[i]) * double(x[i]);
    if (x.size() > from) b.rms = std::sqrt(squares / double(x.size() - from));
    return b;
}

// |H(f)| in dB of a filter with impulse response h at the given rate.
inline double response_db(const std::vector<double>& h, double f, double rate = 48'000) {
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += h[k] * std::polar(1.0, -2 * std::numbers::pi * f / rate * double(k));
    return 20 * std::log10(std::abs(sum));
}

} // namespace spectrum
