// showtool info --source: a song written back as a compose source and its sample files,
// into a folder, never over the song itself and over other files only when asked.
#include <cstdio>
#include <filesystem>

#include "common/files.h"
#include "common/folder_files.h"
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
        std::vector<FolderFile> files{
            {stem + ".txt", Bytes(printed.text.begin(), printed.text.end())}};
        for (PrintedSource::File& f : printed.files) files.push_back({f.name, std::move(f.bytes)});
        write_into_folder(dir, files, force, {path, [&](const std::string&) {
                                                  return "will not write over the song '" + path +
                                                         "': choose another folder with --out";
                                              }});
        std::printf("showtool info: wrote %s and %zu sound files in %s\n", files[0].name.c_str(),
                    files.size() - 1, dir.c_str());
        return 0;
    } catch (const std::runtime_error& e) {
        return complain("info", "'" + path + "': " + e.what(), 1);
    }
}

} // namespace showtool
