// A show file as the show program reads it, for every subcommand that reads one: its
// block read by the show's own reader (presentation/resource_block.h) on a machine of
// its own, so that each of them sees what the show sees.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/files.h"
#include "presentation/show.h"

namespace showtool {

struct ShowFile {
    std::string path;
    Bytes bytes;             // the whole file
    presentation::Show show; // the block's variables, the text de-scrambled
    uint32_t block_start = 0;
};

// The block of the show at `path` as the show reads it, the text de-scrambled; a
// FileError where the show's reader refuses it, in the reader's words. Reads the block
// alone, not the whole file.
presentation::Show read_show_block(const std::string& path);

// Reads the show at `path`, whose bytes `file` holds already (read_file). A FileError
// where the show's reader refuses it, in the reader's words, or where the file changed
// between the two readings.
ShowFile read_show(const std::string& path, Bytes file);
// The same, reading the file first.
ShowFile read_show(const std::string& path);

// The picture's bytes: from where the block puts it up to the trailer; empty where the
// block ends before it.
std::span<const uint8_t> show_picture(const ShowFile& show);

} // namespace showtool
