// Files embedded in the program's own file: found by name where the folder holds none,
// read within their own bytes, and never taken from a file without a directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/headless.h"
#include "pc/pc.h"

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

// program | files | directory | block | trailer, as a show with embedded files is laid
// out; `directory` false leaves it out, as in every show made before.
Bytes show_file(const std::vector<std::pair<std::string, std::string>>& files,
                bool directory = true) {
    Bytes out;
    append(out, "PROGRAM IMAGE");
    std::vector<pc::EmbeddedFile> entries;
    for (const auto& [name, content] : files) {
        // The offset is taken before the content goes in, so it counts from the start of the whole
        // file: the first file begins at 13, right behind the 13 bytes of "PROGRAM IMAGE".
        entries.push_back({name, out.size(), content.size()});
        append(out, content);
    }
    if (directory) {
        const Bytes d = pc::embedded_directory(entries);
        out.insert(out.end(), d.begin(), d.end());
    }
    const std::size_t block = out.size();
    append(out, "BLOCK");
    // The block's position closes the file as four bytes, lowest first. With a directory it points
    // behind that directory, so the directory ends where the block begins.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(block >> (8 * i)));
    return out;
}

// A temporary folder of its own for each test, deleted with all it holds when the test ends. `dir`
// stays empty if the folder could not be made, which is why the tests assert on it before they
// write.
struct Folder {
    std::string dir;
    Folder() {
        std::string name =
            (std::filesystem::temp_directory_path() / "musicshow-embed-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer.
        if (::mkdtemp(name.data())) dir = name;
    }
    ~Folder() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir + "/" + name;
        // Opening with "wb" empties a file that exists, so a later case's show fully replaces the
        // one before it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
};

// Reads up to `count` bytes and cuts the string to what came. A failed read gives an empty string
// too, so callers cannot tell it from the end of the file.
std::string read_some(pc::Pc& pc, int handle, uint32_t count) {
    std::string s(count, '\0');
    const int32_t n = pc.file_read(handle, s.data(), count);
    s.resize(n < 0 ? 0 : std::size_t(n));
    return s;
}

TEST(DosEmbedded, FoundByNameAndReadWithinItsOwnBytes) {
    Folder f;
    ASSERT_FALSE(f.dir.empty());
    const std::string show =
        f.write("show", show_file({{"Intro.stm", "INTRO"}, {"MUSIC\\Song.STM", "TUNEDATA"}}));
    host::HeadlessHost host;
    pc::Pc pc{host};
    pc.set_arguments({show});
    // From a folder that holds neither name, under any case and either separator.
    const int h = pc.file_open((f.dir + "/music/song.stm").c_str());
    EXPECT_EQ(h, -1) << "a path into the folder is the folder's name, not the embedded one";
    // The working directory belongs to the whole process. It is put back right after the two
    // opens, before the checks on the handles, since a failing ASSERT leaves the test at once.
    char* previous = ::getcwd(nullptr, 0);
    const std::string here = previous ? previous : ".";
    std::free(previous);
    ASSERT_EQ(::chdir(f.dir.c_str()), 0);
    const int song = pc.file_open("music/SONG.stm");
    const int intro = pc.file_open("intro.STM");
    ASSERT_EQ(::chdir(here.c_str()), 0);
    // DOS keeps handles 0 to 4 for its standard devices, so a file's handle starts at 5.
    ASSERT_GE(song, 5);
    ASSERT_GE(intro, 5);
    EXPECT_EQ(pc.file_length(song), 8);
    EXPECT_EQ(read_some(pc, song, 100), "TUNEDATA") << "a read stops at the file's end";
    EXPECT_EQ(read_some(pc, song, 100), "");
    // Positions count from the embedded file's first byte: 2 is the N of TUNEDATA, and reading
    // three bytes leaves the position at 5.
    EXPECT_EQ(pc.file_seek(song, 2, SEEK_SET), 2);
    EXPECT_EQ(read_some(pc, song, 3), "NED");
    EXPECT_EQ(pc.file_seek(song, -2, SEEK_END), 6);
    EXPECT_EQ(read_some(pc, song, 5), "TA");
    // The position is 8 here, so going back 9 would land before the start, and the seek is
    // refused.
    EXPECT_EQ(pc.file_seek(song, -9, SEEK_CUR), -1);
    EXPECT_EQ(pc.file_seek(song, 20, SEEK_SET), 20);
    EXPECT_EQ(read_some(pc, song, 5), "") << "past the end as past a file's end";
    // The song's bytes follow directly behind INTRO in the show, so only the entry's length ends
    // this read.
    EXPECT_EQ(read_some(pc, intro, 100), "INTRO");
    EXPECT_EQ(pc.open_files(), 2);
    pc.file_close(song);
    pc.file_close(intro);
    EXPECT_EQ(pc.open_files(), 0);
}

TEST(DosEmbedded, TheFolderComesFirstAndOldOrDamagedShowsHoldNothing) {
    Folder f;
    ASSERT_FALSE(f.dir.empty());
    Bytes outside = show_file({{"song.stm", "INSIDE"}});
    // Counted back from the end: the trailer takes 9 bytes (5 of BLOCK, 4 of position), so this
    // byte lies 24 before the directory's end. A change to the directory's layout has to move this
    // index as well.
    outside[outside.size() - 5 - 16 - 8 - 4] = 0xFF; // the entry's offset far past its data
    struct Case {
        const char* what;
        Bytes show;
        bool song_in_folder;
        const char* content; // nullptr: does not open
    };
    const Case cases[] = {
        {"embedded only", show_file({{"song.stm", "INSIDE"}}), false, "INSIDE"},
        {"the folder's file first", show_file({{"song.stm", "INSIDE"}}), true, "FOLDER"},
        {"a show without a directory", show_file({{"song.stm", "INSIDE"}}, false), false, nullptr},
        {"an old show, its song beside it", show_file({}, false), true, "FOLDER"},
        {"another name", show_file({{"other.stm", "INSIDE"}}), false, nullptr},
        {"data outside the file", outside, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string show = f.write("show", c.show);
        const std::string song = f.dir + "/song.stm";
        // All cases share one folder, so a song left by an earlier case has to go, or it would be
        // found before the embedded one.
        if (c.song_in_folder)
            f.write("song.stm", Bytes{'F', 'O', 'L', 'D', 'E', 'R'});
        else
            std::remove(song.c_str());
        host::HeadlessHost host;
        pc::Pc pc{host};
        pc.set_arguments({show});
        char* previous = ::getcwd(nullptr, 0);
        ASSERT_EQ(::chdir(f.dir.c_str()), 0);
        const int h = pc.file_open("song.stm");
        ASSERT_EQ(::chdir(previous), 0);
        std::free(previous);
        if (!c.content) {
            EXPECT_EQ(h, -1) << c.what;
            continue;
        }
        ASSERT_GE(h, 5) << c.what;
        EXPECT_EQ(read_some(pc, h, 100), c.content) << c.what;
    }
}

TEST(DosEmbedded, TheToolsSeeTheSameDirectory) {
    const Bytes show = show_file({{"a.stm", "AAA"}, {"b.stm", "BB"}});
    const auto files = pc::embedded_files(show);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "a.stm");
    // The offsets index the show's bytes directly: AAA lies at 13 to 15, so BB is cut from 16 up
    // to 18.
    EXPECT_EQ(std::string(show.begin() + long(files[1].offset),
                          show.begin() + long(files[1].offset + files[1].length)),
              "BB");
    EXPECT_TRUE(pc::embedded_files(show_file({{"a.stm", "AAA"}}, false)).empty());
    // Two bytes are fewer than the trailer alone, and the result is an empty list.
    EXPECT_TRUE(pc::embedded_files(Bytes{1, 2}).empty());
}

} // namespace
