/*
 * Works out which file the show will open as its song, and gets an imported module there, either
 * carried inside the show or written beside it. The paths all come from one rule, song_beside, so
 * the checks and the writing agree on the place. module_beside only reads and imports, and
 * place_song does the writing with what it returned, so a refusal can come before anything is on
 * disk.
 */
#include "pack/pack_song.h"

#include <strings.h>

#include "common/options.h"
#include "common/show_song.h"
#include "import/given_song.h"
#include "pack/pack.h"

namespace showtool {

namespace fs = std::filesystem;

std::string folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

fs::path song_beside(const std::string& output, const std::string& song) {
    return song_place(folder_of(output), song);
}

bool folder_holds(const std::string& output, const std::string& song) {
    std::error_code ec;
    // With the error code, a file that is missing or cannot be examined counts as not held instead
    // of throwing.
    return fs::is_regular_file(song_beside(output, song), ec);
}

bool is_own_song(const std::string& output, const std::string& song) {
    const fs::path found = song_beside(output, song);
    if (same_file(found.string(), output)) return true;
    // Compares the names as text, ignoring case, so that it also holds for a show not written yet:
    // "SHOW.EXE" and "show.exe" in one folder are taken as one.
    return same_file(folder_of(found), folder_of(output)) &&
           strcasecmp(found.filename().c_str(), fs::path(output).filename().c_str()) == 0;
}

Bytes carried_song(const std::string& path, std::string& name, bool name_given,
                   const Messages& say) {
    import::GivenSong given =
        import::given_song(say, shown_name(path, true), read_file(path, kMaxModuleBytes, "song"));
    if (given.bytes.empty()) throw PackError("song '" + path + "' is empty");
    // A name that the user gave stays, even for an imported module.
    if (given.imported && !name_given) name = import::imported_name(name);
    return std::move(given.bytes);
}

std::optional<SongBeside> module_beside(const std::string& output, const std::string& song,
                                        const Messages& say) {
    const fs::path place = song_beside(output, song);
    std::error_code ec;
    if (!fs::is_regular_file(place, ec)) return std::nullopt;
    const Bytes file = read_file(place.string(), kMaxModuleBytes, "song");
    if (import::foreign_module(file).empty()) return std::nullopt;
    SongBeside s{place.string(), import::imported_name(song), {}};
    // Tested before the import, ignoring case: a foreign module itself called tune.stm would be
    // overwritten by its own import.
    if (strcasecmp(fs::path(s.name).filename().c_str(), place.filename().c_str()) == 0)
        throw UsageError("--song: '" + s.module +
                         "' is a module that the show cannot play as it is, and its "
                         "imported song would take its name; rename it, or carry it "
                         "imported with --embed-song");
    s.song = import::given_song(say, s.module, file).bytes;
    return s;
}

void place_song(const std::string& output, const SongBeside& s,
                const std::vector<std::string>& inputs, bool force, const Messages& say) {
    const std::string place = song_beside(output, s.name).string();
    const std::string refusal =
        "will not write the song imported from '" + s.module + "' over '" + place + "'";
    // Comes before `force` is looked at, so not even that replaces an input. Empty names and "-"
    // stand for no file to compare.
    for (const std::string& input : inputs)
        if (!input.empty() && input != "-" && same_file(input, place))
            throw UsageError(refusal + ", one of the inputs; name the song with --song");
    std::error_code ec;
    // symlink_status looks at the link itself, so a link that leads nowhere still counts as
    // something in the way.
    if (fs::exists(fs::symlink_status(place, ec))) {
        // The same bytes are already there, so nothing is written or reported, and `force` is not
        // needed.
        if (fs::is_regular_file(place, ec) && read_file(place, kMaxModuleBytes, "song") == s.song)
            return;
        if (!force)
            throw UsageError(refusal +
                             "; remove it, name the song with --song, or replace it with --force");
    }
    write_file(place, {s.song});
    say.wrote(place, "the song imported from " + s.module);
}

} // namespace showtool
