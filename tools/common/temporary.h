// Temporary files that a signal must not leave behind. A writer makes its file under a
// name of its own beside the target and renames it over the target once whole; until
// then the name stands in a fixed table that a signal handler reads without allocating,
// removes, and then lets the signal end the program as it would have.
#pragma once

#include <sys/types.h>

#include <string>

namespace showtool {

struct Temporary {
    std::string path; // empty: none
    int slot = -1;    // its place in the table, -1 where the table was full
};

// Creates "FOLDER/.NAME.XXXXXX" beside `target` (NAME its last part), open for writing,
// with `mode` less the umask as the system applies it, and enters it in the table; the
// handlers are installed on the first call, for every signal that ends a program by
// default and that is not ignored or handled already.
// Returns the descriptor, or -1 with errno set and `t` left empty.
int create_temporary(const std::string& target, Temporary& t, mode_t mode = 0600);

// The file has been renamed into place: the table forgets it.
void forget_temporary(Temporary& t);

// Removes the file and forgets it.
void remove_temporary(Temporary& t);

// A child process that writes a temporary of ours (ffmpeg): a signal that ends the
// program ends it too, so that it does not run on alone. SIGKILL, not SIGTERM: on
// SIGTERM ffmpeg first finishes what it writes, which is thrown away, and may take
// its time. Up to 8 at once.
void enter_child(pid_t pid);
void forget_child(pid_t pid);

// How many temporary files stand in the table now (for tests).
int live_temporaries();

} // namespace showtool
