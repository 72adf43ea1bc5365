// The song file as it lies on disk: five areas one after another (header, 31 sample
// records, order list, patterns, sample data), the header's fields, the records and
// the special values of their fields. Multi-byte numbers are little-endian.
#pragma once

#include <bit>
#include <cstdint>

namespace engine {

// The records are read straight into these structs.
static_assert(std::endian::native == std::endian::little);

// ---- the areas ----

constexpr uint32_t kHeaderOffset = 0;
constexpr uint32_t kHeaderBytes = 48;
constexpr uint32_t kSampleRecordsOffset = 48;
constexpr uint32_t kSampleRecordBytes = 32;
constexpr uint32_t kSampleRecordCount = 31; // samples 1 to 31
constexpr uint32_t kOrderListOffset = 1040;
constexpr uint32_t kOrderListBytes = 128;
constexpr uint32_t kPatternsOffset = 1168;
constexpr uint32_t kPatternBytes = 1024;
constexpr uint16_t kRowsPerPattern = 64;
constexpr uint32_t kRowBytes = 16; // four cells, channel 0 first
constexpr uint32_t kCellBytes = 4;

static_assert(kSampleRecordsOffset == kHeaderOffset + kHeaderBytes);
static_assert(kOrderListOffset == kSampleRecordsOffset + kSampleRecordCount * kSampleRecordBytes);
static_assert(kPatternsOffset == kOrderListOffset + kOrderListBytes);
static_assert(kPatternBytes == kRowsPerPattern * kRowBytes && kRowBytes == 4 * kCellBytes);

// The file's offset of the first sample byte for a pattern count of n (0 to 127).
constexpr uint32_t sample_base(uint32_t n) {
    return kPatternsOffset + n * kPatternBytes;
}

// The file's offset of a cell of a stored pattern.
constexpr uint32_t cell_offset(uint32_t pattern, uint32_t row, uint32_t channel) {
    return kPatternsOffset + pattern * kPatternBytes + row * kRowBytes + channel * kCellBytes;
}

// ---- the header's fields: offsets in the file ----

// Only the pattern count is read by the player; the others are what trackers write.
constexpr uint32_t kTitleOffset = 0;
constexpr uint32_t kTitleBytes = 20;
constexpr uint32_t kTrackerMarkOffset = 20; // "!Scream!" in files of this layout
constexpr uint32_t kTrackerMarkBytes = 8;
constexpr uint32_t kEndOfTextOffset = 28; // 0x1A
constexpr uint32_t kFileTypeOffset = 29;  // 2: a module
constexpr uint32_t kVersionMajorOffset = 30;
constexpr uint32_t kVersionMinorOffset = 31;
constexpr uint32_t kInitialTempoOffset = 32; // ignored: every song starts at speed 5
constexpr uint32_t kPatternCountOffset = 33; // signed: 128 to 255 fail the load
constexpr uint32_t kGlobalVolumeOffset = 34; // ignored: the master volume is 64

constexpr uint8_t kEndOfText = 0x1A;
constexpr uint8_t kModuleFileType = 2;

// ---- the records ----

struct SongHeader {
    uint8_t bytes[kHeaderBytes];
    int8_t pattern_count() const { return int8_t(bytes[kPatternCountOffset]); }
};
static_assert(sizeof(SongHeader) == kHeaderBytes);

#pragma pack(push, 1)
struct SampleRecord {
    char file_name[12];
    uint8_t unused_12;
    uint8_t unused_13;
    uint16_t sample_pointer; // paragraph of the first byte in the file; 0: no sample
    uint16_t length;
    uint16_t loop_start;
    uint16_t loop_end; // 0xFFFF: no loop
    uint8_t default_volume;
    uint8_t unused_23;
    uint16_t c2_rate; // 0 stands for 8888
    uint8_t unused_26[6];
};
#pragma pack(pop)
static_assert(sizeof(SampleRecord) == kSampleRecordBytes);

struct OrderList {
    uint8_t entries[kOrderListBytes];
};
static_assert(sizeof(OrderList) == kOrderListBytes);

struct PatternCell {
    uint8_t note;  // 0xFF no note, 0xFE note cut, else octave << 4 | semitone
    uint8_t byte1; // sample << 3 | volume bits 2..0
    uint8_t byte2; // volume bits 6..3 << 4 | effect
    uint8_t param;
    uint8_t sample() const { return byte1 >> 3; }
    uint8_t volume() const { return uint8_t((byte1 & 7) | ((byte2 >> 1) & 0x78)); }
    uint8_t effect() const { return byte2 & 0x0F; }
};
static_assert(sizeof(PatternCell) == kCellBytes);

// A cell from its fields: sample 0 to 31, volume 0 to 127, effect 0 to 15.
constexpr PatternCell make_cell(uint8_t note, uint8_t sample, uint8_t volume, uint8_t effect,
                                uint8_t param) {
    return PatternCell{note, uint8_t(sample << 3 | (volume & 7)),
                       uint8_t((volume & 0x78) << 1 | (effect & 0x0F)), param};
}

// ---- special values ----

constexpr uint16_t kNoLoop = 0xFFFF; // a loop end: the sample plays once
constexpr uint8_t kNoNote = 0xFF;
constexpr uint8_t kNoteCut = 0xFE;
constexpr uint16_t kNoVolume = 65; // a cell volume: the cell sets none
constexpr uint8_t kOrderRestart = 98;
constexpr uint8_t kOrderEnd = 99;

} // namespace engine
