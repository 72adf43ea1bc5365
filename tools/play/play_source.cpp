/*
 * Finds, for a file given to the player, a song that the engine can open by name, and proves it by
 * loading it once. play_source asks packed_show which way to go: show_song takes the song beside
 * the show or has write_carried unpack it, while any other file keeps its own name unless
 * import_if_module puts a converted song in its place. The steps share one PlaySource, in which an
 * empty song comes with a failure. On success the temporary file or descriptor stays held until
 * the caller runs play_source_done.
 */
#include "play/play_source.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>

#include "common/files.h"
#include "common/packed_show.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "common/song_walk.h"
#include "engine/player.h"
#include "import/given_song.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

// Only the last part of the stored name is used: songs/a.stm becomes a.stm in the temporary
// folder, and a name ending in a slash falls back to song.stm. The song's path is set last, so any
// failure leaves it empty, which play_source tests.
void write_carried(PlaySource& s, const std::string& name, const Bytes& bytes) {
    const std::string leaf = fs::path(name).filename().string();
    const std::string target =
        (fs::temp_directory_path() / (leaf.empty() ? std::string("song.stm") : leaf)).string();
    const int fd = create_temporary(target, s.carried);
    bool whole = fd >= 0;
    // write may take fewer bytes than it was offered, so each turn goes on from done; an error or
    // a count of 0 ends the loop with whole false.
    for (std::size_t done = 0; whole && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        whole = n > 0;
        if (whole) done += std::size_t(n);
    }
    // A delayed write error can first show at close, so a failed close also counts as a song not
    // whole.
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

// A module of another format: its imported song, in memory.
void import_if_module(PlaySource& s, const Messages& say) {
    struct stat st {};
    // Anything but a regular file is left alone: reading a pipe here would use up the bytes that
    // the engine has yet to read.
    if (::stat(s.given.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const import::GivenSong song =
        import::given_song(say, s.given, read_file(s.given, kMaxModuleBytes, "song"));
    if (!song.imported) return;
    s.imported = ::memfd_create("imported.stm", MFD_CLOEXEC);
    std::size_t at = 0;
    while (s.imported >= 0 && at < song.bytes.size()) {
        const ssize_t n = ::write(s.imported, song.bytes.data() + at, song.bytes.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
    }
    if (s.imported < 0 || at < song.bytes.size())
        throw FileError("cannot keep the song imported from '" + s.given +
                        "' in memory: " + std::strerror(errno));
    // Opening this name gives a new file description that starts at offset 0, although the writes
    // above left this descriptor at the end. The name works only while the descriptor stays open.
    s.song = "/proc/self/fd/" + std::to_string(s.imported);
}

} // namespace

PlaySource play_source(const std::string& given, const Messages& say) {
    PlaySource s;
    s.given = given;
    try {
        if (packed_show(given)) {
            show_song(s);
            // Nothing is held at this point: write_carried has already removed its own file where
            // it failed.
            if (s.song.empty()) return s;
        } else {
            s.song = given;
            import_if_module(s, say);
        }
        // A trial load, dropped with w at the end of the block; a null reason means that the song
        // loaded.
        SongWalk w;
        const uint16_t result = song_walk_start(w, s.song);
        if (const char* reason = engine::player_failure_reason(*w.e, result)) {
            s.failure = "cannot play '" + s.given + "': " + (s.from.empty() ? "" : "its song is ") +
                        song_failure(s.song, result, reason);
        } else {
            if (s.imported < 0) s.doubt = song_doubt(s.song);
            return s;
        }
    } catch (const FileError& e) {
        s.failure = e.what();
    }
    play_source_done(s);
    // The name may now point to a removed file or a closed descriptor, so it is cleared to mean no
    // song.
    s.song.clear();
    return s;
}

void play_source_done(PlaySource& s) {
    if (!s.carried.path.empty()) remove_temporary(s.carried);
    if (s.imported >= 0) ::close(s.imported);
    // Marks the descriptor as closed, so that a second call does not close a number that may since
    // belong to another file.
    s.imported = -1;
}

// Returns indices into the caller's list, not names; three files unshuffled give 0, 1, 2, and the
// same seed repeats its order with the same standard library.
std::vector<std::size_t> play_order(std::size_t files, bool shuffle, unsigned seed) {
    std::vector<std::size_t> order(files);
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (shuffle) std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

} // namespace showtool
