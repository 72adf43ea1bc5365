#include "engine/loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

bool read_whole(pc::Pc& pc, int file, void* into, uint32_t bytes) {
    return pc.file_read(file, into, bytes) == int32_t(bytes);
}

uint16_t fail(pc::Pc& pc, int file, uint16_t result) {
    // The blocks already taken stay: DOS memory is never given back while the show runs.
    pc.file_close(file);
    return result;
}

// Relocates each record's paragraph number into the region. A pointer whose first byte
// lies outside the region names no sample there, and the record plays as having none.
void relocate_samples(Engine& e, uint32_t base) {
    for (std::size_t k = 0; k < e.samples.size(); ++k) {
        e.sample_start[k] = nullptr;
        e.sample_room[k] = 0;
        uint16_t p = e.samples[k].sample_pointer;
        if (p == 0) continue;
        int64_t offset = int64_t(p) * 16 - int64_t(base);
        if (offset < 0 || offset > int64_t(e.sample_region_size)) continue;
        e.sample_start[k] = e.sample_region + offset;
        e.sample_room[k] = uint16_t(std::min<int64_t>(e.sample_region_size - offset, 0xFFFF));
    }
}

} // namespace

uint16_t load_song(Engine& e, pc::Pc& pc, const char* name) {
    e.loaded = false;
    int file = pc.file_open(name);
    if (file < 0) return kLoadOpenFailed;

    if (!read_whole(pc, file, &e.header, sizeof e.header)) return fail(pc, file, kLoadShortRead);
    if (!read_whole(pc, file, e.samples.data(), sizeof(SampleRecord) * e.samples.size()))
        return fail(pc, file, kLoadShortRead);
    if (!read_whole(pc, file, &e.order_list, sizeof e.order_list))
        return fail(pc, file, kLoadShortRead);

    int8_t n = e.header.pattern_count();
    if (n < 0) return fail(pc, file, kLoadNoMemory);
    // A song without patterns asks for no block and reads none; its order entries then
    // all name patterns that are not there, which play as empty rows.
    e.pattern_block = nullptr;
    e.pattern_block_size = 0;
    if (n > 0) {
        e.pattern_block = pc.dos_allocate(uint32_t(n) * (kPatternBytes / 16));
        if (!e.pattern_block) return fail(pc, file, kLoadNoMemory);
        e.pattern_block_size = uint32_t(n) * kPatternBytes;
    }
    for (int k = 0; k < n; ++k)
        if (!read_whole(pc, file, e.pattern_block + uint32_t(k) * kPatternBytes, kPatternBytes))
            return fail(pc, file, kLoadShortRead);

    uint32_t base = sample_base(uint32_t(n));
    int64_t length = pc.file_seek(file, 0, SEEK_END);
    pc.file_seek(file, base, SEEK_SET);
    uint32_t rest = length > int64_t(base) ? uint32_t(length - base) : 0;

    uint32_t capacity = rest + kSampleTailBytes;
    uint8_t* region = pc.dos_allocate((capacity + 15) / 16);
    if (!region) return fail(pc, file, kLoadNoMemory);
    uint32_t filled = 0;
    while (filled < rest) {
        int32_t got = pc.file_read(file, region + filled, rest - filled);
        if (got <= 0) break;
        filled += uint32_t(got);
    }
    // Bytes that no read delivered and the tail behind the end are silence.
    std::memset(region + filled, 0, capacity - filled);
    e.sample_region = reinterpret_cast<int8_t*>(region);
    e.sample_region_size = rest;

    relocate_samples(e, base);
    pc.file_close(file);
    e.loaded = true;
    return kLoadOk;
}

} // namespace engine
