#include "play/play_status.h"

#include <algorithm>
#include <cstdio>

namespace showtool {

std::string minutes(pc::Clock clocks) {
    const uint64_t s = pc::whole_seconds(clocks);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
    return text;
}

std::string shown_title(const uint8_t* bytes, std::size_t count) {
    std::string title;
    for (std::size_t i = 0; i < count && bytes[i] != 0; ++i)
        title += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

std::string status_position(const StatusView& v) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "[%zu/%zu] %s  order %u/%u  pattern %u  row %2u  speed %u  %s / %s", v.file,
                  v.files, v.title.empty() ? "(untitled)" : v.title.c_str(), unsigned(v.entry),
                  unsigned(v.orders), unsigned(v.pattern), unsigned(v.row), unsigned(v.speed),
                  minutes(v.position).c_str(), v.length ? minutes(v.length).c_str() : "endless");
    return text;
}

std::string status_meters(const StatusView& v) {
    std::string line;
    for (std::size_t c = 0; c < v.levels.size(); ++c) {
        line += std::to_string(c + 1) + (c + 1 < 10 ? " " : "");
        if (v.muted >> c & 1) {
            line += "[ muted  ] ";
            continue;
        }
        const int bars = std::min<int>((v.levels[c] + 3) / 4, kMeterWidth);
        line += "[" + std::string(std::size_t(bars), '#') +
                std::string(std::size_t(kMeterWidth - bars), ' ') + "] ";
    }
    line += "vol " + std::to_string(v.volume);
    if (v.loop) line += "  loop";
    if (v.paused) line += "  (paused)";
    return line;
}

} // namespace showtool
