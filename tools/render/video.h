// A render's video: the frames and the 48 kHz sound handed to Debian's ffmpeg program,
// run as a child over two pipes, which encodes them into an MP4 or a WebM file.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files.h"
#include "pc/pc.h"

namespace showtool {

// The video's picture: the 320 x 200 screen as it is seen, 4:3, with sharp pixels.
inline constexpr int kVideoWidth = 960, kVideoHeight = 720;

enum class VideoFormat { mp4, webm };

// The format a file's name asks for (.mp4, .m4v, .webm), or a UsageError.
VideoFormat video_format(const std::string& path);

// The program's path as the PATH finds it, or empty.
std::string find_on_path(const std::string& name);

// A video that cannot be made: what() says why, ready to stand behind
// "showtool render: ".
struct VideoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct VideoOptions {
    std::string path;   // the file to write, whole or not at all
    std::string ffmpeg; // the program, found on the PATH
    double rate = 0;    // frames a second in the file; 0: the display's own
    uint32_t sound_rate = pc::kSoundFrameHz;
};

// One video being written. Frames and sound go in time order; the pipes are written
// without blocking on either, so that ffmpeg, which reads both, never waits for one
// while the other is full.
struct VideoWriter {
    explicit VideoWriter(const VideoOptions& options); // starts ffmpeg; VideoError
    ~VideoWriter();                                    // an unfinished video is dropped
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // What the display shows now (black in text mode or blanked).
    void frame(const pc::Pc& pc);
    // Sound samples from the last call's end on: all of `mix` past what went before.
    void sound(const std::vector<int16_t>& mix);
    // The sound samples that follow those given before, for a render that hands its
    // sound over a piece at a time.
    void more_sound(const std::vector<int16_t>& samples);
    // Ends the streams, waits for ffmpeg and puts the file in place; VideoError.
    void finish();

  private:
    VideoOptions options_;
    OutputPlace place_;
    Temporary temporary_; // none once in place, or where ffmpeg writes into a device
    // The file that ffmpeg writes, where the folder can hold one without a name (which
    // nothing can leave behind); it is given its name once whole. -1: none.
    int unnamed_fd_ = -1;
    pid_t child_ = -1;
    int video_fd_ = -1, sound_fd_ = -1;
    std::vector<uint8_t> video_, audio_; // waiting to go into the pipes
    std::size_t video_sent_ = 0, audio_sent_ = 0, samples_taken_ = 0;
    struct sigaction old_pipe_action_ {};
    bool failed_ = false;

    // Writes what waits until no more than `keep` video bytes wait (and, with `all`,
    // nothing at all).
    void pump(std::size_t keep, bool all = false);
    void stop_child();
    void drop_unnamed();
};

} // namespace showtool
