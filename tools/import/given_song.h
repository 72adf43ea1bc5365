// The song that pack or play is given may be a module of any format that libxmp reads:
// such a file is imported on the fly, with import's defaults. A song in the show's
// layout, and a file that libxmp takes for no module, is used as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/files.h"
#include "common/messages.h"

namespace showtool::import {

// Whether the bytes bear the marks of a file in the show's layout: the tracker mark, or
// the end-of-text byte behind the title and mark with the type of a song or a module
// after it. (An S3M has its end-of-text byte there too, with a type of its own.)
bool in_show_layout(std::span<const uint8_t> file);

// libxmp's name of the file's format, where the file is a module to import before it
// plays; empty for a file to use as it is.
std::string foreign_module(std::span<const uint8_t> file);

struct GivenSong {
    Bytes bytes;
    bool imported = false;
};

// The song that `file`, read from `name`, gives: the file itself, or the module
// imported, with what the import did said on standard error under "showtool
// SUBCOMMAND: NAME: " (its warnings always, the rest as `say` allows). A FileError
// ("cannot import 'NAME': " and libxmp's reason) where libxmp takes the file for a
// module that it cannot load.
GivenSong given_song(const Messages& say, const std::string& name, Bytes file);

// The name under which an imported song stands for its module's: the same with the
// extension .stm, in the same folder.
std::string imported_name(const std::string& name);

} // namespace showtool::import
