// Small tracker modules written byte by byte, for the import tests: ProTracker MOD,
// Scream Tracker 3 S3M and FastTracker 2 XM, each with just the fields that a loader
// reads and a song that names them. Each cell is given as the tracker shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moduletest {

using Bytes = std::vector<uint8_t>;

inline void put(Bytes& b, std::initializer_list<uint8_t> bytes) {
    b.insert(b.end(), bytes);
}
inline void put_le16(Bytes& b, uint32_t v) {
    put(b, {uint8_t(v), uint8_t(v >> 8)});
}
inline void put_le32(Bytes& b, uint32_t v) {
    put(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline void put_be16(Bytes& b, uint32_t v) {
    put(b, {uint8_t(v >> 8), uint8_t(v)});
}
inline void put_text(Bytes& b, const std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
inline void set_le16(Bytes& b, std::size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A triangle wave of `cycles` periods over `n` bytes, peak 100, in whole numbers.
std::vector<int8_t> triangle_bytes(std::size_t n, std::size_t cycles);

// One cell: a note as semitones from C of the tracker's lowest octave shown (-1: none),
// the sample or instrument (0: none), the volume column (-1: none; MOD has none) and
// the effect as the tracker numbers it, with its parameter.
struct Cell {
    int note = -1;
    int sample = 0;
    int volume = -1;
    int effect = 0; // MOD and XM: 0 to 35 (0-F, then G...); S3M: 1 = A ... 26 = Z
    int param = 0;
};

struct Sample {
    std::string name;
    std::vector<int8_t> data; // 8-bit; or 16-bit, two bytes a frame, little-endian
    bool sixteen_bits = false;
    int volume = 64;
    int finetune = 0;      // MOD: -8 to 7; XM: -128 to 127
    int relative_note = 0; // XM
    uint32_t c2_rate = 8363;
    uint32_t loop_start = 0, loop_length = 0; // bytes; 0 length: no loop
};

struct Pattern {
    int rows = 64;
    // cells[row * channels + channel]
    std::vector<Cell> cells;
};

struct Module {
    std::string title = "test";
    int channels = 4;
    std::vector<Sample> samples;
    std::vector<int> orders{0};
    std::vector<Pattern> patterns;
    int speed = 6, tempo = 125;

    Pattern& pattern(std::size_t p) {
        while (patterns.size() <= p)
            patterns.push_back({64, std::vector<Cell>(std::size_t(64 * channels))});
        return patterns[p];
    }
    Cell& at(std::size_t p, int row, int channel) {
        return pattern(p).cells[std::size_t(row * channels + channel)];
    }
};

Bytes mod_file(const Module& m); // "M.K." for 4 channels, "NCHN" otherwise
Bytes s3m_file(const Module& m);
Bytes xm_file(const Module& m); // linear frequencies; one sample an instrument

// ---- MOD ----

// Amiga periods for octaves 1 to 3 as ProTracker shows them (C-1 856 ... B-3 113).
inline uint16_t mod_period(int note) {
    static const uint16_t octave1[12] = {856, 808, 762, 720, 678, 640,
                                         604, 570, 538, 508, 480, 453};
    return uint16_t(octave1[note % 12] >> (note / 12));
}

inline Bytes mod_file(const Module& m) {
    Bytes b;
    put_text(b, m.title, 20);
    for (std::size_t k = 0; k < 31; ++k) {
        const Sample s = k < m.samples.size() ? m.samples[k] : Sample{};
        put_text(b, s.name, 22);
        put_be16(b, uint32_t(s.data.size() / 2));
        put(b, {uint8_t(s.finetune & 15), uint8_t(s.volume)});
        put_be16(b, s.loop_start / 2);
        put_be16(b, s.loop_length ? s.loop_length / 2 : 1);
    }
    put(b, {uint8_t(m.orders.size()), 127});
    for (std::size_t i = 0; i < 128; ++i)
        b.push_back(i < m.orders.size() ? uint8_t(m.orders[i]) : 0);
    put_text(b, m.channels == 4 ? "M.K." : std::to_string(m.channels) + "CHN", 4);
    for (const Pattern& p : m.patterns)
        for (const Cell& c : p.cells) {
            const uint16_t period = c.note < 0 ? 0 : mod_period(c.note);
            put(b, {uint8_t((c.sample & 0xF0) | (period >> 8)), uint8_t(period),
                    uint8_t((c.sample & 15) << 4 | (c.effect & 15)), uint8_t(c.param)});
        }
    for (const Sample& s : m.samples) b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// ---- S3M ----

inline Bytes s3m_file(const Module& m) {
    Bytes b;
    put_text(b, m.title, 28);
    put(b, {0x1A, 16, 0, 0});
    const std::size_t orders = m.orders.size() + 1 + (m.orders.size() + 1) % 2; // even
    put_le16(b, uint32_t(orders));
    put_le16(b, uint32_t(m.samples.size()));
    put_le16(b, uint32_t(m.patterns.size()));
    put_le16(b, 0);      // flags
    put_le16(b, 0x1320); // Scream Tracker 3.20
    put_le16(b, 2);      // unsigned samples
    put_text(b, "SCRM", 4);
    put(b, {64, uint8_t(m.speed), uint8_t(m.tempo), 0xB0, 0, 0});
    put_text(b, "", 10);
    for (int c = 0; c < 32; ++c)
        b.push_back(c < m.channels ? uint8_t(c % 2 ? 8 + c / 2 : c / 2) : 255);
    for (std::size_t i = 0; i < orders; ++i)
        b.push_back(i < m.orders.size() ? uint8_t(m.orders[i]) : 255);
    const std::size_t pointers = b.size();
    b.resize(b.size() + 2 * (m.samples.size() + m.patterns.size()));
    auto align = [&] {
        while (b.size() % 16) b.push_back(0);
        return uint32_t(b.size() / 16);
    };
    std::vector<std::size_t> records;
    for (std::size_t k = 0; k < m.samples.size(); ++k) {
        const Sample& s = m.samples[k];
        set_le16(b, pointers + 2 * k, align());
        records.push_back(b.size());
        b.push_back(1);
        put_text(b, s.name, 12);
        put(b, {0, 0, 0}); // the data's paragraph, set below
        const uint32_t frames = uint32_t(s.data.size() / (s.sixteen_bits ? 2 : 1));
        const uint32_t unit = s.sixteen_bits ? 2 : 1;
        put_le32(b, frames);
        put_le32(b, s.loop_start / unit);
        put_le32(b, (s.loop_start + s.loop_length) / unit);
        put(b,
            {uint8_t(s.volume), 0, 0, uint8_t((s.loop_length ? 1 : 0) | (s.sixteen_bits ? 4 : 0))});
        put_le32(b, s.c2_rate);
        put_text(b, "", 12);
        put_text(b, s.name, 28);
        put_text(b, "SCRS", 4);
    }
    for (std::size_t p = 0; p < m.patterns.size(); ++p) {
        set_le16(b, pointers + 2 * (m.samples.size() + p), align());
        const std::size_t start = b.size();
        put_le16(b, 0);
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < m.channels; ++ch) {
                const Cell& c = m.patterns[p].cells[std::size_t(row * m.channels + ch)];
                const bool note = c.note >= 0 || c.sample, vol = c.volume >= 0, fx = c.effect;
                if (!note && !vol && !fx) continue;
                b.push_back(uint8_t(ch | (note ? 32 : 0) | (vol ? 64 : 0) | (fx ? 128 : 0)));
                if (note)
                    put(b, {uint8_t(c.note < 0 ? 255 : (c.note / 12) << 4 | c.note % 12),
                            uint8_t(c.sample)});
                if (vol) b.push_back(uint8_t(c.volume));
                if (fx) put(b, {uint8_t(c.effect), uint8_t(c.param)});
            }
            b.push_back(0);
        }
        set_le16(b, start, uint32_t(b.size() - start));
    }
    for (std::size_t k = 0; k < m.samples.size(); ++k) {
        const uint32_t para = align();
        b[records[k] + 13] = uint8_t(para >> 16);
        set_le16(b, records[k] + 14, para);
        const Sample& s = m.samples[k];
        // Unsigned: the sign bit of each byte (of each frame's high byte) flipped.
        for (std::size_t i = 0; i < s.data.size(); ++i)
            b.push_back(uint8_t(s.data[i]) ^ (!s.sixteen_bits || i % 2 ? 0x80 : 0));
    }
    return b;
}

// ---- XM ----

inline Bytes xm_file(const Module& m) {
    Bytes b;
    put_text(b, "Extended Module: ", 17);
    put_text(b, m.title, 20);
    b.push_back(0x1A);
    put_text(b, "FastTracker v2.00", 20);
    put_le16(b, 0x0104);
    put_le32(b, 276);
    put_le16(b, uint32_t(m.orders.size()));
    put_le16(b, 0);
    put_le16(b, uint32_t(m.channels));
    put_le16(b, uint32_t(m.patterns.size()));
    put_le16(b, uint32_t(m.samples.size()));
    put_le16(b, 1); // linear frequencies
    put_le16(b, uint32_t(m.speed));
    put_le16(b, uint32_t(m.tempo));
    for (std::size_t i = 0; i < 256; ++i)
        b.push_back(i < m.orders.size() ? uint8_t(m.orders[i]) : 0);
    for (const Pattern& p : m.patterns) {
        put_le32(b, 9);
        b.push_back(0);
        put_le16(b, uint32_t(p.rows));
        Bytes data;
        for (int row = 0; row < p.rows; ++row)
            for (int ch = 0; ch < m.channels; ++ch) {
                const Cell& c = p.cells[std::size_t(row * m.channels + ch)];
                // Notes count from 1 (C-0); 0 none. The volume column is 0x10 + volume.
                put(data, {uint8_t(c.note < 0 ? 0 : c.note + 1), uint8_t(c.sample),
                           uint8_t(c.volume < 0 ? 0 : 0x10 + c.volume), uint8_t(c.effect),
                           uint8_t(c.param)});
            }
        put_le16(b, uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    for (const Sample& s : m.samples) {
        put_le32(b, 263);
        put_text(b, s.name, 22);
        b.push_back(0);
        put_le16(b, 1);
        put_le32(b, 40);
        put_text(b, "", 96 + 48 + 48 + 14); // key map, envelopes and their settings
        put_le16(b, 0);                     // fadeout
        put_text(b, "", 22);
        put_le32(b, uint32_t(s.data.size()));
        put_le32(b, s.loop_start);
        put_le32(b, s.loop_length);
        put(b, {uint8_t(s.volume), uint8_t(int8_t(s.finetune)),
                uint8_t((s.loop_length ? 1 : 0) | (s.sixteen_bits ? 16 : 0)), 128,
                uint8_t(int8_t(s.relative_note)), 0});
        put_text(b, s.name, 22);
        // Deltas: each value less the one before it, 8 or 16 bits.
        int last = 0;
        if (s.sixteen_bits) {
            for (std::size_t i = 0; i + 1 < s.data.size(); i += 2) {
                const int v = int16_t(uint16_t(uint8_t(s.data[i]) | uint8_t(s.data[i + 1]) << 8));
                put_le16(b, uint16_t(v - last));
                last = v;
            }
        } else {
            for (int8_t v : s.data) {
                b.push_back(uint8_t(v - last));
                last = v;
            }
        }
    }
    return b;
}

inline std::vector<int8_t> triangle_bytes(std::size_t n, std::size_t cycles) {
    std::vector<int8_t> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t period = n / cycles;
        const long phase = long(i % period * 400 / period); // 0 to 399
        const long v = phase < 100 ? phase : phase < 300 ? 200 - phase : phase - 400;
        d[i] = int8_t(v);
    }
    return d;
}

} // namespace moduletest
