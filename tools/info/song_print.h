// A song file written back as a compose source (docs/compose.md) with its samples as
// WAV files, so that `showtool compose` makes the same file from it again, byte for
// byte: fields that a tracker would not show (bytes the player ignores, volumes and
// notes outside its tables, pointers that share or miss data, bytes between and behind
// the samples) are kept in the source, not dropped.
#pragma once

#include <string>
#include <vector>

#include "common/files.h"

namespace showtool {

struct PrintedSource {
    std::string text;
    struct File {
        std::string name; // beside the source
        Bytes bytes;
    };
    std::vector<File> files;
};

// `stem` names the files (STEM-01.wav ...); `from` is the song's name for the opening
// comment. Throws a std::runtime_error where the player would not load the song.
PrintedSource print_song_source(const Bytes& song, const std::string& stem,
                                const std::string& from);

} // namespace showtool
