/*
 * Reads a show in two ways and joins the results: the show's own reader fills the variables from
 * the path, and the file's raw bytes are kept for finding parts by offset. read_show takes the
 * block's start from the trailer in those bytes, and show_picture adds the block's layout to it.
 */
#include "common/show_file.h"

#include <array>
#include <cstring>

#include "host/headless.h"
#include "pc/pc.h"
#include "presentation/block_format.h"
#include "presentation/resource_block.h"

namespace showtool {

presentation::Show read_show_block(const std::string& path) {
    presentation::Show show;
    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc pc{host};
    pc.set_arguments({path});
    const int status = pc::run_program([&] {
        presentation::read_resource_block(show, pc);
        return 0;
    });
    if (status != 0) {
        std::string why = host.errors;
        // Drops the 11 characters of the program's own prefix, and below the line ends, so that
        // the reason can stand inside another message.
        if (why.rfind("musicshow: ", 0) == 0) why.erase(0, 11);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        throw FileError(why.empty() ? "'" + path + "' carries no show" : why);
    }
    // The text is de-scrambled here, once; callers must not do it again.
    presentation::descramble_text(show);
    return show;
}

ShowFile read_show(const std::string& path, Bytes file) {
    ShowFile s;
    s.path = path;
    s.bytes = std::move(file);
    s.show = read_show_block(path);
    std::array<uint8_t, presentation::kTrailerBytes> trailer{};
    // The reader has just accepted the file at this path, so bytes too short for a trailer come
    // from another state of it. The test also keeps the subtractions below from wrapping.
    if (s.bytes.size() < trailer.size()) throw FileError("'" + path + "' changed");
    std::memcpy(trailer.data(), s.bytes.data() + s.bytes.size() - trailer.size(), trailer.size());
    s.block_start = presentation::trailer_value(trailer);
    if (s.block_start > s.bytes.size() - trailer.size()) throw FileError("'" + path + "' changed");
    return s;
}

ShowFile read_show(const std::string& path) {
    return read_show(path, read_file(path, kMaxShowBytes, "show"));
}

std::span<const uint8_t> show_picture(const ShowFile& s) {
    const std::size_t at = std::size_t(s.block_start) + presentation::block_layout(s.show).picture;
    const std::size_t end = s.bytes.size() - presentation::kTrailerBytes;
    // A layout that reaches the trailer leaves no picture; without this test `end - at` could
    // wrap.
    if (at >= end) return {};
    return std::span<const uint8_t>(s.bytes).subspan(at, end - at);
}

} // namespace showtool
