/*
 * Decides whether a given song is used as it is or imported first. given_song asks foreign_module
 * for a format name; an empty one hands the bytes back untouched, any other sends them through
 * import_module with default options.
 */
#include "import/given_song.h"

#include <cstring>

#include "engine/song_file.h"
#include "import/import.h"
#include "import/import_report.h"
#include "import/xmp_read.h"

namespace showtool::import {

bool in_show_layout(std::span<const uint8_t> file) {
    // One size check serves all three reads, as the mark and the end-of-text byte lie ahead of the
    // type.
    if (file.size() <= engine::kFileTypeOffset) return false;
    if (std::memcmp(&file[engine::kTrackerMarkOffset], "!Scream!", engine::kTrackerMarkBytes) == 0)
        return true;
    // Files of this layout with another tracker's mark are songs (1) or modules (2).
    const uint8_t type = file[engine::kFileTypeOffset];
    return file[engine::kEndOfTextOffset] == engine::kEndOfText &&
           (type == 1 || type == engine::kModuleFileType);
}

std::string foreign_module(std::span<const uint8_t> file) {
    // This test must come first: libxmp reads STM too, and would have a song in the show's layout
    // imported again.
    if (in_show_layout(file)) return {};
    return module_type(file);
}

GivenSong given_song(const Messages& say, const std::string& name, Bytes file) {
    const std::string type = foreign_module(file);
    if (type.empty()) return {std::move(file), false};
    try {
        ImportedSong song = import_module(file, {});
        if (!say.quiet())
            import::say(say.subcommand, name, "imported as a song in the show's layout");
        say_report(say.subcommand, name, song.report, say.quiet(), say.verbose());
        return {std::move(song.song), true};
    } catch (const ModuleError& e) {
        throw FileError("cannot import '" + name + "': " + e.what());
    }
}

// "songs/tune.xm" gives "songs/tune.stm". In "a.b/tune" the dot belongs to the folder, and in
// ".mod" it starts the name, so both keep their whole name and gain ".stm".
std::string imported_name(const std::string& name) {
    // The extension of the last part only; a DOS name may also part its folders with `\`.
    const std::size_t part = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const std::size_t stem_end =
        dot != std::string::npos && dot > 0 && (part == std::string::npos || dot > part + 1)
            ? dot
            : name.size();
    return name.substr(0, stem_end) + ".stm";
}

} // namespace showtool::import
