// The glyph strips and the wave scroller: the block's fields that they read, from the
// input, then the strips built and 300 scroller frames drawn into mode 13h.
//
// Input: font kind (1 byte; 1 takes a block font), scroll speed (2, signed), text
// colour (1), scroll row (2), text length (2, taken modulo 1025, as the reader holds it
// to 1024), the font's 2048 bytes where the kind is 1, then the text as stored
// (scrambled). Bytes the input lacks are 0, as a short read leaves them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "presentation/block_format.h"
#include "presentation/glyph_strips.h"
#include "presentation/scroller.h"
#include "presentation/show.h"

namespace {

constexpr int kFrames = 300;

struct Input {
    const uint8_t* data;
    std::size_t size, at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() {
        const uint8_t lo = u8();
        return uint16_t(lo | u8() << 8);
    }
    void bytes(uint8_t* to, std::size_t n) {
        const std::size_t k = at < size ? std::min(n, size - at) : 0;
        std::memcpy(to, data + at, k);
        at += k;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    presentation::Show show;
    show.font_kind = in.u8();
    show.scroll_speed = int16_t(in.u16());
    show.text_colour = in.u8();
    show.scroll_row = in.u16();
    show.text_length = uint16_t(in.u16() % (presentation::kMaxTextLength + 1));
    if (show.font_kind == presentation::kBlockFontKind)
        in.bytes(show.block_font.data(), show.block_font.size());
    in.bytes(show.scroll_text.data(), show.text_length);
    for (std::size_t i = 0; i < show.palette.size(); ++i) show.palette[i] = uint8_t(i & 63);

    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc machine{host};
    pc::run_program([&] {
        display::enter_graphics_mode(machine);
        presentation::build_glyph_strips(show, machine);
        for (int f = 0; f < kFrames; ++f) presentation::scroller_frame(show, machine);
        return 0;
    });
    return 0;
}
