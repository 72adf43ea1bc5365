/* The time from a program's start (or from a key written to its standard input) to the
   first sound that the sound server plays for it, heard on the server's monitor source.

   Usage: first_sound [--key CHAR --key-after SECONDS] [--lead MS] [--stop SECONDS]
                      [--device SOURCE] -- PROGRAM [ARGS...]

   The monitor is recorded in 5 ms fragments from 2.5 s before the program starts, which
   also holds the sink at that latency, as a desktop's low-latency client or a card
   that rewinds would: a null sink that nobody listens to renders 2 s ahead, and a new
   stream is heard only after that block (up to 2 s late, whoever plays). A sample is
   placed at its arrival, which for a null sink is when it was played. --lead takes off the song's
   own silence before its first sound (a render of it tells that). With --stop, a space
   goes to the program's input that many seconds after the sound began, and its input
   closes; without it the program ends by itself, and a second line tells how long it
   was heard, from the first sound to the last one (a sound server drops what a stream
   held unplayed when its program ends). Prints:
     first sound: D ms after the start|key (lead L ms taken off)
     heard for: H ms
   and exits with 1 if no sound came within 20 s. */
#define _GNU_SOURCE
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kRate = 48000, kFragment = 240, kThreshold = 64 };

static int fail(pa_context* context) {
    fprintf(stderr, "first_sound: cannot record the monitor: %s\n",
            pa_strerror(pa_context_errno(context)));
    return 2;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    const char* device = NULL;
    int key = 0;
    double key_after = 0, lead_ms = 0, stop_after = -1;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) break;
        if (strcmp(argv[i], "--key") == 0)
            key = argv[++i][0];
        else if (strcmp(argv[i], "--key-after") == 0)
            key_after = atof(argv[++i]);
        else if (strcmp(argv[i], "--lead") == 0)
            lead_ms = atof(argv[++i]);
        else if (strcmp(argv[i], "--stop") == 0)
            stop_after = atof(argv[++i]);
        else if (strcmp(argv[i], "--device") == 0)
            device = argv[++i];
        else
            break;
    }
    if (i >= argc || strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        fprintf(stderr, "usage: first_sound [--key C --key-after S] [--lead MS] [--stop S] "
                        "[--device SOURCE] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    char** program = argv + i + 1;

    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "first_sound");
    if (pa_context_connect(context, NULL, PA_CONTEXT_NOFLAGS, NULL) < 0) return fail(context);
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return fail(context);
        pa_mainloop_iterate(loop, 1, NULL);
    }
    pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr;
    memset(&attr, 0xff, sizeof attr);
    attr.fragsize = kFragment * 2;
    pa_stream* in = pa_stream_new(context, "monitor", &spec, NULL);
    if (!in || pa_stream_connect_record(in, device ? device : "@DEFAULT_MONITOR@", &attr,
                                        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                            PA_STREAM_AUTO_TIMING_UPDATE) < 0)
        return fail(context);
    while (pa_stream_get_state(in) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(in))) return fail(context);
        pa_mainloop_iterate(loop, 1, NULL);
    }
    /* Long enough for the sink to play out what it rendered ahead (up to 2 s while
       nobody listened) and then run at the monitor's 5 ms. */
    for (long long until = now_ns() + 2500000000LL; now_ns() < until;) {
        pa_mainloop_iterate(loop, 1, NULL);
        const void* data;
        size_t bytes;
        while (pa_stream_readable_size(in) > 0 && pa_stream_peek(in, &data, &bytes) == 0 && bytes)
            pa_stream_drop(in);
    }

    int input[2];
    if (pipe(input) != 0) return 2;
    signal(SIGPIPE, SIG_IGN);
    long long start = now_ns();
    pid_t child = fork();
    if (child == 0) {
        dup2(input[0], 0);
        close(input[0]);
        close(input[1]);
        execvp(program[0], program);
        _exit(127);
    }
    close(input[0]);
    long long key_at = key ? start + (long long)(key_after * 1e9) : 0;
    long long heard = 0, stop_at = 0, last = 0, exited_at = 0;
    int status = 0, exited = 0;
    /* After the program's end, what the sink had rendered of it is still heard. */
    while (!exited || now_ns() - exited_at < 300000000LL) {
        if (pa_mainloop_iterate(loop, 1, NULL) < 0) break;
        long long t = now_ns();
        if (key_at && t >= key_at) {
            if (write(input[1], &key, 1) != 1) break;
            start = t;
            key_at = 0;
        }
        /* A null sink renders its input as it plays it, so the last sample queued
           arrived now, as it was played, to within a fragment; those before it, one
           sample's time each earlier. */
        size_t behind = pa_stream_readable_size(in);
        const void* data;
        size_t bytes;
        while (behind > 0 && pa_stream_peek(in, &data, &bytes) == 0 && bytes) {
            long long first = t - (long long)(behind / 2) * 1000000000LL / kRate;
            behind = bytes < behind ? behind - bytes : 0;
            const short* s = data;
            size_t n = data ? bytes / 2 : 0;
            for (size_t k = 0; !key_at && k < n; ++k)
                if (s[k] > kThreshold || s[k] < -kThreshold) {
                    last = first + (long long)(k + 1) * 1000000000LL / kRate;
                    if (heard) continue;
                    heard = last - 1000000000LL / kRate;
                    if (stop_after >= 0) stop_at = heard + (long long)(stop_after * 1e9);
                }
            pa_stream_drop(in);
        }
        if (stop_at && t >= stop_at) {
            (void)!write(input[1], " ", 1);
            close(input[1]);
            input[1] = -1;
            stop_at = 0;
        }
        if (!heard && t - start > 20000000000LL) break;
        if (!exited && waitpid(child, &status, WNOHANG) == child) {
            exited = 1;
            exited_at = t;
        }
    }
    if (!exited) {
        if (input[1] >= 0) close(input[1]);
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    pa_stream_disconnect(in);
    pa_context_disconnect(context);
    if (!heard) {
        printf("first sound: none within 20 s\n");
        return 1;
    }
    printf("first sound: %.1f ms after the %s (lead %.1f ms taken off)\n",
           (heard - start) / 1e6 - lead_ms, key ? "key" : "start", lead_ms);
    if (stop_after < 0) printf("heard for: %.1f ms\n", (last - heard) / 1e6);
    return 0;
}
