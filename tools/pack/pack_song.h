// Where the show that pack writes finds its song, made yet or not, and the song that
// a module of another format gives it: imported on the fly (import/given_song.h),
// carried in the show or written beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/messages.h"

namespace showtool {

// The folder that a path stands in: "." for a bare name.
std::string folder_of(const std::filesystem::path& path);

// The file that the show opens as its song when started in the folder it is written
// into, made yet or not.
std::filesystem::path song_beside(const std::string& output, const std::string& song);

bool folder_holds(const std::string& output, const std::string& song);

// Whether the show would find itself where it looks for its song, made yet or not.
bool is_own_song(const std::string& output, const std::string& song);

// --embed-song's file as the show carries it: the file, or the module in it imported
// (what the import did said); `name` becomes the module's with .stm where it was the
// file's own. A PackError for an empty file.
Bytes carried_song(const std::string& path, std::string& name, bool name_given,
                   const Messages& say);

// A module of another format where the show would open `song`, imported.
struct SongBeside {
    std::string module; // where the module is
    std::string name;   // the song's name in the show: the module's with .stm
    Bytes song;
};

// The module that the show would open as `song` from the folder it is written into,
// imported; none where that is no module of another format. A UsageError where the
// imported song would take the module's own name.
std::optional<SongBeside> module_beside(const std::string& output, const std::string& song,
                                        const Messages& say);

// Writes the imported song where the show opens it: a file of the same bytes stays,
// another is replaced only with `force`, and an input never.
void place_song(const std::string& output, const SongBeside& s,
                const std::vector<std::string>& inputs, bool force, const Messages& say);

} // namespace showtool
