// A gzipped tar archive of a show (and the song beside it), for the page's download: an
// archive keeps the show's run bit, which a downloaded file loses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"

namespace showtool {

struct ArchivedFile {
    std::string name; // its path in the archive, '/' between folders
    Bytes bytes;
    bool runnable = false; // mode 0755, else 0644
};

// The files as a ustar archive, gzipped; every entry dated `mtime` (seconds since
// 1970), so that the same files give the same bytes. A FileError where a name does not
// fit a ustar header (100 bytes, or a folder part of up to 155 and a name of up to 100).
Bytes tar_gz(const std::vector<ArchivedFile>& files, int64_t mtime);

} // namespace showtool
