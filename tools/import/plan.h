// The plan of an imported song before its cells are written: which channels, which
// order entries (row ranges of the module's patterns, at most 64 rows each) and which
// of the module's samples become the show's 31.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "import/flow.h"
#include "import/import.h"
#include "import/samples.h"

namespace showtool::import {

// One order entry of the show: rows `from` to `to` of a module's pattern.
struct Entry {
    int pattern = 0, from = 0, to = 0;
    bool last = false; // the song's last entry, which jumps back
    bool operator<(const Entry& o) const {
        return std::tie(pattern, from, to, last) < std::tie(o.pattern, o.from, o.to, o.last);
    }
};

// A show sample: an instrument's sub-instrument as one record.
struct Record {
    int instrument = -1, sub = -1;
    SampleUse use;
    unsigned notes = 0;
    int default_volume = 64;
    ShowSample sample;
};

struct Plan {
    std::vector<int> channels;
    std::vector<Entry> entries;
    std::vector<int> entry_pattern; // the show's pattern of each entry
    int patterns = 0;
    int loop_to = 0; // the entry that the last one jumps back to
    // (instrument, sub) -> record number 1 to 31
    std::map<std::pair<int, int>, int> record_of;
    std::vector<Record> records; // record number - 1
};

// The instrument's sub-instrument for a key (0 to 119), -1 where it has none.
int sub_for_key(const Module& m, int instrument, int key);

std::vector<int> choose_channels(const Module& m, const Flow& flow, const ImportOptions& o,
                                 ImportReport& report);
void plan_entries(const Flow& flow, Plan& plan, ImportReport& report);
void plan_records(const Module& m, const ImportOptions& o, Plan& plan, ImportReport& report);

} // namespace showtool::import
