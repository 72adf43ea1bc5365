// A song source as `showtool compose` reads it, before it becomes a song file: the
// header's fields, the sample sections, the pieces of the sample region in the order
// the source gives them, the order list and the patterns. docs/compose.md is the
// language; compose_parse.cpp reads it, compose_build.cpp lays out the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/song_file.h"

namespace showtool {

// Where something stands in the source, for messages: line and column from 1.
struct Place {
    int line = 0;
    int column = 0;
};

// A source that cannot be composed. what() is "FILE:LINE:COLUMN: message".
struct ComposeError : std::runtime_error {
    std::string file;
    Place place;
    std::string message;
    ComposeError(const std::string& file, Place place, const std::string& message);
};

// The defaults that a source leaves unsaid: what Scream Tracker 2.21 writes.
inline constexpr uint8_t kDefaultTempo = 0x50; // speed 5, as this player starts every song
inline constexpr uint8_t kDefaultGlobalVolume = 64;
inline constexpr uint8_t kDefaultSampleVolume = 64;
inline constexpr uint16_t kDefaultRate = 8448;
inline constexpr uint8_t kVersionMajor = 2;
inline constexpr uint8_t kVersionMinor = 21;
// Bytes the mixer may fetch behind a sample's end, which compose fills by default.
inline constexpr uint32_t kFetchTailBytes = 8;
inline constexpr uint32_t kParagraph = 16;

// The song header as compose writes it when the source says nothing.
std::array<uint8_t, engine::kHeaderBytes> default_header();
// An unused sample slot as compose writes it: no data, no loop, volume 64, rate 8448.
engine::SampleRecord default_record();

// What compose writes behind a sample's data unless its source says otherwise: the 8
// bytes that the mixer may fetch there (for a loop, the bytes the loop goes on with;
// else silence), then zeros to the end of the paragraph. `at` is where the data begins
// in the sample region.
std::vector<uint8_t> default_tail(const std::vector<int8_t>& data, uint16_t loop_start,
                                  uint16_t loop_end, std::size_t at);

// Bytes given in the source: hex bytes on the line, or a sound file beside it.
struct RawBytes {
    std::vector<uint8_t> bytes;
    std::string file; // when not empty, the bytes come from this sound file
    Place place;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// A sound made from a recipe, in whole numbers only, so that it is the same on every
// machine. Pitches in hundredths of a hertz, times in milliseconds.
struct SynthRecipe {
    Wave wave = Wave::Sine;
    uint32_t pitch = 0; // 0: not given
    uint32_t slide_pitch = 0;
    uint32_t slide_ms = 0;
    uint32_t size = 0; // bytes to make; 0: not given
    uint32_t attack_ms = 0;
    uint32_t decay_ms = 0; // the level halves every decay_ms; 0: no decay
    uint8_t noise = 0;     // percent of noise in the mix
    uint8_t duty = 50;     // percent of a square's cycle spent high
    uint8_t peak = 100;    // the largest byte
    uint32_t seed = 0x2545F491u;
};

enum class TailKind { Default, None, Given };

struct SampleSection {
    int number = 0; // 1 to 31
    Place place;
    std::array<uint8_t, 12> name{};

    // The data: a sound file, a recipe, or none.
    std::string file;
    Place file_place;
    std::optional<SynthRecipe> synth;
    Place first_synth_place; // the first recipe line
    Place wave_place;        // line 0: no `wave` given

    std::optional<uint16_t> length, pointer, loop_start, loop_end;
    bool loop_all = false;
    Place loop_place, pointer_place;
    uint8_t volume = kDefaultSampleVolume;
    std::optional<uint16_t> rate;

    TailKind tail = TailKind::Default;
    RawBytes tail_bytes;

    // Bytes of the record that the player ignores, by their offset in it.
    std::array<std::optional<uint8_t>, engine::kSampleRecordBytes> raw{};

    bool has_data() const { return !file.empty() || synth.has_value(); }
};

using PatternCells = std::array<engine::PatternCell, engine::kRowsPerPattern * 4>;

struct SongSource {
    std::string name; // the source's file name, for messages
    std::array<uint8_t, engine::kHeaderBytes> header = default_header();
    std::array<std::optional<SampleSection>, engine::kSampleRecordCount> samples{};

    // The sample region's pieces in source order: a sample's data (its number, 1 to
    // 31) or raw bytes (0, and the index into `data`).
    struct Piece {
        int sample = 0;
        std::size_t data = 0;
    };
    std::vector<Piece> layout;
    std::vector<RawBytes> data;

    std::vector<uint8_t> orders;
    Place orders_place;
    std::vector<std::optional<PatternCells>> patterns; // index: pattern number
};

} // namespace showtool
