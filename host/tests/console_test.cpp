/*
 * Tests LineReader through read_all. Each case is read three times through TrickleBuffer, with
 * reads of 1 byte, 7 bytes and 1 MiB, and once more through a whole istringstream. Every one of
 * these readings must give the same lines, so splitting, the length bound and skipping cannot
 * depend on how reads are chunked. Lines over the bound show up as a marker string, so the tables
 * show where a line was dropped whole.
 */
#include "app/console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ovelune::app {
namespace {

/// Hands out its text a few bytes per read, as a pipe does when the writer is slow.
class TrickleBuffer : public std::streambuf {
 public:
  TrickleBuffer(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}

 protected:
  // Exposes the next at most step_ bytes of text_ as the get area and returns the first of them.
  // For example, step 7 over "abcd\ne\nfghij" (12 bytes) gives 7 bytes, then 5, then eof.
  int_type underflow() override {
    if (at_ >= text_.size()) return traits_type::eof();
    const std::size_t n = std::min(step_, text_.size() - at_);
    char* start = text_.data() + at_;
    setg(start, start, start + n);
    at_ += n;
    return traits_type::to_int_type(*start);
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::vector<std::string> read_all(std::istream& in, std::size_t max_line) {
  LineReader reader(in, max_line);
  std::vector<std::string> out;
  std::string line;
  for (;;) {
    const LineReader::Outcome outcome = reader.next(line);
    if (outcome == LineReader::Outcome::End) break;
    // A TooLong outcome is recorded as a fixed marker instead of the line, so the expected tables
    // can show where a line was skipped.
    out.push_back(outcome == LineReader::Outcome::TooLong ? "<trop long>" : line);
  }
  return out;
}

TEST(ConsoleLines, SplitsBoundsAndSkips) {
  const std::string big(200'000, 'x');  // spans several blocks
  struct Case {
    const char* name;
    std::string input;
    std::size_t max_line;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty input", "", 10, {}},
      {"last line without newline", "a\nbc", 10, {"a", "bc"}},
      {"empty lines kept", "\n\na\n", 10, {"", "", "a"}},
      {"exactly at the bound", "abc\nd\n", 3, {"abc", "d"}},
      {"over the bound is skipped whole", "abcd\ne\nfghij", 3, {"<trop long>", "e", "<trop long>"}},
      {"long line across blocks", big + "\nz\n", 300'000, {big, "z"}},
      {"long line over the bound across blocks", big + "\nz\n", 100'000, {"<trop long>", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte at a time, an odd size that splits lines and their newlines at varying places, and
    // a size larger than any input, which hands it all over in one read.
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(step);
      TrickleBuffer buffer(c.input, step);
      std::istream in(&buffer);
      EXPECT_EQ(read_all(in, c.max_line), c.lines);
    }
    std::istringstream whole(c.input);
    EXPECT_EQ(read_all(whole, c.max_line), c.lines);
  }
}

}  // namespace
}  // namespace ovelune::app
