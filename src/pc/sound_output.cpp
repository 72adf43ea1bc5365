#include "pc/sound_output.h"

#include <algorithm>

#include "pc/pc.h"

namespace pc {

void sound_render(Pc&, int16_t* out, std::size_t frames) { std::fill(out, out + frames, 0); }

} // namespace pc
