#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovelune::lan {

/// A header block that has not ended after this many bytes is refused.
inline constexpr std::size_t k_max_header_bytes = 65535;
/// Larger declared bodies are read up to this size only.
inline constexpr std::uint64_t k_max_body_bytes = 4194304;

/// One request, as the routes see it.
struct Request {
  std::string method;        // case kept
  std::string path;          // raw bytes before the first "?", never percent-decoded
  std::string query;         // after the first "?"
  std::string bearer_token;  // from "authorization: Bearer ...", or empty
  std::uint64_t content_length = 0;
  std::string body;  // cut to content_length; shorter when the peer stopped sending
};

enum class ParseStatus {
  NeedMore,        // feed more bytes
  Complete,        // request() is ready to be answered
  HeaderTooLarge,  // close without an answer
  BadRequestLine,  // fewer than two tokens on the request line: close without an answer
  Abandoned,       // the stream ended or stalled before the header block was complete
};

/// Reads one request from bytes in any chunking: the header block up to CR LF CR LF, then the body.
class RequestParser {
 public:
  ParseStatus feed(std::string_view bytes);

  /// The peer ended its stream, a read failed or timed out: a request whose headers are complete
  /// is answered with the part of the body received; otherwise there is nothing to answer.
  ParseStatus finish();

  [[nodiscard]] bool headers_done() const { return state_ == State::Body || state_ == State::Done; }
  /// The request arrived whole and nothing came after it: once answered, the connection can be
  /// closed at once, with no unread bytes that would turn the close into a reset.
  [[nodiscard]] bool complete_and_nothing_more() const { return state_ == State::Done && !cut_short_ && !surplus_; }
  [[nodiscard]] const Request& request() const { return request_; }
  Request& request() { return request_; }

 private:
  enum class State { Headers, Body, Done, Failed };

  ParseStatus parse_header_block(std::size_t block_end);
  ParseStatus take_body(std::string_view bytes);

  State state_ = State::Headers;
  bool surplus_ = false;    // bytes came after the request
  bool cut_short_ = false;  // completed by finish(), not by its last byte
  ParseStatus last_ = ParseStatus::NeedMore;
  std::string buffer_;  // header bytes received so far
  Request request_;
};

/// "content-length" value: decimal digits with an optional leading "+", else 0; capped at k_max_body_bytes.
std::uint64_t parse_content_length(std::string_view value);

/// "authorization" value: the token after "Bearer " (or "bearer "), trimmed; empty for any other scheme.
std::string parse_bearer_token(std::string_view value);

}  // namespace ovelune::lan
