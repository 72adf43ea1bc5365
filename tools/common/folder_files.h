// Files written together into one folder, as demo, unpack and info --source write
// theirs: nothing is written where the folder is no folder, where one of them would go
// over the input, or, without `force`, where some of their names are taken already;
// then the folder is made where it is missing and the files are written, all of them
// whole or none: a failure (a full disk) leaves the folder as it was.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "common/files.h"

namespace showtool {

struct FolderFile {
    std::string name; // in the folder
    Bytes bytes;
    mode_t mode = 0666;
};

// The input that no file may be written over, and the words that refuse it, given
// the file's place in the folder.
struct FolderInput {
    std::string path; // empty: none
    std::function<std::string(const std::string& place)> refusal;
};

// A FileError says why nothing was written, or which file could not be.
void write_into_folder(const std::string& dir, const std::vector<FolderFile>& files, bool force,
                       const FolderInput& input = {});

} // namespace showtool
