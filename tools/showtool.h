// showtool: one command with subcommands. Each subcommand is a function over its
// arguments (without "showtool" and the subcommand's name) that returns the status:
// 0 done, 1 a file could not be read, made or written, 2 a command line it cannot take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "files.h"
#include "presentation/show.h"

namespace showtool {

using Args = std::vector<std::string>;

int run(const Args& args); // args[0] is the subcommand
void usage(std::FILE* to);

// "showtool SUBCOMMAND: message" on standard error; gives back the status.
int complain(const char* subcommand, const std::string& message, int status);

// Subcommands.
int compose_main(const Args& args); // compose.cpp: a song from a text source
int demo_main(const Args& args);    // demo.cpp: the default show's sources
int info_main(const Args& args);    // info.cpp: a song or a show
int pack_main(const Args& args);    // pack.cpp
int render_main(const Args& args);  // render.cpp
int unpack_main(const Args& args);  // unpack.cpp
int play_main(const Args& args);    // play.cpp, where built with the SDL host
int web_main(const Args& args);     // web.cpp: a web page that plays a show
int import_main(const Args& args);  // import/: a song from a tracker module, through libxmp

// info's two reports, over the file's bytes.
int info_song(const std::string& path, const Bytes& file, int pattern); // info_song.cpp
int info_show(const std::string& path, const Bytes& file);              // info_show.cpp
// A song as a compose source with its samples, into the folder `dir` (info_source.cpp).
int info_source(const std::string& path, const Bytes& song, const std::string& dir, bool force);

// A show's block as the show reads it, its text de-scrambled, and where the block
// begins; 0, or the status after a message that names the subcommand.
int read_show(const char* subcommand, const std::string& path, const Bytes& file,
              presentation::Show& show, uint32_t& block_start);
// info's line on a show's picture, the bytes from its start up to the trailer; any
// bytes at all give a line (info_show.cpp).
std::string describe_picture(std::span<const uint8_t> picture);
// The show's text as its codes.
Bytes show_text_codes(const presentation::Show& show);

} // namespace showtool
