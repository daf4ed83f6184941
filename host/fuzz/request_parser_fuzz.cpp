// The HTTP request parser fed in chunks chosen by the input: whatever the chunking, the outcome and the
// request must be the same as when the bytes arrive in one piece, and the limits must hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lan/http_request.hpp"

namespace {

using ovelune::lan::ParseStatus;
using ovelune::lan::Request;
using ovelune::lan::RequestParser;

struct Outcome {
  ParseStatus status = ParseStatus::NeedMore;
  Request request;
};

/// Feeds every chunk until the parser stops asking for more, then ends the stream as a closing peer would.
Outcome run(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  RequestParser parser;
  Outcome out;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= cuts.size() && out.status == ParseStatus::NeedMore; ++i) {
    const std::size_t end = i < cuts.size() ? std::min(bytes.size(), at + cuts[i]) : bytes.size();
    out.status = parser.feed(std::string_view(bytes).substr(at, end - at));
    at = end;
  }
  if (out.status == ParseStatus::NeedMore) out.status = parser.finish();
  out.request = parser.request();
  return out;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 64));
  for (std::size_t& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(0, 8192);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();

  const Outcome whole = run(bytes, {});
  const Outcome chunked = run(bytes, cuts);
  check(whole.status == chunked.status);
  const Request& a = whole.request;
  const Request& b = chunked.request;
  check(a.method == b.method && a.path == b.path && a.query == b.query && a.bearer_token == b.bearer_token &&
        a.content_length == b.content_length && a.body == b.body);
  check(a.content_length <= ovelune::lan::k_max_body_bytes);
  check(a.body.size() <= a.content_length);
  check(a.path.find('?') == std::string::npos);
  if (whole.status == ParseStatus::Complete) check(!a.method.empty());
  return 0;
}
