// showtool compose: a song file from a text source (docs/compose.md). The source is read
// from a buffer; the sound files it names come through a reader that the caller gives,
// so the parser itself touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "common/sample_wav.h"
#include "common/song_source.h"

namespace showtool {

struct ComposedSong {
    Bytes song;
    std::vector<std::string> warnings; // "FILE:LINE:COLUMN: message", for standard error
};

// Reads a source; a ComposeError names the first place it cannot take.
SongSource parse_song_source(std::string_view text, const std::string& name);

// Lays out the song file of a source read by parse_song_source.
ComposedSong build_song(const SongSource& source, const SoundReader& read);

// Both.
ComposedSong compose_song(std::string_view text, const std::string& name, const SoundReader& read);

// The bytes of a recipe, made at the sample's rate (0 stands for 8888, as it plays).
std::vector<int8_t> synthesize(const SynthRecipe& recipe, uint16_t rate);

} // namespace showtool
