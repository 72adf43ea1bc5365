// showtool: one command with subcommands. Each subcommand is a function over its
// arguments (without "showtool" and the subcommand's name) that returns the status:
// 0 done, 1 a file could not be read, made or written, 2 a command line it cannot take.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace showtool {

using Args = std::vector<std::string>;

int run(const Args& args); // args[0] is the subcommand
void usage(std::FILE* to);

// "showtool SUBCOMMAND: message" on standard error; gives back the status.
int complain(const char* subcommand, const std::string& message, int status);

// Subcommands, a folder each.
int compose_main(const Args& args); // compose/compose.cpp: a song from a text source
int demo_main(const Args& args);    // demo/demo.cpp: the default show's sources
int info_main(const Args& args);    // info/info.cpp: a song or a show
int pack_main(const Args& args);    // pack/pack.cpp
int render_main(const Args& args);  // render/render.cpp
int unpack_main(const Args& args);  // pack/unpack.cpp
int play_main(const Args& args);    // play/play.cpp, where built with the SDL host
int web_main(const Args& args);     // web/web.cpp: a web page that plays a show
int import_main(const Args& args);  // import/: a song from a tracker module, through libxmp

} // namespace showtool
