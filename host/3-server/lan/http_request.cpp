/*
 * Parses an HTTP request from bytes fed in chunks of any size. `feed` buffers until the blank line
 * that ends the headers, `parse_header_block` reads the method, path, query, bearer token and
 * Content-Length, and `take_body` collects exactly Content-Length bytes. The state moves from
 * Headers to Body to Done, or to Failed, and once Done or Failed every `feed` returns the last
 * status unchanged. `finish` ends the input: a request cut short in its body still counts as
 * Complete, with `cut_short_` set.
 */
#include "lan/http_request.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace ovelune::lan {
namespace {

constexpr std::string_view k_header_end = "\r\n\r\n";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Skips leading whitespace and takes the run up to the next whitespace; `line` keeps what follows,
// so repeated calls walk the request line word by word.
std::string_view next_token(std::string_view& line) {
  std::size_t start = 0;
  while (start < line.size() && is_space(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_space(line[end])) ++end;
  const std::string_view token = line.substr(start, end - start);
  line.remove_prefix(end);
  return token;
}

// Without a newline the whole rest is the line and `block` ends up empty.
std::string_view take_line(std::string_view& block) {
  const std::size_t lf = block.find('\n');
  std::string_view line = block.substr(0, lf);
  block.remove_prefix(lf == std::string_view::npos ? block.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// Any malformed value yields 0, so such a request is read as having no body: "+12" gives 12, while
// "12a", "-1" or an empty value give 0.
std::uint64_t parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so an overflowing count is never formed.
    if (n > (UINT64_MAX - digit) / 10) return 0;  // does not fit 64 bits
    n = n * 10 + digit;
  }
  // Values above the limit are capped rather than refused.
  return std::min(n, k_max_body_bytes);
}

std::string parse_bearer_token(std::string_view value) {
  // "Bearer" alone has six characters and carries no token.
  if (value.size() <= 6) return {};
  if (!value.starts_with("Bearer ") && !value.starts_with("bearer ")) return {};
  return std::string(text::trim(value.substr(7)));
}

ParseStatus RequestParser::feed(std::string_view bytes) {
  switch (state_) {
    case State::Done:
      // Bytes after a complete request are not kept; the flag only records that more came.
      if (!bytes.empty()) surplus_ = true;
      return last_;
    case State::Failed:
      return last_;
    case State::Body:
      return last_ = take_body(bytes);
    case State::Headers:
      break;
  }
  // Only the new bytes (and the three before them) can complete the terminator.
  const std::size_t scan_from = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
  buffer_.append(bytes);
  // The terminator must end within the first k_max_header_bytes + 1 bytes, whatever the chunking.
  const std::string_view window = std::string_view(buffer_).substr(0, k_max_header_bytes + 1);
  const std::size_t found = scan_from < window.size() ? window.find(k_header_end, scan_from) : std::string_view::npos;
  if (found == std::string_view::npos) {
    if (buffer_.size() > k_max_header_bytes) {
      state_ = State::Failed;
      buffer_.clear();
      return last_ = ParseStatus::HeaderTooLarge;
    }
    return last_ = ParseStatus::NeedMore;
  }
  return last_ = parse_header_block(found);
}

ParseStatus RequestParser::parse_header_block(std::size_t block_end) {
  // Excludes the terminator; a Content-Length of 0 completes at once in `take_body`.
  std::string_view block = std::string_view(buffer_).substr(0, block_end);
  std::string_view request_line = take_line(block);
  const std::string_view method = next_token(request_line);
  const std::string_view target = next_token(request_line);
  // The third word of the request line, the HTTP version, is never read.
  if (method.empty() || target.empty()) {
    state_ = State::Failed;
    return ParseStatus::BadRequestLine;
  }
  request_.method = std::string(method);
  const std::size_t question = target.find('?');
  request_.path = std::string(target.substr(0, question));
  request_.query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));

  while (!block.empty()) {
    const std::string_view line = take_line(block);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    // Lines without a colon are ignored rather than failing the request; a repeated header keeps
    // its last value.
    if (colon == std::string_view::npos) continue;
    const std::string name = text::ascii_lower(text::trim(line.substr(0, colon)));
    const std::string_view value = text::trim(line.substr(colon + 1));
    if (name == "authorization") {
      request_.bearer_token = parse_bearer_token(value);
    } else if (name == "content-length") {
      request_.content_length = parse_content_length(value);
    }
  }

  // Body bytes that arrived in the same chunk as the headers.
  const std::string rest = buffer_.substr(block_end + k_header_end.size());
  buffer_.clear();
  // Releases the header buffer, since the body goes into `request_.body`.
  buffer_.shrink_to_fit();
  state_ = State::Body;
  // The reservation is capped so that a large declared length allocates nothing before its bytes
  // arrive.
  request_.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(request_.content_length, 65536)));
  return take_body(rest);
}

ParseStatus RequestParser::take_body(std::string_view bytes) {
  // `body.size()` never exceeds `content_length` here, so this cannot wrap.
  const std::size_t wanted = static_cast<std::size_t>(request_.content_length) - request_.body.size();
  request_.body.append(bytes.substr(0, std::min(wanted, bytes.size())));
  if (bytes.size() > wanted) surplus_ = true;
  if (request_.body.size() < request_.content_length) return ParseStatus::NeedMore;
  state_ = State::Done;
  return ParseStatus::Complete;
}

ParseStatus RequestParser::finish() {
  switch (state_) {
    case State::Headers:
      state_ = State::Failed;
      return last_ = ParseStatus::Abandoned;
    case State::Body:
      state_ = State::Done;
      cut_short_ = true;
      return last_ = ParseStatus::Complete;
    case State::Done:
    case State::Failed:
      return last_;
  }
  return last_;
}

}  // namespace ovelune::lan
