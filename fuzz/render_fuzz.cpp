// render: the whole show run headless from its menu, any bytes as a show file (a
// program, embedded files, the block, its picture, the trailer), the song it names
// looked up beside it or carried in it. The first byte picks the menu's key and what
// is written: the sound files through both outputs, a frame, and with choice 3 no
// sound at all; with its top bit, a song alone ('render --song') of the rest.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "showtool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string& path = fuzz::write_scratch("show", data + 1, size - 1);
    if (pick & 0x80) {
        const char* output = pick & 1 ? "both" : pick & 2 ? "speaker" : "sb";
        showtool::Args args = {"render",   "--song", path,    "--seconds", "0.5",
                               "--output", output,   "--wav", "/dev/null"};
        if (pick & 1) args.insert(args.end(), {"--dsp", "/dev/null"});
        showtool::run(args);
        return 0;
    }
    const char choice = char('1' + pick % 3);
    showtool::Args args = {"render", path,       "--seconds",
                           "0.5",    "--choice", std::string(1, choice),
                           "--wav",  "/dev/null"};
    if (choice == '1') args.insert(args.end(), {"--dsp", "/dev/null"});
    if (choice == '2') args.insert(args.end(), {"--speaker-counts", "/dev/null"});
    if (pick & 8) args.insert(args.end(), {"--key-at", "0.2"});
    const std::string* frames = nullptr;
    if (pick & 4) {
        frames = &fuzz::scratch_folder("frames");
        args.insert(args.end(), {"--frames", *frames, "--frame-at", "0.4"});
    }
    showtool::run(args);
    if (frames) {
        std::error_code ignored;
        std::filesystem::remove_all(*frames, ignored);
    }
    return 0;
}
