// pack given a module of another format for its song: imported on the fly, the song
// written beside the show (--song) or carried in it (--embed-song), what the import
// changed said; a song in the show's layout and a file libxmp takes for no module
// are used as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/show_file.h"
#include "common/show_song.h"
#include "import/given_song.h"
#include "import/import.h"
#include "showtool.h"
#include "support/module_bytes.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using namespace moduletest;

// A module of one looping note in channel 0: key 60 in libxmp's numbering.
Module tune(int key60) {
    Module m;
    Sample s{"tone", triangle_bytes(1000, 10)};
    s.loop_length = 1000;
    m.samples.push_back(s);
    m.at(0, 0, 0) = {key60, 1, -1, 0, 0};
    return m;
}

struct Format {
    const char* extension;
    Bytes (*write)(const Module&);
    int key60;
};

const Format kFormats[] = {{"mod", mod_file, 12}, {"s3m", s3m_file, 48}, {"xm", xm_file, 48}};

// A folder for the small show, and a folder under it for the shows made here.
struct Kit {
    ts::ScratchDir dir;
    Kit() { fs::create_directory(dir.path / "shows"); }
    ts::Ran pack(const std::string& show, const showtool::Args& args) {
        return ts::pack_small_show(dir, show, args);
    }
    // The song that the show plays where it starts in its own folder, and its name.
    showtool::ShowSong song_of(const std::string& show) {
        return showtool::find_show_song(showtool::read_show(show),
                                        fs::path(show).parent_path().string());
    }
};

Bytes imported(const Bytes& module) {
    return showtool::import::import_module(module, {}).song;
}

TEST(PackImport, AModuleBesideTheShowIsImportedAndItsSongWrittenBesideIt) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        Kit k;
        const Bytes module = f.write(tune(f.key60));
        const std::string name = std::string("tune.") + f.extension;
        ts::write_file(k.dir.file("shows/" + name), module);
        const std::string show = k.dir.file("shows/show");
        const ts::Ran ran = k.pack(show, {"--song", name});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.err.find("showtool pack: " + k.dir.file("shows/" + name) +
                               ": imported as a song in the show's layout\n"),
                  std::string::npos)
            << ran.err;
        EXPECT_NE(ran.err.find("channels kept: 1 (1 notes)"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("showtool pack: wrote " + k.dir.file("shows/tune.stm") +
                               " (the song imported from " + k.dir.file("shows/" + name) + ")\n"),
                  std::string::npos)
            << ran.err;
        EXPECT_EQ(ran.err.find("holds no song"), std::string::npos) << ran.err;
        const showtool::ShowSong song = k.song_of(show);
        EXPECT_EQ(song.name, "tune.stm");
        EXPECT_TRUE(song.in_folder);
        EXPECT_EQ(song.bytes, imported(module));
        EXPECT_EQ(ts::read_file(k.dir.file("shows/" + name)), module);

        // Again: the same song stands there already and stays.
        EXPECT_EQ(k.pack(show, {"--song", name}).status, 0);
        // Another file in its place goes only with --force.
        ts::write_file(k.dir.file("shows/tune.stm"), Bytes(100, 7));
        const ts::Ran refused = k.pack(k.dir.file("shows/other"), {"--song", name});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("will not write the song imported from"), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(k.dir.file("shows/other")));
        EXPECT_EQ(ts::read_file(k.dir.file("shows/tune.stm")), Bytes(100, 7));
        EXPECT_EQ(k.pack(show, {"--song", name, "--force"}).status, 0);
        EXPECT_EQ(ts::read_file(k.dir.file("shows/tune.stm")), imported(module));
    }
}

TEST(PackImport, AnEmbeddedModuleIsCarriedImported) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        Kit k;
        const Bytes module = f.write(tune(f.key60));
        const std::string path = k.dir.file(std::string("Tune.") + f.extension);
        ts::write_file(path, module);
        struct Case {
            std::vector<std::string> song;
            const char* name;
        };
        for (const Case& c : {Case{{}, "Tune.stm"}, Case{{"--song", "MUSIC.STM"}, "MUSIC.STM"}}) {
            std::vector<std::string> args = c.song;
            const std::string show = k.dir.file("shows/show");
            args.insert(args.end(), {"--embed-song", path, "-v"});
            const ts::Ran ran = k.pack(show, args);
            ASSERT_EQ(ran.status, 0) << ran.err;
            EXPECT_NE(ran.err.find("showtool pack: " + path + ": imported"), std::string::npos)
                << ran.err;
            EXPECT_NE(ran.err.find("song '" + std::string(c.name) + "', carried in the show"),
                      std::string::npos)
                << ran.err;
            const showtool::ShowSong song = k.song_of(show);
            EXPECT_EQ(song.name, c.name);
            EXPECT_TRUE(song.carried);
            EXPECT_EQ(song.bytes, imported(module));
        }
    }
}

// Only a module of another layout is imported: a song of the show's layout (an
// imported one here), one with another tracker's mark, and bytes that libxmp takes
// for no module are carried as they are, and say nothing of an import.
TEST(PackImport, WhatIsNoModuleOfAnotherLayoutIsCarriedAsItIs) {
    Kit k;
    Bytes other_mark = imported(s3m_file(tune(48)));
    std::copy_n("PCSTV1.0", 8, other_mark.begin() + 20);
    other_mark[29] = 1;
    // An S3M has the show's end-of-text byte behind its title, but type 16.
    const Bytes s3m = s3m_file(tune(48));
    ASSERT_EQ(s3m[28], 0x1A);
    EXPECT_FALSE(showtool::import::in_show_layout(s3m));
    EXPECT_FALSE(showtool::import::foreign_module(s3m).empty());
    for (const Bytes& b : {imported(mod_file(tune(12))), other_mark, Bytes(2000, 1)}) {
        EXPECT_TRUE(showtool::import::foreign_module(b).empty());
        const std::string path = k.dir.file("song.stm");
        ts::write_file(path, b);
        const ts::Ran ran = k.pack(k.dir.file("shows/show"), {"--embed-song", path});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err.find("import"), std::string::npos) << ran.err;
        const showtool::ShowSong song = k.song_of(k.dir.file("shows/show"));
        EXPECT_EQ(song.name, "song.stm");
        EXPECT_EQ(song.bytes, b);
    }
}

TEST(PackImport, AModuleThatLibxmpRefusesOrThatWouldLoseItsNameIsSaidOnce) {
    Kit k;
    Bytes cut = xm_file(tune(48));
    cut.resize(100);
    ts::write_file(k.dir.file("shows/cut.xm"), cut);
    ts::write_file(k.dir.file("shows/mod.stm"), mod_file(tune(12)));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--song", "cut.xm"}, 1, "cannot import '" + k.dir.file("shows/cut.xm") + "': libxmp"},
        {{"--embed-song", k.dir.file("shows/cut.xm")}, 1, "cannot import '"},
        {{"--song", "mod.stm"}, 2, "is a module that the show cannot play as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ts::Ran ran = k.pack(k.dir.file("shows/show"), c.args);
        EXPECT_EQ(ran.status, c.status);
        // A command line that cannot be taken adds the line that points to --help.
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), c.status == 2 ? 2 : 1)
            << ran.err;
        EXPECT_EQ(ran.err.rfind("showtool pack: ", 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_FALSE(fs::exists(k.dir.file("shows/show")));
        EXPECT_FALSE(fs::exists(k.dir.file("shows/cut.stm")));
    }
}

// Neither the show nor the imported song is written over the module or an input, not
// even with --force.
TEST(PackImport, NeverOverTheModuleNorAnInput) {
    Kit k;
    const Bytes module = mod_file(tune(12));
    ts::write_file(k.dir.file("shows/tune.mod"), module);
    const Bytes font(2048, 0x18);
    ts::write_file(k.dir.file("shows/tune.stm"), font);
    struct Case {
        std::string show;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"tune.mod",
         {"--song", "tune.mod"},
         "'" + k.dir.file("shows/tune.mod") + "', one of the inputs"},
        {"show",
         {"--song", "tune.mod", "--font", k.dir.file("shows/tune.stm"), "--force"},
         "will not write the song imported from '" + k.dir.file("shows/tune.mod") + "' over '" +
             k.dir.file("shows/tune.stm") + "', one of the inputs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        const ts::Ran ran = k.pack(k.dir.file("shows/" + c.show), c.args);
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_EQ(ts::read_file(k.dir.file("shows/tune.mod")), module);
        EXPECT_EQ(ts::read_file(k.dir.file("shows/tune.stm")), font);
        EXPECT_FALSE(fs::exists(k.dir.file("shows/show")));
    }
}

TEST(PackImport, TheImportedNameIsTheModulesWithStm) {
    const std::pair<const char*, const char*> cases[] = {
        {"tune.xm", "tune.stm"},
        {"TUNE.MOD", "TUNE.stm"},
        {"music\\a.b.s3m", "music\\a.b.stm"},
        {"mod.d/tune", "mod.d/tune.stm"},
        {".hidden", ".hidden.stm"},
        {"dir/.x", "dir/.x.stm"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(showtool::import::imported_name(in), out) << in;
}

// The field's modules, each made into a show by one pack command.
TEST(PackImport, RealModulesOfEachFormatMakeAShowThatCarriesThemImported) {
    const fs::path dir = fs::path(MUSICSHOW_CORPUS) / "modules";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no module corpus at " << dir;
    Kit k;
    int packed = 0;
    for (const char* name : {"kitchen.mod", "datajack.s3m", "dontyou.xm"}) {
        SCOPED_TRACE(name);
        const fs::path module = dir / name;
        if (!fs::exists(module)) continue;
        const std::string show = k.dir.file(std::string("shows/") + name + ".show");
        const ts::Ran ran = k.pack(show, {"--embed-song", module.string()});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.err.find("in the show, "), std::string::npos) << ran.err;
        const showtool::ShowSong song = k.song_of(show);
        EXPECT_TRUE(song.carried);
        EXPECT_EQ(song.bytes, imported(ts::read_file(module.string())));
        // The show plays it: its DSP bytes, 8-bit behind a 44-byte header, are loud.
        const std::string dsp = k.dir.file("dsp.wav");
        const ts::Ran rendered = ts::run_showtool("render", {show, "--seconds", "6", "--dsp", dsp});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const Bytes sound = ts::read_file(dsp);
        ASSERT_GT(sound.size(), 44u + 5 * 9000);
        const std::size_t loud = std::size_t(std::count_if(
            sound.begin() + 44, sound.end(), [](uint8_t b) { return std::abs(int(b) - 128) > 8; }));
        EXPECT_GT(loud, sound.size() / 10) << "hardly a sound in 6 seconds";
        ++packed;
    }
    if (packed == 0) GTEST_SKIP() << "none of the three modules in " << dir;
}

} // namespace
