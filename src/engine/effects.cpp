/*
 * Both effect hooks return at once, leaving engine and channel unchanged.
 */
#include "engine/effects.h"

namespace engine {

void row_effects(Engine&, ChannelState&) {}

void tick_effects(Engine&, ChannelState&) {}

} // namespace engine
