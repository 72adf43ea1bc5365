/*
 * Draws a GIF with the show's own decoder on a headless machine made for the purpose, and compares
 * the screen with giflib's pixels. drawn_otherwise lets read_gif decode first and calls
 * draw_as_show only if that finds no fault; the first disagreement comes back as a phrase, and an
 * empty string means that both gave the same screen.
 */
#include "common/picture_drawn.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "common/gif_read.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "presentation/picture.h"

namespace showtool {

namespace {

constexpr std::size_t kScreenPixels = 320 * 200;

// A file that only this process sees, of the bytes given, for the machine's DOS to open
// by its /proc name; -1 where none can be made.
int memory_file(std::span<const uint8_t> bytes) {
    const int fd = ::memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (std::size_t done = 0; done < bytes.size();) {
        // write may take fewer bytes than asked, so the loop goes on from `done`; an error or a
        // write of nothing gives the descriptor back.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += std::size_t(n);
    }
    return fd;
}

} // namespace

DrawnPicture draw_as_show(std::span<const uint8_t> gif) {
    DrawnPicture drawn;
    // Set before anything can fail, so that a picture that never reached the decoder does not pass
    // for one without a fault.
    drawn.fault = presentation::PictureFault::EndsEarly;
    const int fd = memory_file(gif);
    if (fd < 0) return drawn;
    host::HeadlessHost host;
    host.echo_errors = false;
    auto machine = std::make_unique<pc::Pc>(host);
    auto show = std::make_unique<presentation::Show>();
    pc::run_program([&] {
        // Opening the /proc name starts at byte 0, although the writes left `fd` itself at the
        // end. `fd` has to stay open until the program has run, or the name leads nowhere.
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        const int file = machine->file_open(name.c_str());
        if (file < 0) return 1;
        drawn.fault = presentation::read_picture(*show, *machine, file);
        machine->file_close(file);
        return 0;
    });
    ::close(fd);
    const auto& frame = machine->frame_buffer();
    drawn.pixels.assign(frame.begin(), frame.begin() + kScreenPixels);
    return drawn;
}

std::string drawn_otherwise(std::span<const uint8_t> gif) {
    std::vector<uint8_t> decoded(kScreenPixels, 0);
    const GifFacts facts = read_gif(gif, [&](const GifFacts&, int y, std::span<const uint8_t> row) {
        // Rows and columns beyond the screen are dropped, which keeps the copy inside `decoded`.
        if (y < 0 || y >= 200) return;
        std::copy_n(row.begin(), std::min<std::size_t>(row.size(), 320),
                    decoded.begin() + std::ptrdiff_t(y) * 320);
    });
    if (!facts.fault.empty() || !facts.first_whole) return "reads it otherwise than giflib";
    const DrawnPicture drawn = draw_as_show(gif);
    if (const char* why = presentation::picture_fault_reason(drawn.fault))
        return std::string("finds a fault that giflib does not: ") + why;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < kScreenPixels; ++i) differ += drawn.pixels[i] != decoded[i];
    if (differ > 0) return "draws " + std::to_string(differ) + " pixels otherwise than giflib";
    return {};
}

} // namespace showtool
