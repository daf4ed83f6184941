/*
 * Drives RequestParser with a table of raw requests. Each request is fed whole and also in random
 * chunks of 1 to 7 bytes. The status is checked after feeding and again after finish(), which
 * marks the peer ending its stream, and the parsed fields are checked whenever the status is
 * Complete. Separate tests cover the header block size limit, the cap on body size and
 * parse_content_length's handling of odd values.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lan/http_request.hpp"

namespace ovelune::lan {
namespace {

// One table row: the raw bytes and the expected statuses. The defaulted fields give the request
// expected on Complete, with empty strings and a length of 0 where the request has none.
struct Case {
  const char* name;
  std::string raw;
  ParseStatus status;  // after feeding everything
  ParseStatus after_finish = ParseStatus::Complete;  // when the peer then ends its stream
  std::string method = {};
  std::string path = {};
  std::string query = {};
  std::string token = {};
  std::uint64_t length = 0;
  std::string body = {};
};

std::vector<Case> cases() {
  return {
      {"simple GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Complete, ParseStatus::Complete, "GET", "/"},
      {"target split at the first question mark", "GET /rejoindre-equipe?invite=123?x=1 HTTP/1.1\r\n\r\n",
       ParseStatus::Complete, ParseStatus::Complete, "GET", "/rejoindre-equipe", "invite=123?x=1"},
      {"path kept raw, method case kept", "get /a%20b/../c HTTP/1.1\r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "get", "/a%20b/../c"},
      {"tabs and repeated spaces separate tokens", "POST \t /api/wifi/login   HTTP/1.1\r\n\r\n",
       ParseStatus::Complete, ParseStatus::Complete, "POST", "/api/wifi/login"},
      {"two tokens suffice", "GET /x\r\n\r\n", ParseStatus::Complete, ParseStatus::Complete, "GET", "/x"},
      {"one token is refused", "GET\r\n\r\n", ParseStatus::BadRequestLine, ParseStatus::BadRequestLine},
      {"empty request line is refused", "\r\n\r\n", ParseStatus::BadRequestLine, ParseStatus::BadRequestLine},
      {"header names trimmed and lower-cased",
       "POST /p HTTP/1.1\r\n  AUTHORIZATION  :   Bearer abc  \r\nContent-LENGTH : 3\r\n\r\nxyzEXTRA",
       ParseStatus::Complete, ParseStatus::Complete, "POST", "/p", "", "abc", 3, "xyz"},
      {"lower-case bearer scheme", "GET / HTTP/1.1\r\nauthorization: bearer t0k\r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "GET", "/", "", "t0k"},
      {"other schemes ignored", "GET / HTTP/1.1\r\nauthorization: Basic dXNlcg==\r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "GET", "/", "", ""},
      {"upper-case scheme ignored", "GET / HTTP/1.1\r\nauthorization: BEARER t\r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "GET", "/", "", ""},
      {"bare Bearer without token", "GET / HTTP/1.1\r\nauthorization: Bearer   \r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "GET", "/", "", ""},
      {"later header replaces earlier",
       "GET / HTTP/1.1\r\nauthorization: Bearer a\r\nAuthorization: Bearer b\r\ncontent-length: 1\r\n"
       "content-length: 2\r\n\r\nxy",
       ParseStatus::Complete, ParseStatus::Complete, "GET", "/", "", "b", 2, "xy"},
      {"line without colon ignored", "GET / HTTP/1.1\r\nnonsense\r\ncontent-length: 1\r\n\r\nz", ParseStatus::Complete,
       ParseStatus::Complete, "GET", "/", "", "", 1, "z"},
      {"plus sign allowed", "POST / HTTP/1.1\r\ncontent-length: +4\r\n\r\nabcd", ParseStatus::Complete,
       ParseStatus::Complete, "POST", "/", "", "", 4, "abcd"},
      {"negative length reads as 0", "POST / HTTP/1.1\r\ncontent-length: -4\r\n\r\nabcd", ParseStatus::Complete,
       ParseStatus::Complete, "POST", "/", "", "", 0, ""},
      {"garbage length reads as 0", "POST / HTTP/1.1\r\ncontent-length: 4x\r\n\r\nabcd", ParseStatus::Complete,
       ParseStatus::Complete, "POST", "/", "", "", 0, ""},
      {"lone plus reads as 0", "POST / HTTP/1.1\r\ncontent-length: +\r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "POST", "/", "", "", 0, ""},
      {"overflowing length reads as 0", "POST / HTTP/1.1\r\ncontent-length: 18446744073709551616\r\n\r\nab",
       ParseStatus::Complete, ParseStatus::Complete, "POST", "/", "", "", 0, ""},
      {"short body waits, then is answered as received", "POST /m HTTP/1.1\r\ncontent-length: 10\r\n\r\nabc",
       ParseStatus::NeedMore, ParseStatus::Complete, "POST", "/m", "", "", 10, "abc"},
      {"headers never ended", "GET / HTTP/1.1\r\nHost: x\r\n", ParseStatus::NeedMore, ParseStatus::Abandoned},
      {"bare LF LF does not end the headers", "GET / HTTP/1.1\n\n", ParseStatus::NeedMore, ParseStatus::Abandoned},
      {"nothing sent", "", ParseStatus::NeedMore, ParseStatus::Abandoned},
      {"LF-only lines inside the block", "GET /x HTTP/1.1\nauthorization: Bearer q\n\r\n\r\n", ParseStatus::Complete,
       ParseStatus::Complete, "GET", "/x", "", "q"},
  };
}

// Fields are compared only when Complete is expected, since no request is promised for any other
// status.
void check(const Case& c, const RequestParser& parser, ParseStatus got, ParseStatus expected) {
  EXPECT_EQ(got, expected);
  if (expected != ParseStatus::Complete) return;
  const Request& r = parser.request();
  EXPECT_EQ(r.method, c.method);
  EXPECT_EQ(r.path, c.path);
  EXPECT_EQ(r.query, c.query);
  EXPECT_EQ(r.bearer_token, c.token);
  EXPECT_EQ(r.content_length, c.length);
  EXPECT_EQ(r.body, c.body);
}

TEST(RequestParser, TableFedWhole) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    RequestParser parser;
    const ParseStatus got = parser.feed(c.raw);
    check(c, parser, got, c.status);
    check(c, parser, parser.finish(), c.after_finish);
  }
}

TEST(RequestParser, TableFedInRandomChunks) {
  // A fixed seed makes the chunk sizes the same on every run, so a failing round can be repeated.
  std::mt19937 random(20240607);
  for (const Case& c : cases()) {
    for (int round = 0; round < 50; ++round) {
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
      RequestParser parser;
      ParseStatus got = ParseStatus::NeedMore;
      std::size_t at = 0;
      // Feeding stops once the parser leaves NeedMore, so the bytes after a finished request are
      // never given to it.
      while (at < c.raw.size() && got == ParseStatus::NeedMore) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 7)(random);
        // substr clamps the last chunk to the bytes that remain, so a chunk size past the end is
        // harmless.
        got = parser.feed(std::string_view(c.raw).substr(at, size));
        at += size;
      }
      check(c, parser, got, c.status);
      check(c, parser, parser.finish(), c.after_finish);
    }
  }
}

TEST(RequestParser, HeaderBlockLimit) {
  const std::string start = "GET / HTTP/1.1\r\nx: ";
  struct Limit {
    std::size_t total;  // size of the block, terminator included
    ParseStatus status;
  };
  // A block of k_max_header_bytes + 1 bytes, its terminator included, is still accepted, and one
  // byte more is refused.
  for (const Limit& l : {Limit{k_max_header_bytes + 1, ParseStatus::Complete},
                         Limit{k_max_header_bytes + 2, ParseStatus::HeaderTooLarge}}) {
    // The same block is fed one byte at a time, in 4096-byte pieces and all at once, so the limit
    // is checked both as bytes accumulate and within a single feed.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}, l.total}) {
      SCOPED_TRACE(std::to_string(l.total) + " bytes in chunks of " + std::to_string(chunk));
      // The start is 19 bytes and the terminator 4, so the filler of total - 19 - 4 bytes makes
      // raw exactly l.total bytes long.
      const std::string raw = start + std::string(l.total - start.size() - 4, 'a') + "\r\n\r\n";
      RequestParser parser;
      ParseStatus got = ParseStatus::NeedMore;
      for (std::size_t at = 0; at < raw.size() && got == ParseStatus::NeedMore; at += chunk) {
        got = parser.feed(std::string_view(raw).substr(at, chunk));
      }
      EXPECT_EQ(got, l.status);
    }
  }
  // Endless header bytes are refused as soon as the limit is passed.
  RequestParser parser;
  ParseStatus got = ParseStatus::NeedMore;
  std::size_t fed = 0;
  // With no terminator ever sent, the refusal must come no later than the first 1000-byte feed
  // that passes the limit, which is what the bound below checks.
  while (got == ParseStatus::NeedMore) {
    got = parser.feed(std::string(1000, 'h'));
    fed += 1000;
  }
  EXPECT_EQ(got, ParseStatus::HeaderTooLarge);
  EXPECT_LE(fed, k_max_header_bytes + 1000);
}

TEST(RequestParser, BodyCappedAtFourMebibytes) {
  RequestParser parser;
  // The declared 10 000 000 bytes is lowered to the cap. After the headers nothing of the body has
  // come yet, so the parser still waits.
  EXPECT_EQ(parser.feed("POST /api/wifi/mutate HTTP/1.1\r\ncontent-length: 10000000\r\n\r\n"), ParseStatus::NeedMore);
  EXPECT_EQ(parser.request().content_length, k_max_body_bytes);
  const std::string block(1 << 20, 'b');
  ParseStatus got = ParseStatus::NeedMore;
  int blocks = 0;
  while (got == ParseStatus::NeedMore) {
    got = parser.feed(block);
    ++blocks;
  }
  EXPECT_EQ(got, ParseStatus::Complete);
  // Four blocks of 1 << 20 bytes make 4 194 304 bytes, exactly the cap, so the request is complete
  // at the fourth feed.
  EXPECT_EQ(blocks, 4);
  EXPECT_EQ(parser.request().body.size(), k_max_body_bytes);
}

TEST(RequestParser, ContentLengthValues) {
  // Only decimal digits are read, with at most one leading "+". Values above 4 194 304 up to 2^64
  // - 1 are clamped to it. A value that overflows 64 bits reads as 0, as do an empty value, a lone
  // sign, an inner space, hex and a doubled sign.
  const std::pair<const char*, std::uint64_t> values[] = {
      {"0", 0}, {"12", 12}, {"+12", 12}, {"", 0}, {"-", 0}, {"+", 0}, {"1 2", 0}, {"0x10", 0},
      {"4194304", 4194304}, {"4194305", 4194304}, {"18446744073709551615", 4194304},
      {"18446744073709551616", 0}, {"++1", 0},
  };
  for (const auto& [text, expected] : values) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_content_length(text), expected);
  }
}

}  // namespace
}  // namespace ovelune::lan
