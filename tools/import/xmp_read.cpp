// libxmp's module structure copied into import's types, with what libxmp leaves to its
// player found out: the clock at which its notes play, and whether slides are linear.
#include "import/xmp_read.h"

#include <sys/stat.h>
#include <xmp.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace showtool::import {

namespace {

struct Context {
    xmp_context c = xmp_create_context();
    bool loaded = false;
    ~Context() {
        if (loaded) xmp_release_module(c);
        xmp_free_context(c);
    }
};

std::string load_failure(int code, std::span<const uint8_t> file) {
    const std::string type = module_type(file);
    switch (-code) {
    case XMP_ERROR_FORMAT:
        return "libxmp knows no module format in it (" + std::to_string(file.size()) + " bytes)";
    case XMP_ERROR_LOAD:
        return !type.empty()
                   ? "libxmp takes it for " + type + " but cannot load it: damaged or cut short"
                   : "libxmp cannot load it: damaged or cut short";
    case XMP_ERROR_DEPACK:
        return "libxmp cannot unpack it";
    case XMP_ERROR_SYSTEM:
        return std::string("libxmp: ") + std::strerror(xmp_syserrno());
    default:
        return "libxmp refuses it (error " + std::to_string(-code) + ")";
    }
}

// Where libxmp's format is one of these trackers' own, its effects follow that
// tracker's rules; the rest (the Amiga's formats and their packers) ProTracker's.
Family family_of(const std::string& type) {
    if (type.find(" S3M") != std::string::npos) return Family::ScreamTracker;
    if (type.find(" XM") != std::string::npos) return Family::FastTracker;
    if (type.find(" IT") != std::string::npos) return Family::Impulse;
    return Family::Amiga;
}

// The header's own flag for linear slides: bit 0 of an XM's flags at 74, bit 3 of an
// IT's at 44. libxmp keeps it for its player.
bool linear_slides(std::span<const uint8_t> f, Family family) {
    if (family == Family::FastTracker && f.size() > 75 &&
        std::memcmp(f.data(), "Extended Module: ", 17) == 0)
        return f[74] & 1;
    if (family == Family::Impulse && f.size() > 45 && std::memcmp(f.data(), "IMPM", 4) == 0)
        return f[44] & 8;
    return false;
}

std::string name_of(const char* text, std::size_t n) {
    std::string s(text, strnlen(text, n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// libxmp's player plays each format at its own clock (the Amiga's at PAL's). It says
// so nowhere but in its sound, so play key 60 of the instrument with the longest sample
// on channel 0 for a few frames and see how far the sample position moves.
double measured_middle_rate(xmp_context c, const Module& m) {
    int best = -1;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < m.instruments.size(); ++i) {
        const Instrument& in = m.instruments[i];
        const uint8_t sub = in.key_sub[60];
        if (sub >= in.subs.size() || in.subs[sub].sample < 0) continue;
        const Sample& s = m.samples[std::size_t(in.subs[sub].sample)];
        const std::size_t len = s.loops ? s.loop_end : s.data.size();
        if (len > longest) {
            longest = len;
            best = int(i);
        }
    }
    if (best < 0 || longest < 64) return 0;
    constexpr int kRate = 48000;
    if (xmp_start_player(c, kRate, XMP_FORMAT_MONO) != 0) return 0;
    xmp_frame_info fi;
    xmp_play_frame(c);
    xmp_event e{};
    e.note = 61;
    e.ins = uint8_t(best + 1);
    xmp_inject_event(c, 0, &e);
    xmp_play_frame(c);
    xmp_get_frame_info(c, &fi);
    const int row = fi.row;
    const unsigned start = fi.channel_info[0].position;
    unsigned last = start;
    long frames = 0, counted = 0;
    for (int f = 0; f < 16; ++f) {
        xmp_play_frame(c);
        xmp_get_frame_info(c, &fi);
        const unsigned pos = fi.channel_info[0].position;
        if (fi.row != row || pos <= last) break;
        frames += fi.buffer_size / 2;
        last = pos;
        counted = frames;
    }
    xmp_end_player(c);
    if (counted == 0 || last - start < 32) return 0;
    const Instrument& in = m.instruments[std::size_t(best)];
    const SubInstrument& sub = in.subs[in.key_sub[60]];
    const double transpose = sub.transpose + in.key_transpose[60] + sub.finetune / 128.0;
    return double(last - start) * kRate / double(counted) / std::exp2(transpose / 12);
}

void copy_patterns(const xmp_module& x, Module& m) {
    for (int p = 0; p < x.pat; ++p) {
        const xmp_pattern* xp = x.xxp[p];
        Pattern pat;
        pat.rows = xp ? xp->rows : 0;
        pat.cells.resize(std::size_t(pat.rows * m.channels));
        for (int ch = 0; ch < m.channels && xp; ++ch) {
            const xmp_track* t = x.xxt[xp->index[ch]];
            for (int r = 0; r < pat.rows && t && r < t->rows; ++r) {
                const xmp_event& e = t->event[r];
                pat.cells[std::size_t(r * m.channels + ch)] = {e.note, e.ins, e.vol, e.fxt,
                                                               e.fxp,  e.f2t, e.f2p};
            }
        }
        m.patterns.push_back(std::move(pat));
    }
}

void copy_instruments(const xmp_module& x, Module& m) {
    for (int i = 0; i < x.ins; ++i) {
        const xmp_instrument& xi = x.xxi[i];
        Instrument in;
        in.name = name_of(xi.name, sizeof xi.name);
        in.volume = xi.vol;
        in.envelope = (xi.aei.flg & XMP_ENVELOPE_ON) && xi.aei.npt > 1;
        for (int k = 0; k < XMP_MAX_KEYS; ++k) {
            in.key_sub[std::size_t(k)] = xi.map[k].ins;
            in.key_transpose[std::size_t(k)] = xi.map[k].xpo;
        }
        for (int s = 0; s < xi.nsm; ++s) {
            const xmp_subinstrument& xs = xi.sub[s];
            const bool valid = xs.sid >= 0 && xs.sid < x.smp;
            in.subs.push_back({xs.vol, xs.gvl, xs.xpo, xs.fin, valid ? xs.sid : -1});
        }
        m.instruments.push_back(std::move(in));
    }
    for (int s = 0; s < x.smp; ++s) {
        const xmp_sample& xs = x.xxs[s];
        Sample out;
        out.name = name_of(xs.name, sizeof xs.name);
        out.sixteen_bits = xs.flg & XMP_SAMPLE_16BIT;
        if (xs.data && xs.len > 0 && !(xs.flg & XMP_SAMPLE_SYNTH)) {
            out.data.resize(std::size_t(xs.len));
            for (int k = 0; k < xs.len; ++k) {
                int16_t v;
                if (out.sixteen_bits)
                    std::memcpy(&v, xs.data + 2 * k, 2);
                else
                    v = int16_t(int8_t(xs.data[k]) * 256);
                out.data[std::size_t(k)] = v;
            }
        }
        const bool loop = xs.flg & XMP_SAMPLE_LOOP, sustain = xs.flg & XMP_SAMPLE_SLOOP;
        out.loops = (loop || sustain) && xs.lpe > xs.lps && xs.lps >= 0 && xs.lpe <= xs.len;
        out.sustain_loop_only = out.loops && !loop;
        out.ping_pong = out.loops && (xs.flg & (XMP_SAMPLE_LOOP_BIDIR | XMP_SAMPLE_SLOOP_BIDIR));
        if (out.loops) {
            out.loop_start = uint32_t(xs.lps);
            out.loop_end = uint32_t(xs.lpe);
        }
        m.samples.push_back(std::move(out));
    }
}

// libxmp's loaders and tests of packed formats make a temporary file and leave the
// process's umask at 0177 after it, which would make every file written after them
// private: the call runs with the umask put back after it.
template <typename Call> int keeping_umask(Call call) {
    const mode_t umask_before = ::umask(0);
    ::umask(umask_before);
    const int code = call();
    ::umask(umask_before);
    return code;
}

} // namespace

std::string module_type(std::span<const uint8_t> file) {
    xmp_test_info info{};
    const int code = keeping_umask(
        [&] { return xmp_test_module_from_memory(file.data(), long(file.size()), &info); });
    if (code != 0) return {};
    info.type[sizeof info.type - 1] = '\0';
    return info.type[0] ? info.type : "a module";
}

Module read_module(std::span<const uint8_t> file) {
    Context ctx;
    const int code = keeping_umask(
        [&] { return xmp_load_module_from_memory(ctx.c, file.data(), long(file.size())); });
    if (code != 0) throw ModuleError(load_failure(code, file));
    ctx.loaded = true;
    xmp_module_info info;
    xmp_get_module_info(ctx.c, &info);
    const xmp_module& x = *info.mod;
    Module m;
    m.title = name_of(x.name, sizeof x.name);
    m.type = name_of(x.type, sizeof x.type);
    m.family = family_of(m.type);
    m.linear_slides = linear_slides(file, m.family);
    m.channels = x.chn;
    m.speed = x.spd;
    m.bpm = x.bpm;
    m.restart = x.rst;
    m.volume_base = info.vol_base > 0 ? info.vol_base : 64;
    m.orders.assign(x.xxo, x.xxo + std::min(x.len, XMP_MAX_MOD_LENGTH));
    m.duration_ms = info.num_sequences > 0 ? uint32_t(info.seq_data[0].duration) : 0;
    copy_patterns(x, m);
    copy_instruments(x, m);
    // ScreamTracker, FastTracker and Impulse Tracker play key 60 at 8363 Hz; the
    // Amiga's formats at PAL's clock, but some of the formats that libxmp counts among
    // them are the PC's: the measure tells, snapped to the nearer of the two.
    if (m.family == Family::Amiga) {
        constexpr double kPal = 3546895.0 / 428, kPc = 8363;
        const double measured = measured_middle_rate(ctx.c, m);
        m.middle_rate = measured > 0 && std::fabs(std::log(measured / kPc)) <
                                            std::fabs(std::log(measured / kPal))
                            ? kPc
                            : kPal;
    }
    return m;
}

} // namespace showtool::import
