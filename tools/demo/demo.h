// showtool demo's parts: the sources of the default show (picture, song source, scroller
// text, notes). The picture is drawn by this code; the song source and the text are the
// files of the project's demo/ folder, built in, which the build makes the default show
// from too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/pack.h"

namespace showtool {

// File names in the kit.
inline constexpr const char* kDemoPicture = "picture.gif";
inline constexpr const char* kDemoSongSource = "song.txt";
inline constexpr const char* kDemoText = "text.txt";
// The song that `showtool compose song.txt` makes, by the name the show plays.
inline constexpr const char* kDemoSong = "demo.stm";
inline constexpr const char* kDemoReadme = "README.txt";

// The palette ranges that the picture paints for cycling: the floor's grid lines, the
// stars, and the built-in font's shading.
inline constexpr std::pair<int, int> kDemoRanges[] = {{109, 143}, {237, 255}, {212, 236}};

// A 320 x 200 GIF87a: a sunset over a grid floor, with the four level bars painted in.
Bytes demo_picture();

// The song's compose source (demo/song.txt), and the song it composes to: a tune of
// two minutes and more that jumps back to its verse at its end.
std::string_view demo_song_source();
Bytes demo_song();

// The scroller text (demo/text.txt, without its last line break): characters the
// built-in font shows, one line.
std::string demo_text();

// What the files are and the pack command that makes a show of them.
std::string demo_readme();

// "--cycle 109-143 --cycle ..." for the kit's ranges.
std::string demo_cycle_options();

} // namespace showtool
