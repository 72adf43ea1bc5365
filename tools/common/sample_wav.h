// Sound files for samples, through libsndfile: any file it reads (WAV above all) turned
// into signed 8-bit bytes, and 8-bit WAV files made from sample bytes. Both work on
// bytes in memory, so that files.h does the reading and writing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/files.h"

namespace showtool {

// A sound read from a file: signed 8-bit bytes and the file's sample rate.
struct SampleSound {
    std::vector<int8_t> bytes;
    uint32_t rate = 0;
};

// Reads a sound file named in a compose source (`file`, `tail file`, `data file`); throws a
// std::runtime_error whose what() says why it cannot.
using SoundReader = std::function<SampleSound(const std::string& name)>;

// The sound in a file's bytes, its channels mixed into one, each frame rounded to 8
// bits. 8-bit files come through unchanged. Throws a std::runtime_error that says why
// libsndfile cannot read it. `name` is for messages.
SampleSound decode_sound(const Bytes& file, const std::string& name);

// A mono 8-bit PCM WAV file of the bytes at the rate (which 0 leaves at 8888).
Bytes encode_sound(std::span<const int8_t> bytes, uint32_t rate);

// Reads sound files named in a source from `folder`, through files.h.
SoundReader sound_reader_in(const std::string& folder);

} // namespace showtool
