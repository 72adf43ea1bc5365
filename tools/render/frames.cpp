/*
 * Copies the simulated screen into frames and turns them into PNG files on worker threads.
 * capture_frame takes a copy, so the machine can run on while the frame waits. FrameWriter::write
 * queues it and blocks when the workers fall behind; work takes frames out, encodes them and
 * writes them. One mutex guards the queue, the count and the first failure, and one condition
 * variable serves both sides. finish lets the queue drain before it joins the threads.
 */
#include "render/frames.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "pc/screen_picture.h"

namespace showtool {

Frame capture_frame(const pc::Pc& pc, std::string path) {
    Frame f{std::move(path), std::vector<uint8_t>(pc::kScreenWidth * pc::kScreenHeight, 0),
            std::vector<uint8_t>(768, 0)};
    // Mode 0x13 is the 320 x 200 mode with 256 colours. Otherwise the frame keeps its zeros,
    // pixels and palette alike, which is black.
    if (pc.video_mode() != 0x13 || pc.screen_blanked()) return f;
    const auto& memory = pc.frame_buffer();
    std::copy(memory.begin(), memory.begin() + std::ptrdiff_t(f.pixels.size()), f.pixels.begin());
    for (std::size_t i = 0; i < f.colours.size(); ++i) f.colours[i] = pc::dac_to_8bit(pc.dac()[i]);
    return f;
}

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

} // namespace

Bytes encode_frame_png(const Frame& frame) {
    Bytes out;
    out.reserve(32 * 1024);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng's default error handler jumps back to this setjmp, so an error in any call below also
    // ends here, where the structures are freed before the throw.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw FileError("cannot encode a frame: out of memory");
    }
    png_set_write_fn(png, &out, append, nullptr);
    // Fast settings: a frame is big on runs of one entry, which the fastest level and
    // the Sub filter already take well.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, pc::kScreenWidth, pc::kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {frame.colours[3 * i], frame.colours[3 * i + 1], frame.colours[3 * i + 2]};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < pc::kScreenHeight; ++y)
        png_write_row(png, frame.pixels.data() + std::size_t(y) * pc::kScreenWidth);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// 12,345,678 microseconds give frame-0012.345678.png. The zero padding makes name order match time
// order up to 9,999 seconds.
std::string frame_name(pc::Clock t) {
    const uint64_t us = pc::microseconds_from_clocks(t);
    char name[48];
    std::snprintf(name, sizeof name, "frame-%04llu.%06llu.png",
                  static_cast<unsigned long long>(us / 1'000'000),
                  static_cast<unsigned long long>(us % 1'000'000));
    return name;
}

FrameWriter::FrameWriter(unsigned threads) {
    // At least one worker is needed: with none, the limit in write would be 0 and it would wait
    // for ever. The threads start in the body, after all members are initialised.
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers.emplace_back([this] { work(); });
}

FrameWriter::~FrameWriter() {
    finish();
}

void FrameWriter::write(Frame frame) {
    std::unique_lock<std::mutex> hold(lock);
    // With 4 workers up to 8 frames wait here, besides those being encoded. After a failure the
    // workers still empty the queue, so this wait ends and the frame is dropped.
    changed.wait(hold, [&] { return queue.size() < 2 * workers.size(); });
    if (!failure.empty()) return;
    queue.push_back(std::move(frame));
    // Wakes all, since writers and workers wait on the same variable and a single wake could reach
    // the wrong kind.
    changed.notify_all();
}

std::string FrameWriter::finish() {
    {
        std::unique_lock<std::mutex> hold(lock);
        closing = true;
        changed.notify_all();
    }
    // The lock is released before joining because the workers need it to finish. Joined threads
    // are skipped, so the destructor may call this again.
    for (std::thread& w : workers)
        if (w.joinable()) w.join();
    std::lock_guard<std::mutex> hold(lock);
    return failure;
}

std::size_t FrameWriter::written() const {
    std::lock_guard<std::mutex> hold(lock);
    return done;
}

void FrameWriter::work() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return closing || !queue.empty(); });
            // Checked after the wait, so closing ends a worker only once the queue is empty.
            if (queue.empty()) return;
            frame = std::move(queue.front());
            queue.pop_front();
            changed.notify_all();
            if (!failure.empty()) continue;
        }
        // Encoding and writing run without the lock, so that the workers can do them at the same
        // time.
        try {
            const Bytes png = encode_frame_png(frame);
            write_file(frame.path, {png}, 0666, false);
            std::lock_guard<std::mutex> hold(lock);
            ++done;
        } catch (const FileError& e) {
            std::lock_guard<std::mutex> hold(lock);
            if (failure.empty()) failure = e.what();
        }
    }
}

} // namespace showtool
