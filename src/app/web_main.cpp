// The show program in a web page: the page's script (web/musicshow.js) puts the show
// and its song into the module's files and runs main with the show's path.
//
//   main [--speaker-filter off] SHOW        the show, as musicshow runs it
//   main [--speaker-filter off] --song NAME --seconds N [--output sb|speaker]
//                                           the song alone from time 0, as
//                                           'showtool render' plays it (for tests)
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "host/web_host.h"
#include "pc/pc.h"
#include "presentation/block_format.h"
#include "presentation/driver.h"

namespace {

EM_JS(void, page_ended, (int status), { Module.page.ended(status); });

void say(host::WebHost& host, const std::string& text) {
    host.error_write(text.data(), text.size());
}

int play_song(host::WebHost& host, pc::Pc& machine, const char* name, double seconds,
              uint8_t mode) {
    auto e = std::make_unique<engine::Engine>();
    host.start(machine);
    const uint16_t result = engine::player_start(*e, machine, mode, name);
    if (result != engine::kLoadOk) {
        say(host, std::string("musicshow: the song '") + name +
                      "' does not play: " + engine::player_failure_reason(*e, result) + "\n");
        return 1;
    }
    host.wait_until(machine, pc::clocks_from_seconds(seconds));
    engine::player_stop(*e, machine);
    return 0;
}

int play_show(host::WebHost& host, pc::Pc& machine, const char* path) {
    machine.set_arguments({path});
    auto show = std::make_unique<presentation::Show>();
    auto e = std::make_unique<engine::Engine>();
    host.start(machine);
    return pc::run_program([&] { return presentation::main(*show, *e, machine); });
}

} // namespace

// The song name that a show file holds, into out (size bytes with the terminator);
// its length, or -1 where the file holds no show.
extern "C" EMSCRIPTEN_KEEPALIVE int web_show_song_name(const char* path, char* out, int size) {
    using namespace presentation;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || size < 1) return -1;
    const auto length = int64_t(in.tellg());
    std::array<uint8_t, kTrailerBytes> trailer{};
    if (length < kTrailerBytes) return -1;
    in.seekg(length - kTrailerBytes);
    in.read(reinterpret_cast<char*>(trailer.data()), kTrailerBytes);
    const uint32_t start = trailer_value(trailer);
    if (int64_t(start) >= length - kTrailerBytes) return -1;
    auto byte_at = [&](int64_t at) {
        char c = 0;
        in.seekg(at);
        in.get(c);
        return uint8_t(c);
    };
    const auto text_length = uint16_t(byte_at(start) | byte_at(start + 1) << 8);
    const auto range_count = int8_t(byte_at(start + 2 + text_length));
    BlockLayout at = block_layout(text_length, range_count, 0, 0);
    const uint8_t font_kind = byte_at(start + at.font_kind);
    at = block_layout(text_length, range_count, font_kind, 0);
    const uint8_t name_length = byte_at(start + at.name_length);
    if (!in || text_length > kMaxTextLength || range_count > kMaxRanges ||
        name_length > kMaxNameLength || start + at.song_name + name_length > length)
        return -1;
    int n = 0;
    for (; n < name_length && n + 1 < size; ++n) out[n] = char(byte_at(start + at.song_name + n));
    out[n] = '\0';
    return in ? n : -1;
}

int main(int argc, char** argv) {
    auto host = std::make_unique<host::WebHost>();
    auto machine = std::make_unique<pc::Pc>(*host);
    int status = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--speaker-filter") == 0) {
        machine->set_speaker_filter(std::strcmp(argv[2], "off") != 0);
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    try {
        if (argc >= 5 && std::strcmp(argv[1], "--song") == 0 &&
            std::strcmp(argv[3], "--seconds") == 0) {
            const bool speaker = argc >= 7 && std::strcmp(argv[6], "speaker") == 0;
            status = play_song(*host, *machine, argv[2], std::atof(argv[4]),
                               speaker ? engine::kOutputSpeaker : engine::kOutputSoundBlaster);
        } else if (argc == 2) {
            status = play_show(*host, *machine, argv[1]);
        } else {
            say(*host, "musicshow: the page gave no show to play\n");
        }
    } catch (const std::exception& e) {
        say(*host, std::string("musicshow: ") + e.what() + "\n");
    }
    page_ended(status);
    return status;
}
