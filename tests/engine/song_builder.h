// A tiny builder for song files in the tests: header, 31 records, order list,
// patterns of empty cells and sample data, assembled into the file's bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/loader.h"
#include "engine/mixer.h"
#include "engine/sequencer.h"
#include "host/headless.h"
#include "pc/pc.h"

namespace songtest {

struct Cell {
    uint8_t note = engine::kNoNote;
    uint8_t sample = 0;
    uint8_t volume = 65;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct SongBuilder {
    std::vector<uint8_t> head = std::vector<uint8_t>(engine::kPatternsOffset, 0);
    std::vector<uint8_t> patterns;
    std::vector<uint8_t> sample_data; // from the sample base on

    explicit SongBuilder(uint8_t pattern_count) {
        std::memcpy(head.data() + engine::kTitleOffset, "test song", 9);
        std::memcpy(head.data() + engine::kTrackerMarkOffset, "!Scream!", 8);
        head[engine::kEndOfTextOffset] = engine::kEndOfText;
        head[engine::kFileTypeOffset] = engine::kModuleFileType;
        head[engine::kVersionMajorOffset] = 2;
        head[engine::kVersionMinorOffset] = 21;
        head[engine::kInitialTempoOffset] = 0x60;
        head[engine::kPatternCountOffset] = pattern_count;
        head[engine::kGlobalVolumeOffset] = 64;
        for (int k = 0; k < 31; ++k) record_fields(k + 1, 0, 0, 0, engine::kNoLoop, 0, 8448);
        orders({0});
        int stored = int8_t(pattern_count) > 0 ? int8_t(pattern_count) : 0;
        const engine::PatternCell empty =
            engine::make_cell(engine::kNoNote, 0, engine::kNoVolume, 0, 0);
        for (int i = 0; i < stored * 256; ++i)
            patterns.insert(patterns.end(), {empty.note, empty.byte1, empty.byte2, empty.param});
    }

    static std::size_t record(int sample) {
        return engine::kSampleRecordsOffset + (sample - 1) * engine::kSampleRecordBytes;
    }

    // The order list: these entries, then 99 to its end.
    SongBuilder& orders(std::initializer_list<uint8_t> entries) {
        std::memset(head.data() + engine::kOrderListOffset, engine::kOrderEnd,
                    engine::kOrderListBytes);
        std::size_t i = 0;
        for (uint8_t v : entries) head[engine::kOrderListOffset + i++] = v;
        return *this;
    }

    SongBuilder& cell(int pattern, int row, int channel, Cell c) {
        const engine::PatternCell cell =
            engine::make_cell(c.note, c.sample, c.volume, c.effect, c.param);
        std::memcpy(
            &patterns[engine::cell_offset(uint32_t(pattern), uint32_t(row), uint32_t(channel)) -
                      engine::kPatternsOffset],
            &cell, sizeof cell);
        return *this;
    }

    // A record with its fields as given; pointer 0 means no sample.
    SongBuilder& record_fields(int sample, uint16_t pointer, uint16_t length, uint16_t loop_start,
                               uint16_t loop_end, uint8_t volume, uint16_t rate) {
        engine::SampleRecord r;
        std::memcpy(&r, &head[record(sample)], sizeof r);
        r.sample_pointer = pointer;
        r.length = length;
        r.loop_start = loop_start;
        r.loop_end = loop_end;
        r.default_volume = volume;
        r.c2_rate = rate;
        std::memcpy(&head[record(sample)], &r, sizeof r);
        return *this;
    }

    // Appends sample bytes on the next paragraph behind the data so far and points the
    // record at them.
    SongBuilder& sample(int number, std::vector<int8_t> bytes, uint8_t volume = 64,
                        uint16_t rate = 8448, uint16_t loop_start = 0,
                        uint16_t loop_end = engine::kNoLoop) {
        while (sample_data.size() % 16) sample_data.push_back(0);
        uint32_t offset = base() + uint32_t(sample_data.size());
        for (int8_t b : bytes) sample_data.push_back(uint8_t(b));
        return record_fields(number, uint16_t(offset / 16), uint16_t(bytes.size()), loop_start,
                             loop_end, volume, rate);
    }

    uint32_t base() const { return engine::kPatternsOffset + uint32_t(patterns.size()); }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> all = head;
        all.insert(all.end(), patterns.begin(), patterns.end());
        all.insert(all.end(), sample_data.begin(), sample_data.end());
        return all;
    }
};

// The songs that write_file made, removed when the test program ends.
struct WrittenSongs {
    std::vector<std::string> paths;
    ~WrittenSongs() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};
inline WrittenSongs& written_songs() {
    static WrittenSongs songs;
    return songs;
}

// A file in the test's temporary folder, named after the running test and the process,
// so that test runs side by side do not write over each other's songs; it goes when
// the test program ends.
inline std::string write_file(const std::vector<uint8_t>& bytes, const char* suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + suffix + ".stm";
    for (char& c : name)
        if (c == '/') c = '_';
    std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (std::find(written_songs().paths.begin(), written_songs().paths.end(), path) ==
        written_songs().paths.end())
        written_songs().paths.push_back(path);
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// One machine and one engine, a song loaded into it.
struct Machine {
    host::HeadlessHost host;
    pc::Pc pc{host};
    engine::Engine e;
    uint16_t load(const std::vector<uint8_t>& bytes, const char* suffix = "") {
        return engine::load_song(e, pc, write_file(bytes, suffix).c_str());
    }
};

inline std::unique_ptr<Machine> loaded(const SongBuilder& song) {
    auto m = std::make_unique<Machine>();
    EXPECT_EQ(m->load(song.bytes()), engine::kLoadOk);
    return m;
}

// One tick as the sample interrupt runs it: a pending start request first.
inline void tick(engine::Engine& e) {
    engine::take_start_request(e);
    engine::sequence_tick(e);
}

// The smallest song that sounds: one note (C-2, volume 40) of a looped 64-byte square
// wave of `amplitude`, played twice through the order list.
inline SongBuilder one_note_song(int8_t amplitude = 90) {
    SongBuilder song(1);
    song.orders({0, 0});
    std::vector<int8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = int8_t(i % 2 ? amplitude : -amplitude);
    song.sample(1, bytes, 64, 8448, 0, 64);
    song.cell(0, 0, 0, Cell{0x20, 1, 40});
    return song;
}

inline void start(engine::Engine& e) {
    e.start_request = engine::kStartRequest;
}

// The pattern and row that channel 0 read on the last row tick.
struct Place {
    int pattern;
    int row;
    bool operator==(const Place&) const = default;
};
inline Place place(const engine::Engine& e) {
    const auto& ch = e.channels[0];
    int offset = uint16_t(ch.row_offset - 16);
    return {offset / 1024, (offset % 1024) / 16};
}
inline std::ostream& operator<<(std::ostream& os, const Place& p) {
    return os << "pattern " << p.pattern << " row " << p.row;
}

} // namespace songtest
