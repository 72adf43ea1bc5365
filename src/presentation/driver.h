#pragma once

#include "engine/engine.h"
#include "pc/pc.h"
#include "presentation/show.h"

namespace presentation {

constexpr const char* kBannerAndMenu = "Music player (V1.03) by Velkor\n\n"
                                       " 1 - Sound Blaster\n"
                                       " 2 - Tweter/beeper/Pc Speaker\n"
                                       " 3 - No sound(slow AT,less than 20mhz)\n";

// The program's entry: the whole presentation as one sequence, with the engine that
// plays its song. The argument vector is the machine's (pc.arguments()). Returns the
// exit status of a normal end.
int main(Show& show, engine::Engine& engine, pc::Pc& pc);

// One pass of the presentation loop: every cycling range rotated in block order, the
// level bars from the engine's counters, and a scroller frame when there is a text.
void presentation_pass(Show& show, const engine::Engine& engine, pc::Pc& pc);

} // namespace presentation
