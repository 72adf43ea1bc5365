/*
 * Turns one line of text into tokens that remember their line and column, then turns single tokens
 * into checked values. LineReader does all its work in the constructor; the token functions run
 * later on its results, with the bounds that apply to each statement. Bad input ends in fail_at,
 * which throws a ComposeError, so a caller that gets a value back knows it is in range. Columns
 * count characters of UTF-8 text, not bytes.
 */
#include "compose/compose_lex.h"

#include <charconv>

namespace showtool {

namespace {

// Bytes after the first in a UTF-8 character have the form 10xxxxxx. Skipping them makes a
// two-byte letter such as C3 A9 count as one column.
bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

std::optional<unsigned> hex_value(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    return std::nullopt;
}

std::string range_text(long low, long high) {
    return std::to_string(low) + " to " + std::to_string(high);
}

} // namespace

ComposeError::ComposeError(const std::string& file_, Place place_, const std::string& message_)
    : std::runtime_error(file_ + ":" + std::to_string(place_.line) + ":" +
                         std::to_string(place_.column) + ": " + message_),
      file(file_), place(place_), message(message_) {}

void fail_at(const std::string& file, Place place, const std::string& message) {
    throw ComposeError(file, place, message);
}

std::string shown(const Token& t) {
    std::string s;
    // Taken as unsigned so that bytes from 0x80 up can't be negative, which would spoil the index
    // made by the shift below. A newline byte comes out as \x0A.
    for (unsigned char c : t.text) {
        if (c >= 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            s += "\\x";
            s += kHex[c >> 4];
            s += kHex[c & 15];
        }
    }
    return t.quoted ? "the string \"" + s + "\"" : "'" + s + "'";
}

void expected(const std::string& file, const Token& found, const std::string& what) {
    fail_at(file, found.place, "expected " + what + ", found " + shown(found));
}

LineReader::LineReader(const std::string& file, std::string_view line, int number) {
    int column = 1;
    std::size_t i = 0;
    auto advance = [&] {
        ++i;
        while (i < line.size() && continuation(static_cast<unsigned char>(line[i]))) ++i;
        ++column;
    };
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            advance();
            continue;
        }
        // A '#' is tested only where a token could start, so the one inside C#2 stays part of its
        // word.
        if (c == '#') break;
        Token t;
        t.place = {number, column};
        if (c == '|') {
            t.text = "|";
            advance();
        } else if (c == '"') {
            t.quoted = true;
            advance();
            for (;;) {
                if (i >= line.size())
                    fail_at(file, t.place, "this string has no closing '\"' on its line");
                const char d = line[i];
                if (d == '"') {
                    advance();
                    break;
                }
                if (d != '\\') {
                    const std::size_t from = i;
                    advance();
                    t.text.append(line.substr(from, i - from));
                    continue;
                }
                // Kept before moving on, so that a bad escape is reported at its backslash and not
                // at the start of the string.
                const Place escape{number, column};
                advance();
                // A backslash at the very end of the line gives '\0' here, which matches no escape
                // and so reaches the error below.
                const char e = i < line.size() ? line[i] : '\0';
                if (e == '"' || e == '\\') {
                    t.text += e;
                    advance();
                } else if (e == 'x' && i + 2 < line.size() && hex_value(line[i + 1]) &&
                           hex_value(line[i + 2])) {
                    t.text += char(*hex_value(line[i + 1]) << 4 | *hex_value(line[i + 2]));
                    advance();
                    advance();
                    advance();
                } else {
                    fail_at(file, escape,
                            "expected an escape \\\" \\\\ or \\xNN (two hex digits) after '\\'");
                }
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '|' && line[i] != '"') {
                const std::size_t from = i;
                advance();
                t.text.append(line.substr(from, i - from));
            }
        }
        tokens_.push_back(std::move(t));
    }
    // When a comment stopped the loop, this is the column of its '#', so a missing word is
    // reported in front of the comment.
    end_ = {number, column};
}

long number_token(const std::string& file, const Token& t, long low, long high,
                  const std::string& what) {
    long v = 0;
    std::string_view s = t.text;
    int base = 10;
    // from_chars doesn't accept the prefix itself, so it is cut off: 0x1F is read as 1F and gives
    // 31. A bare "0x" is too short for this test, is read as decimal 0 and fails because the x is
    // left over.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    const auto [at, error] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (t.quoted || s.empty() || error == std::errc::invalid_argument || at != s.data() + s.size())
        expected(file, t, what + " (a number, " + range_text(low, high) + ")");
    // A number too large for a long also lands here: from_chars has still consumed its digits, so
    // the syntax test above lets it through to the range message.
    if (error != std::errc() || v < low || v > high)
        fail_at(file, t.place, what + " is " + range_text(low, high) + ", not " + t.text);
    return v;
}

// Joins the digits on both sides of the point into one whole number, so no floating-point rounding
// comes in. The fraction is padded to two digits first: 440 becomes 44000 and 0.5 becomes 50. Both
// ".5" and "5." are refused, and a second point fails the digit test.
long hundredths_token(const std::string& file, const Token& t, long low, long high,
                      const std::string& what) {
    const std::string& s = t.text;
    const std::size_t dot = s.find('.');
    const std::string whole = s.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    bool ok = !t.quoted && !whole.empty() && fraction.size() <= 2 &&
              (dot == std::string::npos || !fraction.empty());
    for (char c : whole + fraction) ok = ok && c >= '0' && c <= '9';
    // The bounds as they are typed: 0.01, 20000.
    const auto shown = [](long hundredths) {
        std::string v = std::to_string(hundredths / 100);
        // Drops a trailing zero: 105 is shown as 1.05, but 150 as 1.5.
        if (const long cents = hundredths % 100; cents != 0)
            v += (cents < 10 ? ".0" : ".") + std::to_string(cents % 10 == 0 ? cents / 10 : cents);
        return v;
    };
    const std::string range = shown(low) + " to " + shown(high);
    if (!ok) expected(file, t, what + " (a number such as 440 or 261.63, " + range + ")");
    while (fraction.size() < 2) fraction += '0';
    long v = 0;
    const std::string digits = whole + fraction;
    const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (error != std::errc() || v < low || v > high)
        fail_at(file, t.place, what + " is " + range + ", not " + s);
    return v;
}

uint8_t hex_byte_token(const std::string& file, const Token& t) {
    const std::string& s = t.text;
    if (t.quoted || s.empty() || s.size() > 2 || !hex_value(s[0]) ||
        (s.size() == 2 && !hex_value(s[1])))
        expected(file, t, "a byte in hex (00 to FF)");
    return uint8_t(s.size() == 1 ? *hex_value(s[0]) : *hex_value(s[0]) << 4 | *hex_value(s[1]));
}

} // namespace showtool
