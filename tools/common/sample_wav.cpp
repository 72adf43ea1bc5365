/*
 * Turns sound files into signed 8-bit mono samples and back, through libsndfile's virtual I/O. In
 * both directions libsndfile works on a Memory, whose bytes and position the callbacks share:
 * decode_sound fills it with a copy of the file, encode_sound starts it empty and lets the writes
 * grow it.
 */
#include "common/sample_wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/sequencer.h"

namespace showtool {

namespace {

// libsndfile's view of a file held in memory.
struct Memory {
    Bytes bytes;
    sf_count_t at = 0;
};

sf_count_t memory_length(void* user) {
    return sf_count_t(static_cast<Memory*>(user)->bytes.size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? m->at
                            : whence == SEEK_END ? sf_count_t(m->bytes.size())
                                                 : 0;
    // A place before the start is refused and the position kept. One behind the end is allowed: a
    // read there gives 0 bytes, a write fills the gap with zeros.
    if (base + offset < 0) return -1;
    m->at = base + offset;
    return m->at;
}

sf_count_t memory_read(void* into, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t size = sf_count_t(m->bytes.size());
    // With 10 bytes and the position at 8, a request for 4 gives 2; at 12 the difference is -2,
    // which the clamp makes 0.
    const sf_count_t n = std::clamp<sf_count_t>(size - m->at, 0, count);
    if (n > 0) std::memcpy(into, m->bytes.data() + m->at, std::size_t(n));
    m->at += n;
    return n;
}

sf_count_t memory_write(const void* from, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (count <= 0) return 0;
    const auto end = std::size_t(m->at + count);
    // Grows but never shrinks, so that a header rewritten at the front after a seek leaves the
    // sound data behind it in place.
    if (end > m->bytes.size()) m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->at, from, std::size_t(count));
    m->at += count;
    return count;
}

sf_count_t memory_tell(void* user) {
    return static_cast<Memory*>(user)->at;
}

SF_VIRTUAL_IO memory_io() {
    return {memory_length, memory_seek, memory_read, memory_write, memory_tell};
}

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, Closer>;

// A piece of the sample region (raw data, a tail) may be as long as a song may be; a
// sample's own limit, 65,535 bytes, is compose's to check.
constexpr sf_count_t kLongest = sf_count_t(kMaxSongFileBytes);

} // namespace

SampleSound decode_sound(const Bytes& file, const std::string& name) {
    Memory memory{file};
    SF_VIRTUAL_IO io = memory_io();
    SF_INFO info{};
    // `memory` is declared before `f` and so outlives it; sf_close may still call the callbacks.
    SoundFile f(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!f) throw std::runtime_error("cannot read '" + name + "': " + sf_strerror(nullptr));
    // Checked before the frame count sizes the buffer below, so that a huge count ends in a
    // message and not in a huge allocation.
    if (info.frames > kLongest)
        throw std::runtime_error("'" + name + "' holds " + std::to_string(info.frames) +
                                 " frames, more than a song can hold (at most " +
                                 std::to_string(kLongest) + " bytes)");
    if (info.channels < 1 || info.samplerate < 1)
        throw std::runtime_error("'" + name + "' has no channels or no sample rate");
    std::vector<int> frames(std::size_t(info.frames) * std::size_t(info.channels));
    // Counts frames, not single levels: a stereo frame fills two ints of `frames`, side by side.
    const sf_count_t got = sf_readf_int(f.get(), frames.data(), info.frames);
    if (got != info.frames)
        throw std::runtime_error("cannot read '" + name + "': " + sf_strerror(f.get()));
    SampleSound sound;
    sound.rate = uint32_t(info.samplerate);
    sound.bytes.reserve(std::size_t(got));
    for (sf_count_t i = 0; i < got; ++i) {
        // The mean of the channels, each a 32-bit level, rounded to the nearest 8-bit
        // step: exact for 8-bit files, whose levels are whole steps of 2^24.
        int64_t sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[std::size_t(i) * std::size_t(info.channels) + std::size_t(c)];
        const int64_t mean = sum / info.channels;
        // Half a step (2^23) is added before the shift drops 24 bits. Two channels at 3 and 4
        // steps have a mean of 3.5, which becomes 4. A level of 127.5 steps or more would round to
        // 128, which int8_t cannot hold, hence the clamp.
        const int64_t step = (mean + (int64_t(1) << 23)) >> 24;
        sound.bytes.push_back(int8_t(std::clamp<int64_t>(step, -128, 127)));
    }
    return sound;
}

Bytes encode_sound(std::span<const int8_t> bytes, uint32_t rate) {
    Memory memory;
    SF_VIRTUAL_IO io = memory_io();
    SF_INFO info{};
    info.samplerate = int(rate == 0 ? engine::kZeroRate : rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    {
        // The braces close the file before memory.bytes is returned, because sf_close brings the
        // lengths in the WAV header up to date.
        SoundFile f(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
        if (!f) throw std::runtime_error(std::string("cannot make a WAV: ") + sf_strerror(nullptr));
        std::vector<int> levels(bytes.size());
        // Puts the byte in the top 8 bits of the int, where libsndfile expects full scale: -128
        // becomes -2^31, the lowest int. decode_sound's shift by 24 undoes this.
        for (std::size_t i = 0; i < bytes.size(); ++i) levels[i] = int(bytes[i]) * (1 << 24);
        if (sf_write_int(f.get(), levels.data(), sf_count_t(levels.size())) !=
            sf_count_t(levels.size()))
            throw std::runtime_error(std::string("cannot make a WAV: ") + sf_strerror(f.get()));
    }
    return memory.bytes;
}

SoundReader sound_reader_in(const std::string& folder) {
    // `folder` is captured by value, so the reader may outlive the caller's string. An absolute
    // `name` replaces the folder in the joined path.
    return [folder](const std::string& name) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        return decode_sound(read_file(path, kMaxSoundFileBytes, "sound file"), path);
    };
}

} // namespace showtool
