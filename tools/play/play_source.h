// What the player plays for each file it is given: a song as it is; a module of
// another format imported (import/given_song.h) into a file in memory that the engine
// opens by its name under /proc, so that nothing is left behind; for a show, the song
// that the show plays, beside it or carried in it (common/show_song.h), the carried
// one written to a temporary file for the engine to load. A file that gives no song
// says why in one line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/temporary.h"

namespace showtool {

struct PlaySource {
    std::string given;   // the file as named
    std::string song;    // the file that the engine loads; empty where there is none
    std::string failure; // why there is none: the whole line after "showtool play: "
    std::string doubt;   // a warning for a song that loads but may not be one
    std::string from;    // for a show: ", the song of show 'X'" and whence, else empty
    Temporary carried;   // the carried song's file, removed by play_source_done
    int imported = -1;   // the imported song's file in memory, closed by play_source_done
};

// Finds the song of `given` and checks that it loads; what an import changed is said
// through `say`.
PlaySource play_source(const std::string& given, const Messages& say);
// Removes a carried song's file, closes an imported one's.
void play_source_done(PlaySource& s);

// The order in which the files play: as given, or shuffled with `seed`.
std::vector<std::size_t> play_order(std::size_t files, bool shuffle, unsigned seed);

} // namespace showtool
