/*
 * Finds the song that a show names, and judges and prints such names. find_show_song turns the
 * name into a path with song_place and opens it through the DOS service; only if that open fails
 * does it look at the show's own bytes with carried_song, so a file in the folder wins over a
 * carried one.
 */
#include "common/show_song.h"

#include <algorithm>

namespace showtool {

bool song_outside_folder(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] == '/') return true;
    int depth = 0;
    // A last part without a slash ends at path.size(), and `at` then steps past it, which ends the
    // loop.
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            // True as soon as the depth falls below 0, whatever follows: "a/../../b" goes 1, 0, -1
            // and is outside, while "a/../b" goes 1, 0, 1 and is not.
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return false;
}

std::string escaped_name(const std::string& name) {
    std::string s;
    for (const char c : name) {
        // Made unsigned first, since a char may be negative: byte 0xE9 is then 14 and 9 in kHex,
        // written \xE9.
        const auto b = uint8_t(c);
        if (b >= 0x20 && b < 0x7F) {
            s += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            s += "\\x";
            s += kHex[b >> 4];
            s += kHex[b & 15];
        }
    }
    return s;
}

std::string song_place(const std::string& folder, const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A name from the root stays there, wherever the show starts.
    if (!folder.empty() && !path.empty() && path[0] != '/') path = folder + "/" + path;
    return pc::resolve_dos_name(path.c_str());
}

std::optional<pc::EmbeddedFile> carried_song(const ShowFile& show) {
    for (const pc::EmbeddedFile& e : pc::embedded_files(show.bytes))
        if (pc::embedded_name_matches(e.name, show.show.song_name.data())) return e;
    return std::nullopt;
}

ShowSong find_show_song(const ShowFile& show, const std::string& folder) {
    ShowSong song;
    song.name = show.show.song_name.data();
    // Without a name, neither flag is set and found() is false.
    if (song.name.empty()) return song;
    song.place = song_place(folder, song.name);
    pc::Dos dos;
    const int file = pc::dos_open(dos, song.place.c_str());
    if (file >= 0) {
        const int64_t length = pc::dos_file_length(dos, file);
        // Checked before the buffer is sized from the length. The file is closed by hand before
        // each throw, as nothing here closes it on the way out.
        if (length > int64_t(kMaxSongFileBytes)) {
            pc::dos_close(dos, file);
            throw FileError("'" + escaped_name(song.place) + "', the song that the show plays, is " +
                            std::to_string(length) + " bytes, more than a song can be (at most " +
                            std::to_string(kMaxSongFileBytes) + ")");
        }
        // A length below 0 becomes an empty buffer, so the loop reads nothing; the test after the
        // close then reports it.
        song.bytes.resize(std::size_t(std::max<int64_t>(length, 0)));
        std::size_t got = 0;
        while (got < song.bytes.size()) {
            // Asks for at most 1 MiB at a time and accepts less. A read that ends early leaves
            // `got` short, which the test below turns into an error.
            const uint32_t ask = uint32_t(std::min<std::size_t>(song.bytes.size() - got, 1 << 20));
            const int32_t n = pc::dos_read(dos, file, song.bytes.data() + got, ask);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        pc::dos_close(dos, file);
        if (length < 0 || got != song.bytes.size())
            throw FileError("cannot read '" + escaped_name(song.place) +
                            "', the song that the show plays");
        song.in_folder = true;
        return song;
    }
    if (const auto carried = carried_song(show)) {
        const auto at = show.bytes.begin() + std::ptrdiff_t(carried->offset);
        song.bytes.assign(at, at + std::ptrdiff_t(carried->length));
        song.carried = true;
    }
    // Where neither place has the song, `name` and `place` are still filled in, so that a caller
    // can say what was looked for.
    return song;
}

} // namespace showtool
