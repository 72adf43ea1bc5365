// showtool info's reports: a song's fields, a show's block, and a song written back as
// a compose source.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/files.h"
#include "common/messages.h"

namespace showtool {

// Over the file's bytes, read already; the status, after a message where it failed.
// info_song.cpp: `path` is the file to walk for the length, `shown` its name in the report.
int info_song(const std::string& path, const std::string& shown, const Bytes& file, int pattern);
int info_show(const std::string& path, const Bytes& file); // info_show.cpp
// A song as a compose source with its samples, into the folder `dir` (info_source.cpp).
// A `dir` of "-" puts the source on standard output, for a song without samples.
int info_source(const std::string& path, const Bytes& song, const std::string& dir, bool force,
                const Messages& say);

// info's line on a show's picture, the bytes from its start up to the trailer; any
// bytes at all give a line (info_show.cpp).
std::string describe_picture(std::span<const uint8_t> picture);

} // namespace showtool
