// showtool import: a tracker module (any format that libxmp reads) as a song in the
// show's layout. docs/import.md says what is kept, what is mapped to what and what is
// dropped; everything that is not carried over as it was is tallied in the report.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/files.h"
#include "import/effects.h"
#include "import/module_model.h"

namespace showtool::import {

struct ImportOptions {
    std::vector<int> channels; // 0-based; empty: the four that carry the most notes
    bool keep_speed = false;   // the tracker's ticks a row, not its rows a second
    bool correct_pitch = true; // C2 rates that take back the engine's sharpness
};

struct ImportReport {
    std::string type; // libxmp's name of the format
    int module_channels = 0;
    std::vector<unsigned> channel_notes; // notes played, by the module's channel
    std::vector<int> channels;           // those kept, 0-based, in order
    Tally tally;
    std::vector<std::string> warnings; // what was cut to fit the layout
    unsigned patterns = 0, entries = 0, samples = 0, resampled = 0;
    double show_seconds = 0, module_seconds = 0;
    double mean_cents = 0; // the notes' pitch on the show against the module's
    bool loops = false;    // whether the show comes round as the module does
};

struct ImportedSong {
    Bytes song;
    ImportReport report;
};

// A UsageError for a channel that the module does not have.
ImportedSong import_song(const Module& m, const ImportOptions& options);

// Both steps, from the module file's bytes; a ModuleError where libxmp refuses it.
ImportedSong import_module(std::span<const uint8_t> file, const ImportOptions& options);

} // namespace showtool::import
