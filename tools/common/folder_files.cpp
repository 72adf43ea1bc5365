#include "common/folder_files.h"

#include <filesystem>

namespace showtool {

namespace fs = std::filesystem;

void write_into_folder(const std::string& dir, const std::vector<FolderFile>& files, bool force,
                       const FolderInput& input) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        throw FileError("'" + dir + "' is not a folder");
    std::string present;
    for (const FolderFile& f : files) {
        const std::string place = (fs::path(dir) / f.name).string();
        if (!input.path.empty() && same_file(place, input.path))
            throw FileError(input.refusal(place));
        if (fs::symlink_status(place, ec).type() != fs::file_type::not_found)
            present += (present.empty() ? "" : ", ") + f.name;
    }
    if (!present.empty() && !force)
        throw FileError("'" + dir + "' already holds " + present +
                        "; give --force to write over them");
    fs::create_directories(dir, ec);
    if (ec) throw FileError("cannot make the folder '" + dir + "': " + ec.message());
    for (const FolderFile& f : files)
        write_file((fs::path(dir) / f.name).string(), {f.bytes}, f.mode);
}

} // namespace showtool
