// showtool demo's parts: a starter kit (picture, song, scroller text, notes) that this
// code makes from nothing, so that a show runs on a machine without any files of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pack.h"

namespace showtool {

// File names in the kit.
inline constexpr const char* kDemoPicture = "picture.gif";
inline constexpr const char* kDemoSong = "demo.stm";
inline constexpr const char* kDemoText = "text.txt";
inline constexpr const char* kDemoReadme = "README.txt";

// The palette ranges that the picture paints for cycling: the floor's grid lines, the
// stars, and the built-in font's shading.
inline constexpr std::pair<int, int> kDemoRanges[] = {{109, 143}, {237, 255}, {212, 236}};

// A 320 x 200 GIF87a: a sunset over a grid floor, with the four level bars painted in.
Bytes demo_picture();

// A four-channel song of about a minute that loops through its order list.
Bytes demo_song();

// The scroller text: characters the built-in font shows, one line.
std::string demo_text();

// What the files are and the pack command that makes a show of them.
std::string demo_readme();

// "--cycle 109-143 --cycle ..." for the kit's ranges.
std::string demo_cycle_options();

} // namespace showtool
