// The song that a show plays, found as the show finds it when it starts in a folder:
// the DOS open service (pc/dos.h) opens the file of the song's name there (`\` as `/`,
// a missing part of the name matched case-insensitively, regular files only), and
// where the folder holds none, the file of that name that the show carries (pack
// --embed-song). info, render, unpack and web all look it up here.
#pragma once

#include <optional>
#include <string>

#include "common/files.h"
#include "common/show_file.h"
#include "pc/dos.h"

namespace showtool {

struct ShowSong {
    std::string name;       // as the show holds it; empty: it names no song
    std::string place;      // the folder's file that the show opens, whether it is there or not
    bool in_folder = false; // the show plays `place`
    bool carried = false;   // the show plays the file that it carries
    Bytes bytes;            // the song, where it is found
    bool found() const { return in_folder || carried; }
};

// The file that a show started in `folder` (empty: this process's working folder)
// opens for the song `name`, made yet or not.
std::string song_place(const std::string& folder, const std::string& name);

// The file that the show carries as its song, where it carries one: the first of its
// files whose name the show's song name matches.
std::optional<pc::EmbeddedFile> carried_song(const ShowFile& show);

// Whether a song name leads outside the folder that the show starts in: from the root
// ('/' or '\\'), or by a ".." part that climbs above the folder. The show's own open
// follows such a name, as DOS did, for shows that keep their songs in a folder beside
// theirs; info and render say that it does, web refuses it (a page fetches only from
// its site), and unpack writes a carried song by the name's last part.
bool song_outside_folder(const std::string& name);

// A name from a show, as a message or a terminal may show it: bytes that a terminal
// would act on (control bytes, DEL) and bytes above ASCII as \xNN, as the show's own
// messages write them.
std::string escaped_name(const std::string& name);

// The song of the show started in `folder`. A FileError where the folder's file opens
// but cannot be read.
ShowSong find_show_song(const ShowFile& show, const std::string& folder);

} // namespace showtool
