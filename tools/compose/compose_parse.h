// The reader of a compose source, line by line: the top level and the patterns in
// compose_parse.cpp, the sample sections in compose_parse_sample.cpp.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/song_source.h"
#include "compose/compose_lex.h"

namespace showtool {

class SourceParser {
  public:
    explicit SourceParser(const std::string& name);
    void line(const LineReader& reader);
    SongSource finish();

  private:
    enum class Section { Top, Sample, Pattern };

    // compose_parse.cpp
    void statement(const std::vector<Token>& t, Place end);
    void header_bytes(const std::vector<Token>& t, Place end);
    void orders(const std::vector<Token>& t, Place end);
    void pattern(const std::vector<Token>& t, Place end);
    void row(const std::vector<Token>& t, Place end);
    void data(const std::vector<Token>& t, Place end);

    // compose_parse_sample.cpp
    void sample(const std::vector<Token>& t, Place end);
    bool sample_statement(const std::vector<Token>& t, Place end);
    void synth_statement(const std::vector<Token>& t, Place end);
    void loop(const std::vector<Token>& t, Place end);
    void tail(const std::vector<Token>& t, Place end);
    void record_bytes(const std::vector<Token>& t, Place end);
    void finish_sample();

    // Shared checks of a statement's words.
    void need(const std::vector<Token>& t, std::size_t count, Place end, const std::string& what);
    void no_more(const std::vector<Token>& t, std::size_t count);
    void once(const Token& keyword); // a statement given at most once in its scope
    RawBytes raw_bytes(const std::vector<Token>& t, std::size_t from, Place end);
    std::string sound_file_name(const Token& t);
    void end_section();

    std::string file_;
    SongSource source_;
    Section section_ = Section::Top;
    SampleSection current_;
    int pattern_ = -1, last_row_ = -1;
    std::map<std::string, Place> seen_; // statements of the current scope
    std::map<std::string, Place> seen_top_;
    std::array<Place, engine::kSampleRecordCount> sample_lines_{};
    std::vector<Place> pattern_lines_;
};

// A byte string of at most `size` bytes from a token, zero-filled.
template <std::size_t N>
std::array<uint8_t, N> fixed_text(const std::string& file, const Token& t, const char* what) {
    if (t.text.size() > N)
        fail_at(file, t.place,
                std::string(what) + " holds " + std::to_string(N) + " bytes, this one " +
                    std::to_string(t.text.size()));
    std::array<uint8_t, N> out{};
    for (std::size_t i = 0; i < t.text.size(); ++i) out[i] = uint8_t(t.text[i]);
    return out;
}

} // namespace showtool
