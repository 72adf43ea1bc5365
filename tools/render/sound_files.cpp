/*
 * Streams a render's sound into up to three files, so that none of it has to be held until the
 * end. The constructor opens a stream for each name given and leaves room for the WAV headers,
 * take appends each batch, and finish fills in the headers and commits. A null stream marks a file
 * not asked for, and each step skips it. report reads the streams' sizes, so it belongs after
 * finish.
 */
#include "render/sound_files.h"

#include <cstdio>

#include "engine/timing.h"
#include "pc/sound_output.h"

namespace showtool {

namespace {

// Low byte first, as WAV wants it: 48000 in 4 bytes becomes 80 BB 00 00 in hex.
void put(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

std::unique_ptr<FileStream> start(const std::string& path, std::size_t header) {
    if (path.empty()) return nullptr;
    auto f = std::make_unique<FileStream>(path);
    f->write(Bytes(header, 0)); // the header once the sizes are known
    return f;
}

constexpr std::size_t kWavHeader = 44;

} // namespace

Bytes wav_header(uint32_t rate, uint16_t bits, uint32_t data_bytes) {
    Bytes h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The size counts what follows its own field: the 44-byte header less 8, plus the data. 100
    // bytes of data give 136.
    put(h, 36 + data_bytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(h, 16, 4);
    put(h, 1, 2); // PCM
    put(h, 1, 2); // mono
    put(h, rate, 4);
    // Bytes per second: 16-bit mono at 48000 Hz gives 96000.
    put(h, rate * (bits / 8), 4);
    put(h, bits / 8, 2);
    put(h, bits, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put(h, data_bytes, 4);
    return h;
}

SoundFiles::SoundFiles(const std::string& dsp, const std::string& counts, const std::string& wav)
    : dsp_(start(dsp, kWavHeader)), counts_(start(counts, 0)), wav_(start(wav, kWavHeader)),
      dsp_path_(dsp), counts_path_(counts), wav_path_(wav) {}

// The sink holds this object's address, so the object must stay where it is until finish removes
// the sink.
void SoundFiles::attach(host::HeadlessHost& host) {
    host.sound_sink = [this](const pc::SoundTap& tap, const std::vector<int16_t>& mix) {
        take(tap, mix);
    };
}

void SoundFiles::take(const pc::SoundTap& tap, const std::vector<int16_t>& mix) {
    // After a failed write the rest is dropped, so no file goes on past a gap.
    if (!failure_.empty()) return;
    try {
        if (dsp_) dsp_->write(tap.dsp_bytes);
        if (counts_) counts_->write(tap.speaker_counts);
        // 16-bit samples go out little-endian, as this machine holds them.
        if (wav_)
            wav_->write(
                {reinterpret_cast<const uint8_t*>(mix.data()), mix.size() * sizeof(int16_t)});
    } catch (const FileError& e) {
        failure_ = e.what();
    }
}

void SoundFiles::finish(host::HeadlessHost& host) {
    // The sink must still be installed here, or the last batch would not reach take. Only then is
    // it removed and the failure checked, which that batch may have set.
    host.hand_over_sound();
    host.sound_sink = nullptr;
    if (!failure_.empty()) throw FileError(failure_);
    if (dsp_)
        dsp_->write_at(
            0, wav_header(engine::kActualSampleRate, 8, uint32_t(dsp_->size() - kWavHeader)));
    if (wav_)
        wav_->write_at(0, wav_header(pc::kSoundFrameHz, 16, uint32_t(wav_->size() - kWavHeader)));
    // Commits begin only after both headers are written, so a failure there puts no file in place.
    for (FileStream* f : {dsp_.get(), counts_.get(), wav_.get()})
        if (f) f->commit();
}

void SoundFiles::report(const Messages& say) const {
    char what[96];
    if (dsp_) {
        std::snprintf(what, sizeof what, "the Sound Blaster's bytes, %llu at %u Hz",
                      static_cast<unsigned long long>(dsp_->size() - kWavHeader),
                      unsigned(engine::kActualSampleRate));
        say.wrote(dsp_path_, what);
    }
    if (counts_) {
        std::snprintf(what, sizeof what, "the speaker's counts, %llu bytes",
                      static_cast<unsigned long long>(counts_->size()));
        say.wrote(counts_path_, what);
    }
    if (wav_) {
        // Two bytes a sample: 960000 bytes of data at 48000 Hz are 10.0 s.
        const double seconds = double(wav_->size() - kWavHeader) / 2 / pc::kSoundFrameHz;
        std::snprintf(what, sizeof what, "16-bit WAV at %u Hz, %.1f s", unsigned(pc::kSoundFrameHz),
                      seconds);
        say.wrote(wav_path_, what);
    }
}

} // namespace showtool
