// showtool info --source: a song written back as a compose source and its sample files,
// into a folder, never over the song itself and over other files only when asked.
#include <cstdio>
#include <filesystem>

#include "common/files.h"
#include "info/info.h"
#include "info/song_print.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

// The song's name without its extension, in characters that every file system takes.
std::string stem_of(const std::string& path) {
    std::string stem = fs::path(path).stem().string();
    for (char& c : stem)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            c = '_';
    return stem.empty() || stem[0] == '.' ? "song" + stem : stem;
}

} // namespace

int info_source(const std::string& path, const Bytes& song, const std::string& dir, bool force) {
    try {
        const std::string stem = stem_of(path);
        PrintedSource printed = print_song_source(song, stem, fs::path(path).filename().string());
        printed.files.insert(printed.files.begin(),
                             {stem + ".txt", Bytes(printed.text.begin(), printed.text.end())});
        std::error_code ec;
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
            throw FileError("'" + dir + "' is not a folder");
        std::string present;
        for (const auto& f : printed.files) {
            const std::string name = (fs::path(dir) / f.name).string();
            if (same_file(name, path))
                throw FileError("will not write over the song '" + path +
                                "': choose another folder with --out");
            if (fs::symlink_status(name, ec).type() != fs::file_type::not_found)
                present += (present.empty() ? "" : ", ") + f.name;
        }
        if (!present.empty() && !force)
            throw FileError("'" + dir + "' already holds " + present +
                            "; give --force to write over them");
        fs::create_directories(dir, ec);
        if (ec) throw FileError("cannot make the folder '" + dir + "': " + ec.message());
        for (const auto& f : printed.files)
            write_file((fs::path(dir) / f.name).string(), {f.bytes});
        std::printf("showtool info: wrote %s and %zu sound files in %s\n",
                    printed.files[0].name.c_str(), printed.files.size() - 1, dir.c_str());
        return 0;
    } catch (const std::runtime_error& e) {
        return complain("info", "'" + path + "': " + e.what(), 1);
    }
}

} // namespace showtool
