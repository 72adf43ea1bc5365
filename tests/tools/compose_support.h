// Helpers of the compose and info --source tests: sources composed in memory, sound
// files from a table, the example of docs/compose.md, and songs played headless.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "compose/compose.h"
#include "engine/devices.h"
#include "host/headless.h"
#include "render/render.h"

namespace composetest {

using showtool::Bytes;

// Sound files by name; any other name cannot be read.
inline showtool::SoundReader sounds(std::map<std::string, showtool::SampleSound> files = {}) {
    return [files](const std::string& name) {
        const auto it = files.find(name);
        if (it == files.end()) throw std::runtime_error("cannot open '" + name + "'");
        return it->second;
    };
}

inline showtool::ComposedSong compose(const std::string& text,
                                      const showtool::SoundReader& read = sounds()) {
    return showtool::compose_song(text, "song.txt", read);
}

// The source between "<!-- example -->" and the end of the code block after it.
inline std::string docs_example() {
    std::ifstream in(std::string(MUSICSHOW_SOURCE_DIR) + "/docs/compose.md");
    const std::string doc(std::istreambuf_iterator<char>(in), {});
    const std::size_t mark = doc.find("<!-- example -->");
    const std::size_t open = doc.find("```text\n", mark);
    const std::size_t close = doc.find("\n```", open + 8);
    if (mark == std::string::npos || open == std::string::npos || close == std::string::npos)
        return {};
    return doc.substr(open + 8, close + 1 - (open + 8));
}

// The DSP bytes of `seconds` of a song's bytes, played from a file of its own.
inline std::vector<uint8_t> dsp_bytes(const Bytes& song, const std::string& path, double seconds) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
    const showtool::SoundTake take =
        showtool::render_song(path, engine::kOutputSoundBlaster, host::seconds(seconds), false);
    EXPECT_EQ(take.result, 0u) << path;
    return take.dsp_bytes;
}

} // namespace composetest
