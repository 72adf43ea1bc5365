/*
 * Builds the text of the player's status lines from a StatusView. Both lines are made by repeated
 * calls of append, which adds to a StatusText and keeps its length short of the buffer's end, so
 * the callers need no checks of their own. minutes and the string form of shown_title wrap the
 * same code for callers that want a std::string.
 */
#include "play/play_status.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace showtool {

namespace {

// Appends to t, as snprintf would, up to the buffer's end.
[[gnu::format(printf, 2, 3)]] void append(StatusText& t, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // room is at least 1, since length stays at 191 or less of the 192 bytes.
    const std::size_t room = t.bytes.size() - t.length;
    const int n = std::vsnprintf(t.bytes.data() + t.length, room, format, args);
    va_end(args);
    // vsnprintf returns the length that the whole text would have had, so it is cut to what
    // fitted. With length 185, room is 7: a text of 10 adds 6 and the 0 takes the last byte.
    if (n > 0) t.length += std::min<std::size_t>(std::size_t(n), room - 1);
}

// Minutes are not split into hours: 125 seconds give 2:05 and 3,600 give 60:00.
void append_minutes(StatusText& t, pc::Clock clocks) {
    const uint64_t s = pc::whole_seconds(clocks);
    append(t, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
           static_cast<unsigned long long>(s % 60));
}

} // namespace

std::string minutes(pc::Clock clocks) {
    StatusText t;
    append_minutes(t, clocks);
    return std::string(t.view());
}

void shown_title(const uint8_t* bytes, std::size_t count,
                 std::array<char, engine::kTitleBytes + 1>& title) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count && n + 1 < title.size() && bytes[i] != 0; ++i)
        title[n++] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
    while (n > 0 && title[n - 1] == ' ') --n;
    // The caller's array may hold an older, longer title, so the end is marked here. A title of
    // spaces alone becomes empty, which status_position shows as (untitled).
    title[n] = 0;
}

std::string shown_title(const uint8_t* bytes, std::size_t count) {
    std::array<char, engine::kTitleBytes + 1> title{};
    shown_title(bytes, count, title);
    return title.data();
}

StatusText status_position(const StatusView& v) {
    StatusText t;
    append(t, "[%zu/%zu] %s  order %u/%u  pattern %u  row %2u  speed %u  ", v.file, v.files,
           v.title[0] ? v.title.data() : "(untitled)", unsigned(v.entry), unsigned(v.orders),
           unsigned(v.pattern), unsigned(v.row), unsigned(v.speed));
    append_minutes(t, v.position);
    append(t, " / ");
    if (v.length)
        append_minutes(t, v.length);
    else
        append(t, "endless");
    return t;
}

StatusText status_meters(const StatusView& v) {
    StatusText t;
    static constexpr char kBars[] = "########";
    static_assert(sizeof kBars == kMeterWidth + 1);
    for (std::size_t c = 0; c < v.levels.size(); ++c) {
        if (v.muted >> c & 1) {
            append(t, "%zu [ muted  ] ", c + 1);
            continue;
        }
        // Rounds up, so that any sound shows: level 0 gives no bar, 1 to 4 give one, 5 gives two
        // and 32 all eight. Higher levels stay at eight, which keeps the padding width below from
        // going negative.
        const int bars = std::min<int>((v.levels[c] + 3) / 4, kMeterWidth);
        append(t, "%zu [%.*s%*s] ", c + 1, bars, kBars, kMeterWidth - bars, "");
    }
    append(t, "vol %u%s%s", unsigned(v.volume), v.loop ? "  loop" : "",
           v.paused ? "  (paused)" : "");
    return t;
}

} // namespace showtool
