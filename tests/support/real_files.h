// Test helper: the real files that end-to-end tests run over. The corpus's where it is
// there; else what this build made of demo/: its demo.stm and the default show's
// picture, so that the end-to-end tests run on a machine without the corpus too.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The first of the two that exists, or empty.
inline std::string real_file(const std::filesystem::path& in_corpus,
                             const std::filesystem::path& in_build) {
    std::error_code ec;
    for (const auto& p : {in_corpus, in_build})
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    return {};
}

// A song with notes on every channel.
inline std::string real_song() {
    return real_file(std::filesystem::path(MUSICSHOW_CORPUS) / "songs" / "axel_f.stm",
                     std::filesystem::path(MUSICSHOW_BINARY_DIR) / "demo.stm");
}

// A 320 x 200 GIF87a picture.
inline std::string real_picture() {
    return real_file(std::filesystem::path(MUSICSHOW_CORPUS) / "pictures" / "c_astro.gif",
                     std::filesystem::path(MUSICSHOW_BINARY_DIR) / "demo-sources" / "picture.gif");
}

// Why a test that needs one skips.
inline std::string no_real_file(const char* what) {
    return std::string("no corpus ") + what + " in " + MUSICSHOW_CORPUS +
           ", and the build holds no default show's (" + MUSICSHOW_BINARY_DIR + ")";
}

} // namespace test_support
