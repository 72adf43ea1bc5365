// The words of a compose source: lines split into tokens, quoted strings, numbers and
// hex bytes, each checked where it stands so that a message can name its column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/song_source.h"

namespace showtool {

struct Token {
    std::string text; // a quoted string's bytes, escapes resolved
    Place place;
    bool quoted = false;
};

// Reads tokens off one line: words split at spaces and tabs, '|' a token of its own,
// "..." a string with the escapes \" \\ and \xNN. A '#' that begins a word begins a
// comment to the end of the line.
class LineReader {
  public:
    LineReader(const std::string& file, std::string_view line, int number);
    std::vector<Token> tokens() const { return tokens_; }
    Place end() const { return end_; } // just behind the line's last character

  private:
    std::vector<Token> tokens_;
    Place end_;
};

// Messages that name a token, or say what is missing where a line ends.
[[noreturn]] void fail_at(const std::string& file, Place place, const std::string& message);
[[noreturn]] void expected(const std::string& file, const Token& found, const std::string& what);

// How a token is shown in a message: 'word', or "the string ..." for a quoted one.
std::string shown(const Token& token);

// A whole number from low to high: decimal, or hex after 0x.
long number_token(const std::string& file, const Token& t, long low, long high,
                  const std::string& what);
// A number with up to two decimals, in hundredths (261.63 gives 26163).
long hundredths_token(const std::string& file, const Token& t, long low, long high,
                      const std::string& what);
// One byte as two hex digits (or one): 1A, 7f, 0.
uint8_t hex_byte_token(const std::string& file, const Token& t);

} // namespace showtool
