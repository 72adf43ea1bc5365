#include "play/play_source.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include "common/files.h"
#include "common/packed_show.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "common/song_walk.h"
#include "engine/player.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

void write_carried(PlaySource& s, const std::string& name, const Bytes& bytes) {
    const std::string leaf = fs::path(name).filename().string();
    const std::string target =
        (fs::temp_directory_path() / (leaf.empty() ? std::string("song.stm") : leaf)).string();
    const int fd = create_temporary(target, s.carried);
    bool whole = fd >= 0;
    for (std::size_t done = 0; whole && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        whole = n > 0;
        if (whole) done += std::size_t(n);
    }
    if (fd >= 0 && ::close(fd) != 0) whole = false;
    if (!whole) {
        if (!s.carried.path.empty()) remove_temporary(s.carried);
        s.failure = "cannot play '" + s.given + "': no room for the song that it carries in " +
                    fs::temp_directory_path().string();
        return;
    }
    s.song = s.carried.path;
}

// The song of a show, or the failure that says why there is none.
void show_song(PlaySource& s) {
    const ShowFile show = read_show(s.given);
    const ShowSong found = find_show_song(show, fs::path(s.given).parent_path().string());
    if (found.name.empty()) {
        s.failure = "cannot play '" + s.given + "': the show names no song";
    } else if (found.in_folder) {
        s.song = found.place;
        s.from = ", the song of the show '" + s.given + "' beside it";
    } else if (found.carried) {
        write_carried(s, found.name, found.bytes);
        s.from = ", the song that the show '" + s.given + "' carries";
    } else {
        s.failure = "cannot play '" + s.given + "': its song '" + found.name +
                    "' is neither beside it nor carried in it";
    }
}

} // namespace

PlaySource play_source(const std::string& given) {
    PlaySource s;
    s.given = given;
    try {
        if (packed_show(given)) {
            show_song(s);
            if (s.song.empty()) return s;
        } else {
            s.song = given;
        }
        SongWalk w;
        const uint16_t result = song_walk_start(w, s.song);
        if (const char* reason = engine::player_failure_reason(*w.e, result)) {
            s.failure = "cannot play '" + s.given + "': " + (s.from.empty() ? "" : "its song is ") +
                        song_failure(s.song, result, reason);
        } else {
            s.doubt = song_doubt(s.song);
            return s;
        }
    } catch (const FileError& e) {
        s.failure = e.what();
    }
    play_source_done(s);
    s.song.clear();
    return s;
}

void play_source_done(PlaySource& s) {
    if (!s.carried.path.empty()) remove_temporary(s.carried);
}

std::vector<std::size_t> play_order(std::size_t files, bool shuffle, unsigned seed) {
    std::vector<std::size_t> order(files);
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (shuffle) std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

} // namespace showtool
