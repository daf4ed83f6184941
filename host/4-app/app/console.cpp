/*
 * Reads the console's input as lines and answers each request with one JSON line. LineReader keeps
 * one block with a begin/end window over the bytes not yet consumed; next() copies the pieces up
 * to each newline into the caller's string and calls fill() whenever the window is empty.
 * run_console loops on next(), skips blank lines, answers a line that is too long with an error,
 * and hands the others to answer_line, which checks the request's shape before the dispatcher runs
 * it.
 */
#include "app/console.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/json_reader.hpp"
#include "core/text.hpp"

namespace ovelune::app {
namespace {

// 1 << 16 = 65536 bytes per read.
constexpr std::size_t k_block_bytes = std::size_t{1} << 16;

core::CommandAnswer answer_line(const core::CommandDispatcher& registry, const std::string& line) {
  const nlohmann::json request = core::read_json_or_discarded(line);
  if (!request.is_object()) {
    return {false, std::nullopt, "Requête invalide : un objet JSON par ligne est attendu"};
  }
  const auto name = request.find("commande");
  if (name == request.end() || !name->is_string()) {
    return {false, std::nullopt, "Requête invalide : le membre « commande » (texte) est attendu"};
  }
  const auto arguments = request.find("arguments");
  // A request without "arguments" is dispatched with an empty object, so a command that declares
  // none needs no such member.
  const nlohmann::json empty = nlohmann::json::object();
  return registry.dispatch(name->get_ref<const std::string&>(), arguments == request.end() ? empty : *arguments);
}

}  // namespace

LineReader::LineReader(std::istream& in, std::size_t max_line) : in_(in), max_line_(max_line), block_(k_block_bytes) {}

// What has already arrived, waiting for at least one byte when nothing has: a request line is
// answered as soon as it is complete, while a long one is taken in large pieces.
std::size_t LineReader::fill() {
  begin_ = end_ = 0;
  // readsome takes only what the stream has already buffered and may give 0 while more input is
  // still to come.
  std::streamsize n = in_.readsome(block_.data(), static_cast<std::streamsize>(block_.size()));
  if (n <= 0) {
    // Only this blocking one-byte read can tell that the input has ended; after it, readsome adds
    // whatever else is already buffered, and a negative count from it is clamped to 0 so n stays
    // at least 1.
    if (!in_.read(block_.data(), 1)) return 0;
    n = 1 +
        std::max<std::streamsize>(0, in_.readsome(block_.data() + 1, static_cast<std::streamsize>(block_.size() - 1)));
  }
  end_ = static_cast<std::size_t>(n);
  return end_;
}

LineReader::Outcome LineReader::next(std::string& line) {
  line.clear();
  bool too_long = false;
  for (;;) {
    // At end of input a last line without its newline still counts as Line; End only comes once
    // nothing is pending.
    if (begin_ == end_ && fill() == 0) {
      if (too_long) return Outcome::TooLong;
      return line.empty() ? Outcome::End : Outcome::Line;
    }
    const char* start = block_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t piece = newline == nullptr ? available : static_cast<std::size_t>(newline - start);
    // Once the text held plus the current piece exceeds max_line, the text is dropped and its
    // memory released, and later bytes up to the newline are skipped. With max_line 10, 6 bytes
    // held and a 5-byte piece: 11 > 10, so the line becomes too long.
    if (!too_long && line.size() + piece > max_line_) {
      too_long = true;
      line.clear();
      line.shrink_to_fit();
    }
    if (!too_long) line.append(start, piece);
    // Steps past the newline too, so the next call starts on the following line.
    begin_ += newline == nullptr ? available : piece + 1;
    if (newline != nullptr) {
      if (too_long) return Outcome::TooLong;
      return Outcome::Line;
    }
  }
}

void run_console(const core::CommandDispatcher& registry, std::istream& in, std::ostream& out) {
  LineReader reader(in);
  std::string line;
  for (;;) {
    const LineReader::Outcome outcome = reader.next(line);
    if (outcome == LineReader::Outcome::End) break;
    core::CommandAnswer answer;
    if (outcome == LineReader::Outcome::TooLong) {
      answer = {
          false, std::nullopt,
          "Requête invalide : ligne trop longue (plus de " + std::to_string(k_max_console_line_bytes) + " octets)"};
    } else {
      // A line of only whitespace gets no answer line at all.
      if (text::trim(line).empty()) continue;
      answer = answer_line(registry, line);
    }
    // Replace invalid bytes so that the answer is always valid UTF-8 JSON.
    out << core::answer_to_json(answer).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
        << std::flush;
  }
}

}  // namespace ovelune::app
