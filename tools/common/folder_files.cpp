#include "common/folder_files.h"

#include <filesystem>
#include <memory>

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
    // The folders made here, deepest first, to take away again where the files fail.
    std::vector<fs::path> made;
    for (fs::path p = fs::absolute(dir, ec).lexically_normal(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
        made.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(dir, ec);
    if (ec) throw FileError("cannot make the folder '" + dir + "': " + ec.message());
    try {
        // Every file whole in a temporary beside its place before any is put there, so
        // that a failure (a full disk) leaves the folder as it was.
        std::vector<std::unique_ptr<FileStream>> streams;
        for (const FolderFile& f : files) {
            streams.push_back(
                std::make_unique<FileStream>((fs::path(dir) / f.name).string(), f.mode));
            streams.back()->write(f.bytes);
            streams.back()->ready();
        }
        for (auto& s : streams) s->commit();
    } catch (...) {
        for (const fs::path& p : made) fs::remove(p, ec); // only while empty
        throw;
    }
}

} // namespace showtool
