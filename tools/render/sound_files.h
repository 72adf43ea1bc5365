// A render's sound files, written as the render goes: the Sound Blaster's bytes and the
// 48 kHz sound as WAV files whose sizes are put in their headers at the end, the
// speaker's counts raw. Each is whole or not at all (files.h's FileStream).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/messages.h"
#include "host/headless.h"

namespace showtool {

// The 44-byte header of a mono PCM WAV file of `data_bytes` bytes of 8-bit unsigned or
// 16-bit signed samples.
Bytes wav_header(uint32_t rate, uint16_t bits, uint32_t data_bytes);

struct SoundFiles {
    // Starts the files whose names are not empty; a FileError where one cannot be made.
    SoundFiles(const std::string& dsp, const std::string& counts, const std::string& wav);
    // Hands the host's sound to the files as it is captured (attach installs take as
    // the host's sound sink). A failure to write is kept for finish, and the files get
    // nothing more.
    void attach(host::HeadlessHost& host);
    void take(const pc::SoundTap& tap, const std::vector<int16_t>& mix);
    // Writes what the host still holds and the headers' sizes, and puts the files in
    // place; a FileError for the first failure (after one while writing, none is).
    void finish(host::HeadlessHost& host);
    // The line "wrote FILE (...)" for each file put in place.
    void report(const Messages& say) const;
    // Whether a write has failed, so that a render can stop short of its end.
    bool failed() const { return !failure_.empty(); }

  private:
    std::unique_ptr<FileStream> dsp_, counts_, wav_;
    std::string dsp_path_, counts_path_, wav_path_;
    std::string failure_;
};

} // namespace showtool
