// Telling a show that pack wrote from other files: pack writes over such a show
// without asking, and render and play tell a show given for a song by name.
#pragma once

#include <cstdint>
#include <string>

namespace showtool {

// Whether `path` is a regular file that holds a show as pack writes one: a trailer that
// points into the file, a block whose fields keep pack's limits, and a GIF87a picture
// that ends with its terminator just before the trailer.
bool packed_show(const std::string& path);

// Why `song` does not play, for "cannot play 'SONG': ...", after player_start gave
// `result` and player_failure_reason `reason`: a show is named as one; a file that
// cannot be opened is a FileError with the system's reason.
std::string song_failure(const std::string& song, uint16_t result, const char* reason);

// Why the player would not load a song file of `size` bytes whose pattern count byte is
// `pattern_count`, in words that name the field or the memory; empty where it would.
std::string song_load_fault(uint64_t size, uint8_t pattern_count);

// A song that loads (the player checks none of its bytes) but bears neither the tracker
// mark nor the 0x1A behind it that files of this layout carry: what a warning says of
// it, ready to stand behind "showtool SUBCOMMAND: warning: "; empty for a song that
// bears either.
std::string song_doubt(const std::string& song);

} // namespace showtool
