// pack as a command: any bytes as one of its inputs (the first byte picks the picture,
// the text file, the font or the song to carry; the others are good files), a show
// written and read back by info and the show's own reader. Where pack uses the
// picture as it is, the show's decoder must draw it as giflib reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/picture_drawn.h"
#include "common/show_file.h"
#include "demo/demo.h"
#include "fuzz_support.h"
#include "showtool.h"

namespace {

// The good inputs, written once.
struct Inputs {
    std::string player = fuzz::scratch_path("player");
    std::string picture = fuzz::scratch_path("picture.gif");
    std::string song = fuzz::scratch_path("song.stm");
    Inputs() {
        const showtool::Bytes program(4096, 0x90);
        fuzz::write_scratch("player", program.data(), program.size());
        const showtool::Bytes gif = showtool::demo_picture();
        fuzz::write_scratch("picture.gif", gif.data(), gif.size());
        const showtool::Bytes stm = showtool::demo_song();
        fuzz::write_scratch("song.stm", stm.data(), stm.size());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const Inputs inputs;
    if (size < 1) return 0;
    const std::string& given = fuzz::write_scratch("given", data + 1, size - 1);
    const std::string& show = fuzz::scratch_path("packed");
    showtool::Args args = {"pack",     "--player", inputs.player, "--song",
                           "song.stm", "-o",       show,          "--force"};
    switch (data[0] % 4) {
    case 0:
        args.insert(args.end(), {"--picture", given, "--fit", data[0] & 4 ? "crop" : "letterbox"});
        break;
    case 1:
        args.insert(args.end(), {"--picture", inputs.picture, "--text-file", given});
        break;
    case 2:
        args.insert(args.end(), {"--picture", inputs.picture, "--font", given, "--text",
                                 "A TEXT FOR THE FONT THAT IS LONG ENOUGH"});
        break;
    default:
        args.insert(args.end(), {"--picture", inputs.picture, "--embed-song", given});
        break;
    }
    if (showtool::run(args) != 0) return 0;
    showtool::run({"info", show});
    const showtool::ShowFile read = showtool::read_show(show);
    if (data[0] % 4 == 0 && !showtool::drawn_otherwise(showtool::show_picture(read)).empty())
        __builtin_trap(); // a picture packed that the show draws otherwise than giflib
    return 0;
}
