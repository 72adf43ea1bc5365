#include "presentation/driver.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/display.h"
#include "engine/player.h"
#include "presentation/glyph_strips.h"
#include "presentation/palette_effects.h"
#include "presentation/picture.h"
#include "presentation/resource_block.h"
#include "presentation/scroller.h"

namespace presentation {

namespace {

// The show goes on without its song, but the user learns why: one line on standard
// error, beside the console and the screen. The name comes from the show's file, so
// bytes that a terminal would act on are written as \xNN.
void report_failed_start(const engine::Engine& engine, pc::Pc& pc, const Show& show,
                         uint16_t result) {
    const char* reason = engine::player_failure_reason(engine, result);
    if (!reason) return;
    if (show.song_name[0] == '\0') {
        pc.error_write("musicshow: the show names no song; it goes on without music\n");
        return;
    }
    char name[4 * sizeof show.song_name + 1] = {};
    std::size_t at = 0;
    for (char c : show.song_name) {
        auto b = uint8_t(c);
        if (b == 0) break;
        if (b >= 0x20 && b < 0x7F)
            name[at++] = c;
        else
            at += std::size_t(std::snprintf(name + at, sizeof name - at, "\\x%02X", b));
    }
    char line[sizeof name + 64];
    std::snprintf(line, sizeof line, "musicshow: the song '%s' does not play: %s\n", name, reason);
    pc.error_write(line);
}

// A picture that does not show whole leaves the show going, and the screen black in
// part or whole; one line says why, so that whoever made the show can mend it.
void report_picture_fault(pc::Pc& pc, const Show& show) {
    const char* reason = picture_fault_reason(show.picture_fault);
    if (!reason) return;
    std::string line = std::string("musicshow: ") + reason + "\n";
    pc.error_write(line.c_str());
}

} // namespace

void presentation_pass(Show& show, const engine::Engine& engine, pc::Pc& pc) {
    const int8_t ranges = std::min<int8_t>(show.cycle_count, int8_t(show.cycle_first.size()));
    for (int8_t i = 0; i < ranges; ++i)
        rotate_palette_range(show, show.cycle_first[std::size_t(i)],
                             show.cycle_last[std::size_t(i)]);
    update_level_bars(show, engine);
    if (show.text_length != 0) scroller_frame(show, pc);
}

int main(Show& show, engine::Engine& engine, pc::Pc& pc) {
    show.output_choice = 0;
    pc.console_write(kBannerAndMenu);
    while (show.output_choice != '1' && show.output_choice != '2' && show.output_choice != '3')
        show.output_choice = pc.read_key();

    display::enter_graphics_mode(pc);
    read_resource_block(show, pc);
    report_picture_fault(pc, show);
    display::screen_on(pc);
    if (show.text_length != 0) build_glyph_strips(show, pc);

    if (show.output_choice != '3') {
        uint16_t result = engine::player_start(engine, pc, uint8_t(show.output_choice - '0'),
                                               show.song_name.data());
        report_failed_start(engine, pc, show, result);
    }
    save_level_bar_colours(show);
    while (!display::key_waiting(pc)) presentation_pass(show, engine, pc);
    if (pc.read_key() == 0) pc.read_key();

    if (show.output_choice != '3') engine::player_stop(engine, pc);
    display::enter_text_mode(pc);
    return 0;
}

} // namespace presentation
