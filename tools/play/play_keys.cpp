/*
 * Turns one key of the keyboard buffer into a player action, by scan code for the extended keys
 * and by character for the rest, and holds the key list that the help prints. No state is kept:
 * play_song hands the result to session_key, where a key without a meaning arrives as action None
 * and changes nothing.
 */
#include "play/play_keys.h"

#include "host/keys.h"

namespace showtool {

PlayKey play_key(uint8_t character, uint8_t scan) {
    // An extended key has 0 or 0xE0 as its character, so only the scan code tells such keys apart.
    if (character == 0 || character == 0xE0) {
        switch (scan) {
        case host::scan::kRight:
            return {PlayAction::SeekForward};
        case host::scan::kLeft:
            return {PlayAction::SeekBack};
        case host::scan::kHome:
            return {PlayAction::Restart};
        default:
            return {};
        }
    }
    switch (character) {
    case ' ':
        return {PlayAction::Pause};
    case 'q':
    case 'Q':
    case 0x1B:
        return {PlayAction::Stop};
    case 'n':
    case 'N':
    case '>':
        return {PlayAction::Next};
    case 'p':
    case 'P':
    case '<':
        return {PlayAction::Previous};
    case 'l':
    case 'L':
        return {PlayAction::Loop};
    case '+':
    case '=':
        return {PlayAction::VolumeUp};
    case '-':
    case '_':
        return {PlayAction::VolumeDown};
    case 'h':
    case 'H':
    case '?':
        return {PlayAction::Help};
    case '1':
    case '2':
    case '3':
    case '4':
        // Channels count from 0 here: '3' gives channel 2.
        return {PlayAction::Mute, uint8_t(character - '1')};
    default:
        return {};
    }
}

const char* const kPlayKeysText = R"(  space        pause and go on
  left, right  the order entry before, the next one
  Home         the song from its start
  1 to 4       channel 1 to 4 off, or on again
  + -          louder, softer (the engine's master volume, 0 to 64)
  l            loop the song, or not
  n or >       the next file; p or < the one before
  h or ?       these keys
  q or Esc     stop; so does Ctrl-C (status 130)
)";

} // namespace showtool
