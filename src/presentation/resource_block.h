// The resource block behind the program image, found through the 4-byte trailer at
// the end of the program's own file.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "presentation/show.h"

namespace presentation {

// The status with which the show ends when its own file cannot be opened, carries no
// show, or carries one that does not fit the variables.
constexpr int kNoShowStatus = 2;

// Reads the block of the file named by pc.arguments()[0] into the show's variables and
// draws its picture. Ends the program (text mode, a message on standard error,
// kNoShowStatus) where there is no block to read, or a field that the block does not
// hold or cannot fit the variables. What kept the picture from showing whole goes to
// show.picture_fault, for the driver to tell.
void read_resource_block(Show& show, pc::Pc& pc);

// Turns the stored text into plain character codes, in place.
void descramble_text(Show& show);

} // namespace presentation
