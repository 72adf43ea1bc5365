// showtool info for a song file: what its header, records, order list and patterns
// hold, which effects it uses, and how long it plays through its order list once.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/song_notation.h"
#include "common/song_walk.h"
#include "engine/engine.h"
#include "engine/loader.h"
#include "engine/song_file.h"
#include "engine/timing.h"
#include "info/info.h"
#include "pc/pc.h"
#include "showtool.h"

namespace showtool {

namespace {

using engine::PatternCell;

// Indexed by a cell's effect number, so 1 to 10 stand for the letters A to J: entry 4, volume
// slide, is D. The empty entries keep the table at 16 places; print_effects does not look them up.
constexpr const char* kEffectNames[16] = {"",
                                          "set speed",
                                          "position jump",
                                          "pattern break",
                                          "volume slide",
                                          "portamento down",
                                          "portamento up",
                                          "tone portamento",
                                          "vibrato",
                                          "tremor",
                                          "arpeggio",
                                          "",
                                          "",
                                          "",
                                          "",
                                          ""};

// Stops at a zero byte or after n bytes, so a field filled to its end needs no terminator. Bytes
// outside printable ASCII become '.', which keeps control characters out of the report.
std::string text_of(const uint8_t* bytes, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n && bytes[i] != 0; ++i)
        s += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '.';
    return s;
}

// Copies the cell out, so its place in the file needs no alignment. Nothing here checks the range:
// info_song must first have found the whole pattern in the file.
PatternCell cell_at(const Bytes& file, int pattern, int row, int channel) {
    PatternCell cell;
    std::memcpy(&cell,
                &file[engine::cell_offset(uint32_t(pattern), uint32_t(row), uint32_t(channel))],
                sizeof cell);
    return cell;
}

// The file must hold an area whole; says which one is short otherwise.
bool holds(const std::string& path, std::size_t size, std::size_t offset, std::size_t bytes,
           const std::string& area) {
    if (size >= offset + bytes) return true;
    // A file that ends before the area would make the subtraction wrap, so it counts as holding 0
    // bytes of it. An area of 128 bytes at offset 1000 in a file of 1050 is reported as 50 of 128.
    std::size_t have = size > offset ? size - offset : 0;
    std::fprintf(stderr,
                 "showtool info: '%s' is cut short in %s: it holds %zu of its %zu bytes "
                 "(file offset %zu, file length %zu); the player would not load it\n",
                 path.c_str(), area.c_str(), have, bytes, offset, size);
    return false;
}

// Reads fixed offsets without a check, so info_song calls it only after holds has passed the
// header.
void print_header(const Bytes& file) {
    using namespace engine;
    std::printf("title:     \"%s\"\n", text_of(&file[kTitleOffset], kTitleBytes).c_str());
    // Built with an explicit length, so zero bytes within the mark stay in the comparison; the
    // printed form goes through text_of instead.
    const std::string mark(reinterpret_cast<const char*>(&file[kTrackerMarkOffset]),
                           kTrackerMarkBytes);
    const bool scream = mark == "!Scream!";
    const unsigned type = file[kFileTypeOffset];
    std::printf("tracker:   \"%s\", type %u, version %u.%02u\n",
                text_of(&file[kTrackerMarkOffset], kTrackerMarkBytes).c_str(), type,
                unsigned(file[kVersionMajorOffset]), unsigned(file[kVersionMinorOffset]));
    // These are remarks, not refusals: the report goes on after each. The type is judged only
    // where the mark is there.
    if (!scream)
        std::printf("           no Scream Tracker mark: the player tests none and plays any file "
                    "long enough\n");
    else if (type == 1)
        std::printf("           type 1 is a song without samples, not a module of this layout: "
                    "the player takes it by its length alone\n");
    else if (type != kModuleFileType)
        std::printf("           type %u is not a module (2)\n", type);
    std::printf("tempo:     byte 0x%02X (not used: every song starts at 5 ticks a row)\n",
                unsigned(file[kInitialTempoOffset]));
}

// Prints one line for each record, with remarks behind it where the sample would not play as its
// fields say. base is the file offset where the stored patterns end; sample pointers are measured
// against it.
void print_samples(const Bytes& file, int patterns, uint32_t base) {
    uint32_t rest = file.size() > base ? uint32_t(file.size() - base) : 0;
    // One counter for each sample number from 0 to 31. Cells that name sample 0 land in cells[0],
    // which is not printed.
    std::array<unsigned, 32> cells{};
    for (int p = 0; p < patterns; ++p)
        for (int r = 0; r < engine::kRowsPerPattern; ++r)
            for (int c = 0; c < 4; ++c) ++cells[cell_at(file, p, r, c).sample()];
    std::printf(
        "samples:   (cells: how many cells of the stored patterns name it; length and loop\n"
        "           in bytes; volume 0 to 64; C2 rate in Hz)\n");
    std::printf("   # name          cells  length  loop         volume  C2 rate\n");
    for (uint32_t k = 0; k < engine::kSampleRecordCount; ++k) {
        engine::SampleRecord record;
        // Copied rather than cast, as in cell_at; the records were checked as one block by
        // info_song.
        std::memcpy(&record, &file[engine::kSampleRecordsOffset + k * engine::kSampleRecordBytes],
                    sizeof record);
        const std::string name =
            text_of(reinterpret_cast<const uint8_t*>(record.file_name), sizeof record.file_name);
        const uint16_t pointer = record.sample_pointer, length = record.length,
                       loop_start = record.loop_start, loop_end = record.loop_end,
                       rate = record.c2_rate;
        const unsigned volume = record.default_volume;
        // Samples are numbered from 1 in the cells but records from 0, hence k + 1 both for the
        // printed number and for the counter.
        std::printf("  %2d %-12s  %5u  ", k + 1, name.c_str(), cells[k + 1]);
        if (pointer == 0) {
            std::printf("no sample\n");
            continue;
        }
        // Trackers leave unused slots with length 0 and any pointer.
        if (length == 0 && (loop_end == 0 || loop_end == engine::kNoLoop) && cells[k + 1] == 0) {
            // Reached only if no cell names the slot. One that is named gets its full line even
            // with length 0, so that the use shows.
            std::printf("     0  empty slot\n");
            continue;
        }
        // Both ends are 16-bit, so the longest text is "65535-65535", 11 characters: it fits the
        // buffer and fills the column exactly.
        char loop[24];
        if (loop_end == engine::kNoLoop)
            std::snprintf(loop, sizeof loop, "none");
        else
            std::snprintf(loop, sizeof loop, "%u-%u", unsigned(loop_start), unsigned(loop_end));
        std::printf("%6u  %-11s      %2u  %5u%s", unsigned(length), loop, volume, unsigned(rate),
                    rate == 0 ? " (plays as 8888)" : "");
        // The pointer counts units of 16 bytes from the start of the file. Pointer 100 is byte
        // 1600, which with a base of 1552 is 48 bytes into the sample data. The sum is signed and
        // 64 bits wide because a pointer may lie before the base, and must then come out negative.
        int64_t offset = int64_t(pointer) * 16 - int64_t(base);
        // A looped sample is measured to its loop end, not its length. At offset 48 with a loop
        // end of 2000 and 1000 bytes of data left, the remark below says 1048 bytes past the end.
        uint32_t end = loop_end == engine::kNoLoop ? length : loop_end;
        if (offset < 0)
            std::printf("  [data before the sample base: plays as no sample]");
        else if (offset > int64_t(rest))
            std::printf("  [data past the end of the file: plays as no sample]");
        else if (offset + end > rest)
            std::printf("  [runs %lld bytes past the end of the file: plays up to the end]",
                        static_cast<long long>(offset + end - rest));
        // These two remarks do not depend on where the data lies, so either may follow one of
        // those above on the same line.
        if (volume > 64) std::printf("  [volume above 64 plays as 64]");
        if (loop_end != engine::kNoLoop && loop_start >= loop_end)
            std::printf("  [loop start not below its end]");
        std::printf("\n");
    }
}

void print_orders(const Bytes& file, int patterns) {
    const uint8_t* list = &file[engine::kOrderListOffset];
    // end stops on the first marker of either kind and so counts only the entries before it.
    // Without a marker it equals the list's size, and list[end] must then not be read, which is
    // why the size is tested first here and below.
    int end = 0;
    while (end < int(engine::kOrderListBytes) && list[end] != engine::kOrderEnd &&
           list[end] != engine::kOrderRestart)
        ++end;
    std::printf("orders:    %d entries", end);
    if (end < int(engine::kOrderListBytes))
        std::printf(", then %u (%s)", unsigned(list[end]),
                    list[end] == engine::kOrderEnd ? "end of the song" : "continue at entry 0");
    else
        std::printf(", no end marker");
    std::printf("\n          ");
    bool missing = false;
    for (int i = 0; i < end; ++i) {
        // Entries wrap at 64, and both numbers are printed where they differ: 70 shows as "70=6".
        // Whether the pattern is stored is judged after the wrap.
        int pattern = list[i] % 64;
        bool stored = pattern < patterns;
        missing |= !stored;
        // Sixteen entries to a line. Entry 0 is left out because the indent for the first line is
        // printed already.
        if (i % 16 == 0 && i) std::printf("\n          ");
        if (pattern == list[i])
            std::printf(" %2d%s", pattern, stored ? " " : "*");
        else
            std::printf(" %u=%d%s", unsigned(list[i]), pattern, stored ? " " : "*");
    }
    std::printf("\n");
    if (missing) std::printf("           * not stored in the file: plays as 64 empty rows\n");
}

// Counts each cell of the stored patterns once, whether or not the order list reaches its pattern.
// Cells with effect 0 are counted but not reported.
void print_effects(const Bytes& file, int patterns) {
    std::array<unsigned, 16> counts{};
    for (int p = 0; p < patterns; ++p)
        for (int r = 0; r < engine::kRowsPerPattern; ++r)
            for (int c = 0; c < 4; ++c) ++counts[cell_at(file, p, r, c).effect()];
    std::printf("effects:   cells in the stored patterns by command\n");
    bool any = false;
    for (int x = 1; x <= 10; ++x) {
        if (!counts[x]) continue;
        any = true;
        // The letter follows from the number: 1 is A, 4 is D, 10 is J.
        std::printf("           %c %-16s %6u\n", char('A' + x - 1), kEffectNames[x], counts[x]);
    }
    unsigned others = 0;
    for (int x = 11; x < 16; ++x) others += counts[x];
    if (others) std::printf("           effect numbers 11 to 15 (no command) %u\n", others);
    if (!any) std::printf("           none\n");
}

// Takes tenths of a second, 600 to the minute: 1234 gives 2 minutes, 123 % 60 = 3 seconds and 4
// tenths, "2:03.4". Minutes are not carried into hours, so an hour reads "60:00.0".
std::string minutes(uint64_t tenths) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                  static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

// One pass through the order list, as the sequencer runs it (song_walk.h): in the
// show, whose tick rate is fixed, and in a tracker at its default 125 BPM.
void print_length(const std::string& path) {
    // Opens the song by its path instead of using the bytes in memory, which is why info_song is
    // handed a path to walk besides the name to show.
    const SongLength length = song_length(path);
    if (length.result != engine::kLoadOk) {
        const char* why = length.result == engine::kLoadNoMemory    ? "not enough DOS memory"
                          : length.result == engine::kLoadShortRead ? "a short read"
                                                                    : "it cannot be opened";
        std::printf("length:    unknown: the player does not load it (result %u, %s)\n",
                    unsigned(length.result), why);
        // An unknown length does not fail the command: info_song goes on to the pattern asked for.
        return;
    }
    const uint64_t tenths = pc::tenths_of_seconds(ticks_to_clocks(length.ticks));
    // Multiplying by 10 first keeps the tenths, and adding half the divisor rounds to the nearest.
    // At 50 ticks a second, 1234 ticks give (12340 + 25) / 50 = 247, or 24.7 seconds.
    const uint64_t tracker =
        (length.ticks * 10 + kTrackerTicksPerSecond / 2) / kTrackerTicksPerSecond;
    std::printf("length:    %s in the show through the order list once (%llu ticks, %llu rows); "
                "then it %s\n",
                minutes(tenths).c_str(), static_cast<unsigned long long>(length.ticks),
                static_cast<unsigned long long>(length.rows), length.comes_back.c_str());
    // The factor is the length of one show tick in seconds times the tracker's ticks in a second,
    // so it is the same for every song.
    std::printf("           %s at a tracker's 125 BPM (xmp, openmpt123): the show's ticks are "
                "fixed, %.2f times as long\n",
                minutes(tracker).c_str(),
                double(kTrackerTicksPerSecond) * double(ticks_to_clocks(1)) / double(pc::kTimerHz));
}

// The pattern must be a stored one; cell_at would read outside the file otherwise. info_song tests
// that before it calls.
void print_pattern(const Bytes& file, int pattern) {
    std::printf("pattern %d (file offset %u):\n", pattern,
                unsigned(engine::cell_offset(uint32_t(pattern), 0, 0)));
    std::printf("row | channel 0      | channel 1      | channel 2      | channel 3\n");
    for (int r = 0; r < engine::kRowsPerPattern; ++r) {
        std::printf(" %02d", r);
        for (int c = 0; c < 4; ++c)
            std::printf(" | %s", cell_text(cell_at(file, pattern, r, c)).c_str());
        std::printf("\n");
    }
}

} // namespace

// Prints as it goes and checks each area with holds just before the first read from it, so a file
// cut short still shows what comes before the gap and then ends in status 1.
int info_song(const std::string& walked, const std::string& path, const Bytes& file, int pattern) {
    using namespace engine;
    std::printf("song:      %s (%zu bytes)\n", path.c_str(), file.size());
    if (!holds(path, file.size(), kHeaderOffset, kHeaderBytes, "the song header")) return 1;
    print_header(file);
    if (!holds(path, file.size(), kSampleRecordsOffset, kSampleRecordCount * kSampleRecordBytes,
               "the sample records"))
        return 1;
    if (!holds(path, file.size(), kOrderListOffset, kOrderListBytes, "the order list")) return 1;
    // The count is read as a signed byte: 200 becomes -56 and is refused, while the message prints
    // the byte as stored. That leaves at most 127 patterns.
    const int n = int8_t(file[kPatternCountOffset]);
    if (n < 0) {
        std::fprintf(stderr,
                     "showtool info: '%s' has the pattern count byte %u (128 to 255): the player "
                     "refuses it (no memory)\n",
                     path.c_str(), unsigned(file[kPatternCountOffset]));
        return 1;
    }
    // Checks the patterns one at a time, so that the message names the first one that is short.
    // sample_base(k), the end of k patterns, is also where pattern k starts. The functions called
    // below read cells without a check and rely on this loop.
    for (int k = 0; k < n; ++k)
        if (!holds(path, file.size(), sample_base(uint32_t(k)), kPatternBytes,
                   "pattern " + std::to_string(k) + " (of " + std::to_string(n) + " stored)"))
            return 1;
    const uint32_t base = sample_base(uint32_t(n));
    std::printf("patterns:  %d stored; sample data from offset %u, %zu bytes\n", n, unsigned(base),
                file.size() - base);
    print_samples(file, n, base);
    print_orders(file, n);
    print_effects(file, n);
    // Takes walked, not path, because the shown name need not be a file that can be opened.
    print_length(walked);
    if (pattern >= 0) {
        // Tested after the report is out, so asking for a missing pattern still prints everything
        // else before status 1. With 5 patterns stored, the message says "0 to 4".
        if (pattern >= n) {
            std::fprintf(stderr,
                         "showtool info: pattern %d is not stored (the song holds %s); an order "
                         "entry naming it plays 64 empty rows\n",
                         pattern, n ? ("0 to " + std::to_string(n - 1)).c_str() : "none");
            return 1;
        }
        print_pattern(file, pattern);
    }
    return 0;
}

} // namespace showtool
