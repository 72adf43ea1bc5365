// The tracker notation of a pattern cell, as `showtool info --pattern` prints it and
// `showtool compose` reads it: note, sample, volume, effect, four fields a cell:
//
//   C#2 01 40 A1A     note C# of octave 2, sample 1, volume 40, effect A parameter 1A
//   ... .. .. ...     no note, no sample, no volume, no effect
//   ^^^               note cut        ?5C  a note byte outside the period table (hex)
//   .05               effect 0 with a parameter that is not 0
//
// Every cell's four bytes have a spelling, so a cell read back from its text is the same
// bytes. The reading also takes ?20 for C-2 and .00 for ..., which mean the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/song_file.h"

namespace showtool {

std::string note_text(uint8_t note);
std::string cell_text(const engine::PatternCell& cell);

// Each field from its text; nothing when the text is not one. 65 stands for "..".
std::optional<uint8_t> parse_note(std::string_view text);
std::optional<uint8_t> parse_sample_field(std::string_view text); // 0 to 31
std::optional<uint8_t> parse_volume_field(std::string_view text); // 0 to 127
// The effect number (0 to 15) and its parameter.
std::optional<std::pair<uint8_t, uint8_t>> parse_effect_field(std::string_view text);

} // namespace showtool
