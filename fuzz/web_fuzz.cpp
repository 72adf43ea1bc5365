// showtool web: any bytes as a show file, its page written into a folder of the
// process's own from a stand-in site, the song it names found beside it or carried in
// it, or refused in words.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "showtool.h"

namespace {

// A site with every file that web copies; the page holds the marker it fills in.
const std::string& stand_in_site() {
    static const std::string site = [] {
        const std::string& dir = fuzz::scratch_folder("site");
        std::filesystem::create_directories(dir);
        const std::string page = "<html><head><meta name=\"musicshow-show\" content=\"\">"
                                 "</head></html>\n";
        for (const char* f : {"musicshow.js", "musicshow.css", "sound-worklet.js",
                              "musicshow-core.js", "musicshow-core.wasm"})
            fuzz::write_file(dir + "/" + f, reinterpret_cast<const uint8_t*>("x"), 1);
        fuzz::write_file(dir + "/index.html", reinterpret_cast<const uint8_t*>(page.data()),
                         page.size());
        return dir;
    }();
    return site;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& site = stand_in_site();
    const std::string& path = fuzz::write_scratch("show", data, size);
    const std::string& out = fuzz::scratch_folder("page");
    showtool::run({"web", path, "-o", out, "--site", site});
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    return 0;
}
