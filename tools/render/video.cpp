#include "render/video.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/files.h"
#include "common/options.h"
#include "pc/screen_picture.h"

extern char** environ;

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFrameBytes = std::size_t(pc::kScreenWidth) * pc::kScreenHeight * 3;
// Frames that may wait in memory before the render waits for ffmpeg: some slack while
// it opens the sound.
constexpr std::size_t kFramesAhead = 16;
// How long ffmpeg may take nothing before the video is given up.
constexpr int kStallMs = 60'000;

bool ends_with(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

VideoFormat video_format(const std::string& path) {
    if (ends_with(path, ".mp4") || ends_with(path, ".m4v")) return VideoFormat::mp4;
    if (ends_with(path, ".webm")) return VideoFormat::webm;
    throw UsageError("--video: '" + path + "' does not end in .mp4 or .webm, which say the format");
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    const std::string dirs = path;
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        at = end + 1;
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

VideoWriter::VideoWriter(const VideoOptions& options) : options_(options) {
    // ffmpeg writes into a file of our own beside the target, renamed over it once
    // whole, or into a device or a FIFO as it stands; "file:" with an absolute path is
    // a file to it, never an option or a protocol, whatever the name holds.
    try {
        place_ = output_place(options.path);
    } catch (const FileError& e) {
        throw VideoError(e.what());
    }
    std::string written = fs::absolute(place_.target).string();
    if (!place_.in_place) {
        place_.target = written;
        // A new file gets its mode narrowed by the umask, as the system makes it; one
        // that replaces another the mode of the one it replaces.
        const fs::path folder = fs::path(written).parent_path();
        unnamed_fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                             place_.replaces ? 0600 : place_.mode);
        if (unnamed_fd_ >= 0 && place_.replaces && ::fchmod(unnamed_fd_, place_.mode) != 0)
            drop_unnamed();
    }
    if (unnamed_fd_ >= 0) {
        written = "/proc/self/fd/5"; // in ffmpeg, where it finds the file again by name
    } else if (!place_.in_place) {
        const int fd = create_temporary_for(place_, temporary_);
        if (fd < 0)
            throw VideoError(system_error("cannot make a file beside '" + options.path + "'"));
        ::close(fd);
        written = temporary_.path;
    }

    int video_pipe[2], sound_pipe[2];
    if (::pipe2(video_pipe, O_CLOEXEC) != 0) {
        const std::string why = system_error("cannot make a pipe");
        remove_temporary(temporary_);
        drop_unnamed();
        throw VideoError(why);
    }
    if (::pipe2(sound_pipe, O_CLOEXEC) != 0) {
        ::close(video_pipe[0]);
        ::close(video_pipe[1]);
        const std::string why = system_error("cannot make a pipe");
        remove_temporary(temporary_);
        drop_unnamed();
        throw VideoError(why);
    }
    char size[32], sound_rate[16], scale[96], display_rate[32];
    std::snprintf(size, sizeof size, "%dx%d", pc::kScreenWidth, pc::kScreenHeight);
    std::snprintf(sound_rate, sizeof sound_rate, "%u", options.sound_rate);
    // The frames go in at the display's own rate, one at the end of each retrace.
    std::snprintf(display_rate, sizeof display_rate, "%u/%u", pc::kDisplayFrameRate.num,
                  pc::kDisplayFrameRate.den);
    std::snprintf(scale, sizeof scale, "scale=%d:%d:flags=neighbor,setsar=1,format=yuv420p",
                  kVideoWidth, kVideoHeight);
    // The frames on descriptor 3, the sound on 4. Their formats are given, and ffmpeg
    // is told not to read ahead to learn them: it would wait on one pipe while the
    // render waits on the other.
    const std::vector<std::string> given = {"-probesize",         "32", "-analyzeduration", "1",
                                            "-thread_queue_size", "256"};
    std::vector<std::string> args = {options.ffmpeg, "-nostdin", "-hide_banner",
                                     "-loglevel",    "error",    "-y"};
    args.insert(args.end(), given.begin(), given.end());
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate",
                             display_rate, "-i", "pipe:3"});
    args.insert(args.end(), given.begin(), given.end());
    args.insert(args.end(), {"-f", "s16le", "-ar", sound_rate, "-ac", "1", "-i", "pipe:4", "-map",
                             "0:v", "-map", "1:a", "-vf", scale});
    if (options.rate > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", options.rate);
        args.insert(args.end(), {"-r", rate});
    }
    if (video_format(options.path) == VideoFormat::mp4) {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-c:a",
                                 "aac", "-b:a", "160k", "-movflags", "+faststart", "-f", "mp4"});
    } else {
        // VP9 at a rate it keeps, rather than a quality: at its fast settings a quality
        // target gives files two or three times the H.264's size.
        args.insert(args.end(),
                    {"-c:v", "libvpx-vp9", "-b:v", "4M", "-deadline", "realtime", "-cpu-used", "8",
                     "-row-mt", "1", "-c:a", "libopus", "-b:a", "128k", "-f", "webm"});
    }
    args.push_back("file:" + written);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, video_pipe[0], 3);
    posix_spawn_file_actions_adddup2(&actions, sound_pipe[0], 4);
    if (unnamed_fd_ >= 0) posix_spawn_file_actions_adddup2(&actions, unnamed_fd_, 5);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int spawned =
        ::posix_spawn(&child_, options.ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(video_pipe[0]);
    ::close(sound_pipe[0]);
    video_fd_ = video_pipe[1];
    sound_fd_ = sound_pipe[1];
    if (spawned == 0) enter_child(child_);
    if (spawned != 0) {
        child_ = -1;
        errno = spawned;
        const std::string why = system_error("cannot start '" + options.ffmpeg + "'");
        failed_ = true;
        stop_child();
        throw VideoError(why);
    }
    ::fcntl(video_fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(sound_fd_, F_SETFL, O_NONBLOCK);
    // A pipe that ffmpeg closed is an error to report, not a signal that ends showtool.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe_action_);
}

VideoWriter::~VideoWriter() {
    if (child_ >= 0 || !temporary_.path.empty()) {
        failed_ = true;
        stop_child();
    }
}

void VideoWriter::stop_child() {
    if (video_fd_ >= 0) ::close(video_fd_);
    if (sound_fd_ >= 0) ::close(sound_fd_);
    video_fd_ = sound_fd_ = -1;
    if (child_ >= 0) {
        if (failed_) ::kill(child_, SIGTERM);
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        forget_child(child_);
        child_ = -1;
        ::sigaction(SIGPIPE, &old_pipe_action_, nullptr);
        if (!failed_ && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            failed_ = true;
            remove_temporary(temporary_);
            throw VideoError(WIFEXITED(status)
                                 ? "ffmpeg failed (status " + std::to_string(WEXITSTATUS(status)) +
                                       "); the video is not written"
                                 : "ffmpeg ended by a signal; the video is not written");
        }
    }
    if (failed_) {
        remove_temporary(temporary_);
        drop_unnamed();
    }
}

void VideoWriter::drop_unnamed() {
    if (unnamed_fd_ >= 0) ::close(unnamed_fd_);
    unnamed_fd_ = -1;
}

void VideoWriter::frame(const pc::Pc& pc) {
    if (failed_) return;
    const std::size_t at = video_.size();
    video_.resize(at + kFrameBytes, 0);
    if (pc.video_mode() == 0x13 && !pc.screen_blanked()) {
        uint8_t colours[768];
        for (std::size_t i = 0; i < 768; ++i) colours[i] = pc::dac_to_8bit(pc.dac()[i]);
        const auto& memory = pc.frame_buffer();
        uint8_t* out = video_.data() + at;
        for (std::size_t p = 0; p < kFrameBytes / 3; ++p) {
            std::memcpy(out + 3 * p, colours + 3 * memory[p], 3);
        }
    }
    pump(kFramesAhead * kFrameBytes);
}

void VideoWriter::sound(const std::vector<int16_t>& mix) {
    if (failed_ || mix.size() <= samples_taken_) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(mix.data() + samples_taken_);
    audio_.insert(audio_.end(), bytes, bytes + (mix.size() - samples_taken_) * 2);
    samples_taken_ = mix.size();
}

void VideoWriter::more_sound(const std::vector<int16_t>& samples) {
    if (failed_ || samples.empty()) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    audio_.insert(audio_.end(), bytes, bytes + samples.size() * 2);
    samples_taken_ += samples.size();
}

void VideoWriter::pump(std::size_t keep, bool all) {
    for (;;) {
        // What has gone out is dropped from the front once it is a good part of the buffer.
        if (video_sent_ > (1u << 22) || video_sent_ == video_.size()) {
            video_.erase(video_.begin(), video_.begin() + std::ptrdiff_t(video_sent_));
            video_sent_ = 0;
        }
        if (audio_sent_ > (1u << 20) || audio_sent_ == audio_.size()) {
            audio_.erase(audio_.begin(), audio_.begin() + std::ptrdiff_t(audio_sent_));
            audio_sent_ = 0;
        }
        const bool video_waits = video_.size() - video_sent_ > keep;
        const bool audio_waits = audio_sent_ < audio_.size();
        if (!video_waits && !audio_waits) return;
        // Waits only while too much of the picture waits; the sound goes as it can.
        pollfd fds[2] = {{video_fd_, short(video_sent_ < video_.size() ? POLLOUT : 0), 0},
                         {sound_fd_, short(audio_waits ? POLLOUT : 0), 0}};
        const int ready = ::poll(fds, 2, video_waits || all ? kStallMs : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && (video_waits || all)) {
            failed_ = true;
            stop_child();
            throw VideoError("ffmpeg took nothing for a minute; the video is not written");
        }
        if (ready < 0) {
            failed_ = true;
            stop_child();
            throw VideoError(system_error("cannot wait for ffmpeg"));
        }
        if (ready == 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
            std::vector<uint8_t>& buffer = i == 0 ? video_ : audio_;
            std::size_t& sent = i == 0 ? video_sent_ : audio_sent_;
            const ssize_t n = ::write(fds[i].fd, buffer.data() + sent, buffer.size() - sent);
            if (n > 0) {
                sent += std::size_t(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // ffmpeg stopped reading; its own message is on standard error.
                failed_ = true;
                stop_child();
                throw VideoError("ffmpeg stopped reading; the video is not written");
            }
        }
        if (!video_waits && !all) return;
    }
}

void VideoWriter::finish() {
    if (failed_) throw VideoError("the video is not written");
    pump(0, true);
    stop_child(); // closes the pipes, so that ffmpeg sees both streams end
    if (place_.in_place) return;
    if (unnamed_fd_ >= 0) {
        // The whole file gets a name of its own beside the target, then the target's.
        const int fd = create_temporary(place_.target, temporary_, 0600);
        if (fd >= 0) ::close(fd);
        const std::string from = "/proc/self/fd/" + std::to_string(unnamed_fd_);
        if (fd < 0 || ::unlink(temporary_.path.c_str()) != 0 ||
            ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temporary_.path.c_str(),
                     AT_SYMLINK_FOLLOW) != 0) {
            const std::string why = system_error("cannot write '" + options_.path + "'");
            remove_temporary(temporary_);
            drop_unnamed();
            throw VideoError(why);
        }
        drop_unnamed();
    }
    if (std::rename(temporary_.path.c_str(), place_.target.c_str()) != 0) {
        const std::string why =
            system_error("cannot put the video in place as '" + options_.path + "'");
        remove_temporary(temporary_);
        throw VideoError(why);
    }
    forget_temporary(temporary_);
}

} // namespace showtool
