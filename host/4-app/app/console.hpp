#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/command_registry.hpp"

namespace ovelune::app {

/// Longest request line the console reads; a longer one is answered with an error and skipped.
/// A snapshot of a large database still fits many times over.
inline constexpr std::size_t k_max_console_line_bytes = std::size_t{256} << 20;

/// Splits a stream into lines, reading whatever has arrived in large blocks rather than one
/// character at a time, and never holding more than `max_line` bytes of one line.
class LineReader {
 public:
  enum class Outcome { Line, TooLong, End };

  explicit LineReader(std::istream& in, std::size_t max_line = k_max_console_line_bytes);

  /// The next line without its "\n"; a last line without one counts. TooLong leaves `line` empty.
  Outcome next(std::string& line);

 private:
  std::size_t fill();

  std::istream& in_;
  std::size_t max_line_;
  std::vector<char> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

/// Headless mode: one JSON request per input line, one JSON answer per output line, in order.
/// Returns when the input ends; the caller then stops whatever the commands started.
/// Standard input is read fastest when it is not synchronised with C's stdio.
void run_console(const core::CommandDispatcher& registry, std::istream& in, std::ostream& out);

}  // namespace ovelune::app
