/*
 * Turns the machine's clock into a count of finished frames and renders up to that many.
 */
#include "host/complete_sound.h"

#include <algorithm>

#include "pc/pc.h"

namespace host {

uint64_t complete_sound_frames(const pc::Pc& pc) {
    const uint64_t complete = pc::sound_frames_before(pc.clock());
    const uint64_t next = pc.sound_next_frame();
    // Rendering may already be ahead of the clock; the unsigned subtraction would then wrap.
    return complete > next ? complete - next : 0;
}

std::size_t render_complete_sound(pc::Pc& pc, int16_t* out, std::size_t room) {
    const auto n = std::size_t(std::min<uint64_t>(complete_sound_frames(pc), room));
    if (n > 0) pc.sound_render(out, n);
    return n;
}

} // namespace host
