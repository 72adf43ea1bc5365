// What a PC keyboard puts into the BIOS buffer: character code and scan code (set 1,
// US layout). Shared by the window's keys and the terminal's bytes.
#pragma once

#include <array>
#include <cstdint>

namespace host {

struct PcKey {
    uint8_t character;
    uint8_t scan;
    bool operator==(const PcKey&) const = default;
};

// Scan codes of the keys that give 0 and then the scan code.
namespace scan {
constexpr uint8_t kF1 = 0x3B; // F1 to F10 follow in order
constexpr uint8_t kF11 = 0x85;
constexpr uint8_t kF12 = 0x86;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPageUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPageDown = 0x51;
constexpr uint8_t kInsert = 0x52;
constexpr uint8_t kDelete = 0x53;
constexpr uint8_t kTab = 0x0F;
} // namespace scan

constexpr PcKey kEnterKey{0x0D, 0x1C};
constexpr PcKey kEscapeKey{0x1B, 0x01};
constexpr PcKey kBackspaceKey{0x08, 0x0E};
constexpr PcKey kTabKey{0x09, scan::kTab};

constexpr PcKey extended_key(uint8_t scan_code) {
    return PcKey{0, scan_code};
}

namespace detail {
constexpr std::array<uint8_t, 128> make_ascii_scan_codes() {
    std::array<uint8_t, 128> t{};
    // Each row of the keyboard: unshifted and shifted characters share a key.
    struct Row {
        const char* plain;
        const char* shifted;
        uint8_t first_scan;
    };
    constexpr Row rows[] = {{"1234567890-=", "!@#$%^&*()_+", 0x02},
                            {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
                            {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
                            {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B}};
    for (const Row& r : rows) {
        for (int i = 0; r.plain[i]; ++i) {
            t[uint8_t(r.plain[i])] = uint8_t(r.first_scan + i);
            t[uint8_t(r.shifted[i])] = uint8_t(r.first_scan + i);
        }
    }
    t[' '] = 0x39;
    t[0x08] = 0x0E;
    t[0x09] = scan::kTab;
    t[0x0D] = 0x1C;
    t[0x1B] = 0x01;
    // Control codes come from Ctrl with a letter, or with [ \ ] 6 - for 1B to 1F.
    for (int c = 1; c <= 26; ++c)
        if (c != 0x08 && c != 0x09 && c != 0x0D) t[c] = t['a' + c - 1];
    t[0x1C] = t['\\'];
    t[0x1D] = t[']'];
    t[0x1E] = t['6'];
    t[0x1F] = t['-'];
    return t;
}
} // namespace detail

// The scan code of the key that types an ASCII character (0 where none does).
constexpr std::array<uint8_t, 128> kAsciiScanCodes = detail::make_ascii_scan_codes();

constexpr uint8_t ascii_scan_code(uint8_t character) {
    return character < 128 ? kAsciiScanCodes[character] : 0;
}

// The character that Shift gives on a US keyboard's key with this unshifted one.
constexpr uint8_t us_shifted(uint8_t c) {
    constexpr const char* plain = "1234567890-=[];'`\\,./";
    constexpr const char* shifted = "!@#$%^&*()_+{}:\"~|<>?";
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    for (int i = 0; plain[i]; ++i)
        if (uint8_t(plain[i]) == c) return uint8_t(shifted[i]);
    return c;
}

} // namespace host
