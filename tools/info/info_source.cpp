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
    // Only the last extension goes, so "a.b.stm" gives "a.b".
    std::string stem = fs::path(path).stem().string();
    for (char& c : stem)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            c = '_';
    // A leading dot would make the written files hidden and an empty stem would leave them
    // nameless, so both get "song" in front: ".stm" has the stem ".stm" and becomes "song.stm".
    return stem.empty() || stem[0] == '.' ? "song" + stem : stem;
}

} // namespace

int info_source(const std::string& path, const Bytes& song, const std::string& dir, bool force,
                const Messages& say) {
    try {
        const std::string stem = path == "-" ? "song" : stem_of(path);
        PrintedSource printed = print_song_source(
            song, stem, path == "-" ? "standard input" : fs::path(path).filename().string());
        // Standard output is a single stream and can carry the text alone, so a song that yields
        // even one sound file is refused before anything is written.
        if (dir == "-") {
            if (!printed.files.empty())
                throw FileError("the song's " + std::to_string(printed.files.size()) +
                                " samples go into files beside its source: name a folder with -o");
            write_file("-", {std::span(reinterpret_cast<const uint8_t*>(printed.text.data()),
                                       printed.text.size())});
            say.wrote("-", "the source, " + std::to_string(printed.text.size()) + " bytes");
            return 0;
        }
        // The source must stay the first entry: the closing report takes its name from files[0]
        // and counts the rest as sound files.
        std::vector<FolderFile> files{
            {stem + ".txt", Bytes(printed.text.begin(), printed.text.end())}};
        // The bytes are moved out, so printed.files holds no usable sound data after this loop.
        for (PrintedSource::File& f : printed.files) files.push_back({f.name, std::move(f.bytes)});
        write_into_folder(dir, files, force, {path, [&](const std::string&) {
                                                  return "will not write over the song '" + path +
                                                         "': choose another folder with -o";
                                              }});
        for (const FolderFile& f : files) say.detail((fs::path(dir) / f.name).string());
        say.wrote(dir, files[0].name + " and " + std::to_string(files.size() - 1) + " sound files");
        return 0;
    } catch (const std::runtime_error& e) {
        // A song that the printer refuses and a folder that cannot be written both arrive here,
        // and the message names the input either way.
        return complain("info",
                        (path == "-" ? "standard input" : "'" + path + "'") + ": " + e.what(), 1);
    }
}

} // namespace showtool
