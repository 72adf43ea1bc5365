/*
 * Makes a 320 x 200 GIF87a from a PNG or GIF, or passes a GIF87a through untouched when the show
 * can draw it as it is. A source that needs converting is decoded to RGBA, given a place on the
 * screen, scaled by area, reduced to the palette entries left free, and encoded by giflib into
 * memory. The effects draw with fixed palette entries, so much of the care here goes into which
 * entry a pixel gets, not just which colour. The count of pixels in the level bars' entries
 * travels along and ends up in the result. Failures are thrown as PackError, after the C
 * libraries' objects are released.
 */
#include <gif_lib.h>
#include <libimagequant.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/files.h"
#include "common/gif_read.h"
#include "common/picture_drawn.h"
#include "pack/bar_panel.h"
#include "pack/pack.h"
#include "presentation/palette_entries.h"

namespace showtool {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // 4 bytes a pixel
    std::size_t bar_pixels = 0;  // of a GIF: its first image's pixels in the bars' entries
};

// Both decoders read the bytes already read, so that the picture is the file as it was.
// Each checks the size its header declares before it sizes anything from it.
Rgba decode_png(const std::string& path, const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    auto why = [&] { return image.message[0] ? std::string(image.message) : "damaged PNG data"; };
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw PackError("cannot read PNG '" + path + "': " + why());
    // The header has been read but no pixels yet, so a huge declared size is refused before memory
    // is set aside for it. libpng still holds its reading state here, hence the free.
    if (const std::string big = picture_size_refusal(image.width, image.height); !big.empty()) {
        png_image_free(&image);
        throw PackError("picture '" + path + "' is " + big);
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: 320 x
    // 200 in RGBA is 256000 bytes.
    image.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        const std::string message = why();
        png_image_free(&image);
        throw PackError("cannot read PNG '" + path + "': " + message);
    }
    return out;
}

// Why the show would not draw this GIF87a as it should, or empty when it would.
std::string unfit_for_show(const GifFacts& gif) {
    const GifImageFacts& d = gif.first;
    if (gif.screen_width != kWidth || gif.screen_height != kHeight)
        return std::to_string(gif.screen_width) + " x " + std::to_string(gif.screen_height);
    if (d.left != 0 || d.top != 0 || d.width != kWidth || d.height != kHeight)
        return "its image does not fill the screen";
    if (d.interlaced) return "interlaced";
    if (!gif.global_table) return "no global colour table";
    if (!d.local_colours.empty()) return "a local colour table";
    return {};
}

// The same, and where the show's own decoder would draw it otherwise than giflib.
std::string unfit_for_show(const GifFacts& gif, const Bytes& file) {
    // The facts already at hand are tested first; the file's bytes are gone through only when
    // those raise no objection.
    if (std::string why = unfit_for_show(gif); !why.empty()) return why;
    if (std::string why = drawn_otherwise(file); !why.empty()) return "the show " + why;
    return {};
}

// The first image over a black screen of the GIF's size, drawn as its rows are decoded;
// transparent pixels black. The screen's size was checked before it is sized here.
Rgba decode_gif(const std::string& path, const Bytes& file, GifFacts& facts) {
    Rgba out;
    const std::vector<GifColorType>* map = nullptr;
    auto no_colours = [&] { return PackError("GIF '" + path + "' has no colour table"); };
    facts = read_gif(file, [&](const GifFacts& f, int y, std::span<const uint8_t> row) {
        // Set up on the first row, when the header's facts are known. A local colour table wins
        // over the global one, and a null `map` afterwards means that no row ever came.
        if (!map) {
            map = !f.first.local_colours.empty() ? &f.first.local_colours : &f.global_colours;
            if (map->empty()) throw no_colours();
            out.width = f.screen_width;
            out.height = f.screen_height;
            out.pixels.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);
            // Every fourth byte is alpha: the screen starts as opaque black, which shows wherever
            // the image does not reach.
            for (std::size_t p = 3; p < out.pixels.size(); p += 4) out.pixels[p] = 255;
        }
        // Rows and columns count from the image's own corner, so its offset is added, and what
        // falls off the screen is dropped.
        const int sy = f.first.top + y;
        if (y < 0 || sy >= out.height) return;
        for (int x = 0; x < int(row.size()); ++x) {
            const int sx = f.first.left + x;
            if (sx >= out.width) break;
            const int index = row[std::size_t(x)];
            // Counted before the transparency test, so a transparent pixel whose index is a bar
            // entry counts too; pixels off the screen do not.
            out.bar_pixels += presentation::level_bar_entry(index);
            // An index beyond the colour table has no colour to show and leaves the pixel black.
            if (index == f.first.transparent || index >= int(map->size())) continue;
            uint8_t* o =
                &out.pixels[(std::size_t(sy) * std::size_t(out.width) + std::size_t(sx)) * 4];
            const GifColorType& c = (*map)[std::size_t(index)];
            o[0] = c.Red;
            o[1] = c.Green;
            o[2] = c.Blue;
        }
    });
    // Both cases carry their text in `fault`, so the size refusal has to be tested first to get
    // its own wording.
    if (facts.too_big) throw PackError("picture '" + path + "': " + facts.fault);
    if (!facts.fault.empty()) throw PackError("cannot read GIF '" + path + "': " + facts.fault);
    if (facts.images < 1) throw PackError("GIF '" + path + "' holds no image");
    if (facts.first.width == 0 || facts.first.height == 0)
        throw PackError("GIF '" + path + "': its first image is " +
                        std::to_string(facts.first.width) + " x " +
                        std::to_string(facts.first.height) + " pixels, which shows nothing");
    if (!map) throw no_colours();
    return out;
}

// A part of the source, in source pixels (fractions allowed).
struct Area {
    double left, top, width, height;
};

// Area-weighted scaling of `from` to width x height pixels, alpha laid over black.
std::vector<uint8_t> scale_area(const Rgba& in, Area from, int width, int height) {
    std::vector<uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
    const double fx = from.width / width, fy = from.height / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = from.top + y * fy, y1 = from.top + (y + 1) * fy;
        for (int x = 0; x < width; ++x) {
            // From 480 to 320 wide, fx is 1.5 and output pixel 1 covers 1.5 to 3: source pixel 1
            // weighs 0.5 and source pixel 2 weighs 1.
            const double x0 = from.left + x * fx, x1 = from.left + (x + 1) * fx;
            double sum[3] = {0, 0, 0}, weight = 0;
            // The end is rounded up to take in a partly covered last row, and the test against the
            // height stops a rounding error from reading past the picture.
            for (int sy = int(y0); sy < int(std::ceil(y1)) && sy < in.height; ++sy) {
                const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
                for (int sx = int(x0); sx < int(std::ceil(x1)) && sx < in.width; ++sx) {
                    const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
                    const uint8_t* p =
                        &in.pixels[(std::size_t(sy) * std::size_t(in.width) + sx) * 4];
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) sum[c] += w * a * p[c];
                    // The weight leaves alpha out, which is what lays the colour over black: white
                    // at alpha 128 comes out as 128, not 255.
                    weight += w;
                }
            }
            uint8_t* o = &out[(std::size_t(y) * std::size_t(width) + x) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = uint8_t(std::clamp(std::lround(sum[c] / std::max(weight, 1e-9)), 0L, 255L));
            o[3] = 255;
        }
    }
    return out;
}

// Where the picture goes on the screen, and which part of it: the screen is seen at
// 4:3, so a screen pixel stands 1.2 times as tall as it is wide, while a picture's
// pixels are taken as square. A picture of 320 x 200 is a screen already.
struct Placement {
    Area from;
    int left = 0, top = 0, width = kWidth, height = kHeight;
};

Placement place(const Rgba& in, Fit fit) {
    const double w = in.width, h = in.height;
    Placement p{{0, 0, w, h}};
    if (fit == Fit::stretch || (in.width == kWidth && in.height == kHeight)) return p;
    constexpr double kSeenHeight = kHeight * 1.2; // 240: the screen as seen, 4:3
    if (fit == Fit::letterbox) {
        // The smaller scale lets the whole picture fit. For 400 x 400 it is min(0.8, 0.6) = 0.6,
        // giving a width of 240 and a height of 400 * 0.6 / 1.2 = 200, with 40 black columns on
        // each side.
        const double s = std::min(kWidth / w, kSeenHeight / h);
        p.width = std::clamp(int(std::lround(w * s)), 1, kWidth);
        // A very flat picture could round to no rows at all, so at least one is kept.
        p.height = std::clamp(int(std::lround(h * s / 1.2)), 1, kHeight);
        p.left = (kWidth - p.width) / 2;
        p.top = (kHeight - p.height) / 2;
    } else {
        // The larger scale fills the screen and cuts the overhang evenly. For 400 x 400 it is 0.8,
        // so all 400 columns are used but only 240 / 0.8 = 300 rows, starting at row 50.
        const double s = std::max(kWidth / w, kSeenHeight / h);
        const double seen_w = std::min(w, kWidth / s), seen_h = std::min(h, kSeenHeight / s);
        p.from = {(w - seen_w) / 2, (h - seen_h) / 2, seen_w, seen_h};
    }
    return p;
}

// Colours for the effects' entries in a converted picture: shaded gold letters, the
// font's shapes, and the bars as the panel has them, from green to red.
GifColorType effect_colour(int e) {
    using namespace presentation;
    // Components are given from 0 to 63 and spread over 0 to 255, so 63 becomes 255 and 32 becomes
    // 129. Anything above 63 would wrap in the byte.
    auto six = [](int r, int g, int b) {
        return GifColorType{uint8_t(r * 255 / 63), uint8_t(g * 255 / 63), uint8_t(b * 255 / 63)};
    };
    if (level_bar_entry(e)) {
        const auto c = bar_panel_colour(e);
        return six(c[0], c[1], c[2]);
    }
    if (kFontShadingEntries.holds(e)) {
        const int t = e - kFontShadingEntries.first; // 0 to 24, dark to bright
        // Runs from (18, 8, 0) at t = 0 to (63, 60, 30) at t = 24.
        return six(18 + t * 45 / 24, 8 + t * 52 / 24, t * 30 / 24);
    }
    if (kFontCrossEntries.holds(e)) {
        const int t = e - kFontCrossEntries.first;
        return six(20 + t * 14, 40 + t * 7, 63);
    }
    if (kFontBlockEntries.holds(e)) {
        const int t = e - kFontBlockEntries.first;
        return six(24 + t * 9, 24 + t * 9, 24 + t * 9);
    }
    if (kFontColourBlockEntries.holds(e)) {
        const int t = e - kFontColourBlockEntries.first; // 0 to 31 round the colour wheel
        // Red at t = 0, yellow at 11, green at 21 and nearly back to red at 31, while blue stays
        // at 32.
        const int r = t < 11 ? 63 : t < 21 ? 63 - (t - 11) * 6 : (t - 21) * 6;
        const int g = t < 11 ? t * 6 : t < 21 ? 63 : 63 - (t - 21) * 6;
        return six(std::clamp(r, 0, 63), std::clamp(g, 0, 63), 32);
    }
    return {0, 0, 0};
}

// `pixels` must hold 320 * 200 entries, one byte each; the size is not checked here.
Bytes write_gif87a(const std::vector<uint8_t>& pixels,
                   const std::array<GifColorType, 256>& colours) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            // giflib hands over the file piece by piece, and `out` is whole only once
            // EGifCloseFile has written the trailer.
            auto* o = static_cast<Bytes*>(g->UserData);
            o->insert(o->end(), data, data + n);
            return n;
        },
        &error);
    if (!gif) throw PackError(std::string("cannot write GIF: ") + GifErrorString(error));
    // The version goes out with the screen descriptor, so it has to be chosen before that.
    EGifSetGifVersion(gif, false);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = map && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(kWidth);
    for (int y = 0; ok && y < kHeight; ++y) {
        // EGifPutLine wants a row that it may write to, so the constant pixels are copied out
        // first.
        std::memcpy(row.data(), &pixels[std::size_t(y) * kWidth], kWidth);
        ok = EGifPutLine(gif, row.data(), kWidth) == GIF_OK;
    }
    // The screen descriptor took its own copy of the map, so this one is freed whether or not the
    // writing went well.
    if (map) GifFreeMapObject(map);
    // The close stands first in the test so that it runs, and frees `gif`, even when a row has
    // failed.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        throw PackError(std::string("cannot write GIF: ") + GifErrorString(error));
    return out;
}

// 256 colours with libimagequant, into the entries that the effects (and the bars'
// panel, where it is painted) leave free; the rest of the screen, where the picture does
// not reach, in entry 0, black.
Bytes quantize_to_gif(const std::vector<uint8_t>& rgba, const Placement& at,
                      bool keep_effect_entries, const BarPlace* panel, std::size_t& bar_pixels) {
    const bool bars = at.width != kWidth || at.height != kHeight;
    auto panel_entry = [&](int e) {
        return panel && (e == kBarPanelEntry || e == kBarPanelFrameEntry);
    };
    // Translates the quantizer's colour numbers into palette entries. With black borders and
    // nothing else kept free it holds 1 to 255, so colour 0 lands in entry 1 and entry 0 stays
    // black.
    std::vector<int> entries;
    for (int e = 0; e < 256; ++e)
        if ((!keep_effect_entries || !presentation::effect_entry(e)) && !(bars && e == 0) &&
            !panel_entry(e))
            entries.push_back(e);

    liq_attr* attr = liq_attr_create();
    if (!attr) throw PackError("cannot quantize the picture: no memory");
    liq_set_max_colors(attr, int(entries.size()));
    // libimagequant refers to these pixels without copying them, so `rgba` has to outlive the
    // image.
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), at.width, at.height, 0);
    liq_result* result = nullptr;
    if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
        if (image) liq_image_destroy(image);
        liq_attr_destroy(attr);
        throw PackError("cannot quantize the picture");
    }
    liq_set_dithering_level(result, 1.0f);
    std::vector<uint8_t> indices(std::size_t(at.width) * std::size_t(at.height));
    const liq_error remapped =
        liq_write_remapped_image(result, image, indices.data(), indices.size());
    // Fetched after the remapping, which may still adjust the colours. The palette belongs to
    // `result`, so its colours and count are taken out before that is destroyed.
    const liq_palette* palette = liq_get_palette(result);
    std::array<GifColorType, 256> colours{};
    // Every entry first gets its effect colour, or black, and the picture's colours then overwrite
    // the entries it was given. What the quantizer leaves unused keeps the first value.
    for (int e = 0; e < 256; ++e) colours[std::size_t(e)] = effect_colour(e);
    for (unsigned i = 0; i < palette->count && i < entries.size(); ++i)
        colours[std::size_t(entries[i])] = {palette->entries[i].r, palette->entries[i].g,
                                            palette->entries[i].b};
    if (bars) colours[0] = {0, 0, 0};
    const unsigned count = palette->count;
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    // Tested only after everything is released, so that the throw leaks nothing. More colours than
    // entries would send the lookup below out of range.
    if (remapped != LIQ_OK || count > entries.size())
        throw PackError("cannot quantize the picture");
    std::vector<uint8_t> screen(std::size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
            screen[std::size_t(at.top + y) * kWidth + std::size_t(at.left + x)] =
                uint8_t(entries[indices[std::size_t(y) * std::size_t(at.width) + std::size_t(x)]]);
    // Painted over the finished picture. Its two entries were kept out of `entries`, so setting
    // their colours here changes no pixel of the picture.
    if (panel) {
        paint_bar_panel(screen, panel->left, panel->top);
        for (int e : {kBarPanelEntry, kBarPanelFrameEntry}) {
            const auto c = bar_panel_colour(e);
            colours[std::size_t(e)] = {uint8_t(c[0] * 255 / 63), uint8_t(c[1] * 255 / 63),
                                       uint8_t(c[2] * 255 / 63)};
        }
    }
    // Counted on the finished screen, so bar entries that come with the panel are included.
    bar_pixels =
        std::size_t(std::count_if(screen.begin(), screen.end(), presentation::level_bar_entry));
    return write_gif87a(screen, colours);
}

} // namespace

Bytes screen_gif87a(const std::vector<uint8_t>& pixels, const Colours& colours) {
    // The writer reads 64000 entries without checking, so the size is settled here.
    if (pixels.size() != std::size_t(kWidth) * kHeight)
        throw PackError("a screen picture is 320 x 200 pixels");
    std::array<GifColorType, 256> gif{};
    for (std::size_t e = 0; e < gif.size(); ++e)
        gif[e] = {colours[e][0], colours[e][1], colours[e][2]};
    return write_gif87a(pixels, gif);
}

PackedPicture convert_picture(const std::string& path, const Bytes& file, bool keep_effect_entries,
                              Fit fit, const std::optional<BarPlace>& panel) {
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PackedPicture out;
    Rgba source;
    // The kind is told by the file's first bytes, not by its name.
    if (file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0) {
        source = decode_png(path, file);
        out.how = "PNG " + std::to_string(source.width) + " x " + std::to_string(source.height);
    } else if (file.size() >= 6 && std::memcmp(file.data(), "GIF8", 4) == 0) {
        GifFacts gif;
        // Even a GIF that will be passed through is decoded, which brings damage to light and
        // counts its bar pixels.
        source = decode_gif(path, file, gif);
        if (gif.version == "GIF87a") {
            const std::string why = unfit_for_show(gif, file);
            if (why.empty()) {
                // The file's own bytes go on, and the function returns before any panel is
                // painted.
                out.gif = file;
                out.bar_pixels = source.bar_pixels;
                out.how = "GIF87a 320 x 200, used as it is";
                return out;
            }
            out.how = "GIF87a (" + why + ")";
        } else {
            out.how = gif.version + " " + std::to_string(gif.screen_width) + " x " +
                      std::to_string(gif.screen_height);
        }
    } else {
        throw PackError("picture '" + path + "' is neither a PNG nor a GIF");
    }
    const Placement at = place(source, fit);
    // A panel is painted only where the effects' entries are kept. The pointer leads into the
    // caller's optional, which outlasts the call.
    const BarPlace* painted = keep_effect_entries && panel ? &*panel : nullptr;
    out.gif = quantize_to_gif(scale_area(source, at.from, at.width, at.height), at,
                              keep_effect_entries, painted, out.bar_pixels);
    out.converted = true;
    out.panel = painted != nullptr;
    out.how += ", converted to GIF87a 320 x 200";
    // A 400 x 400 PNG in letterbox ends as "PNG 400 x 400, converted to GIF87a 320 x 200 (240 x
    // 200 of it the picture, the rest black)".
    if (at.width != kWidth || at.height != kHeight)
        out.how += " (" + std::to_string(at.width) + " x " + std::to_string(at.height) +
                   " of it the picture, the rest black)";
    else if (fit == Fit::crop && (at.from.width < source.width || at.from.height < source.height))
        out.how += " (cut to fill it)";
    return out;
}

PackedPicture load_picture(const std::string& path, bool keep_effect_entries, Fit fit,
                           const std::optional<BarPlace>& panel) {
    // The file is read once, under a size limit; from there on `path` serves only for messages.
    return convert_picture(path, read_file(path, kMaxPictureFileBytes, "picture"),
                           keep_effect_entries, fit, panel);
}

} // namespace showtool
