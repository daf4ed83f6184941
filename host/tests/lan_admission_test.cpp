/*
 * Tests the LAN server's admission rules. ConnectionTable decides whether a newcomer is admitted
 * and which connection it closes, and gives_way_before sets the order in which connections give
 * way. The file also covers ServerLimits' request deadline, BodyBudget's sharing of body memory
 * and MemoryReturn's timing for handing freed memory back. Every time is measured against k_now,
 * so a state begun elapsed_ms ago starts at k_now - elapsed_ms.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lan/body_budget.hpp"
#include "lan/connection_table.hpp"
#include "lan/server.hpp"

namespace ovelune::lan::detail {

// Readable failures: decisions printed as what they say.
void PrintTo(const Admission& a, std::ostream* out) {
  *out << (a.admitted ? "admitted" : "refused");
  // evict is set only when admitting means closing another connection, and it holds that
  // connection's token.
  if (a.evict) *out << ", closing " << *a.evict;
}

void PrintTo(const BodyBudget::Verdict& v, std::ostream* out) {
  *out << (v.admitted ? "admitted" : "answered busy");
  // Lists the token of each pending body the verdict answers busy.
  for (const std::uint64_t busy : v.busy) *out << ", " << busy << " answered busy";
}

namespace {

/// Stands for a connection: where it comes from and where it stands with its request.
struct Entry {
  std::string peer;
  // nullopt stands for a connection past its request, like k_past below.
  std::optional<Receiving> state;
  [[nodiscard]] std::optional<Receiving> receiving() const { return state; }
};

struct Open {
  std::uint64_t token;
  std::string peer;
  std::optional<Receiving> state;
};

// Large enough that k_now - elapsed_ms stays positive for every elapsed time these tests use, up
// to 100 000 ms.
constexpr std::uint64_t k_now = 1'000'000;

/// In its header phase for the last `elapsed_ms`.
Receiving headers(std::uint64_t elapsed_ms) { return {.body = false, .since_ms = k_now - elapsed_ms}; }
/// Receiving a body of which `received` bytes arrived over the last `elapsed_ms`.
Receiving body(std::uint64_t received, std::uint64_t elapsed_ms) {
  // since_ms is when the body phase began, and received is the number of bytes that have arrived
  // since then.
  return {.body = true, .since_ms = k_now - elapsed_ms, .received = received};
}

struct AdmissionCase {
  const char* name;
  std::size_t max_connections;
  std::size_t max_per_address;
  std::vector<Open> open;
  std::string newcomer;
  Admission expected;
  bool room;  // whether a newcomer is worth accepting at all
};

const std::optional<Receiving> k_headers = headers(5'000);  // a slow header sender
const std::optional<Receiving> k_past = std::nullopt;      // request received, or being answered

TEST(ConnectionTable, AdmitsAtTheLimitsByClosingTheFirstToGiveWay) {
  // When the newcomer's address is at its share, only that address's own connections can make
  // room, and the one longest in its header phase goes. Otherwise, a full table gives up whoever
  // gives way first overall. In the rate case, 300 bytes over 100 s is 3 B/s and 200 bytes over 2
  // s is 100 B/s, so token 1 goes. has_room is false only when nobody could give way.
  const std::vector<AdmissionCase> cases = {
      {"room, and the address under its share", 4, 2, {{1, "a", k_headers}}, "b", {true, std::nullopt}, true},
      {"the address at its share makes room from its own, not an older one of another",
       4, 2, {{1, "b", k_headers}, {2, "a", k_past}, {3, "a", k_headers}}, "a", {true, 3}, true},
      {"of its own, the one longest in its header phase goes",
       8, 3, {{1, "a", k_past}, {2, "a", k_headers}, {3, "a", k_headers}}, "a", {true, 2}, true},
      {"the address at its share with all its own past their headers is refused",
       8, 2, {{1, "b", k_headers}, {2, "a", k_past}, {3, "a", k_past}}, "a", {}, true},
      {"a full table makes room from the longest in its header phase, whatever its address",
       3, 2, {{1, "a", k_past}, {2, "b", k_headers}, {3, "c", k_headers}}, "d", {true, 2}, true},
      {"a full table with everyone past their headers refuses, and takes nobody from the backlog",
       3, 2, {{1, "a", k_past}, {2, "b", k_past}, {3, "c", k_past}}, "d", {}, false},
      {"in a full table, the address at its share gives its own place",
       3, 1, {{1, "b", k_headers}, {2, "a", k_headers}, {3, "c", k_past}}, "a", {true, 2}, true},
      {"addresses are told apart exactly", 4, 1, {{1, "10.0.0.1", k_headers}}, "10.0.0.10",
       {true, std::nullopt}, true},
      {"an empty table admits", 512, 32, {}, "a", {true, std::nullopt}, true},
      // Bodies: 1 byte a second against 50 000.
      {"a full table with no header phase closes the slowest body",
       3, 2, {{1, "a", k_past}, {2, "b", body(50'000, 1'000)}, {3, "c", body(10, 10'000)}}, "d", {true, 3}, true},
      {"the longest in its header phase goes before any body, however slow",
       3, 2, {{1, "a", body(1, 60'000)}, {2, "b", k_headers}, {3, "c", k_past}}, "d", {true, 2}, true},
      {"a request still on its way stays while a slow body goes",
       3, 2, {{1, "a", body(10, 10'000)}, {2, "b", headers(5)}, {3, "c", k_past}}, "d", {true, 1}, true},
      {"a body is judged by its rate, not by how much or how long",
       3, 2, {{1, "a", body(300, 100'000)}, {2, "b", body(200, 2'000)}, {3, "c", k_past}}, "d", {true, 1}, true},
      {"a body in its first second goes only after those judged, even with nothing received yet",
       3, 2, {{1, "a", body(0, 999)}, {2, "b", body(100'000, 5'000)}, {3, "c", k_past}}, "d", {true, 2}, true},
      {"among newer ones, the header phase goes before a body",
       3, 2, {{1, "a", body(0, 10)}, {2, "b", headers(500)}, {3, "c", k_past}}, "d", {true, 2}, true},
      {"among bodies as slow, the oldest goes",
       3, 2, {{1, "a", k_past}, {2, "b", body(20, 20'000)}, {3, "c", body(20, 20'000)}}, "d", {true, 2}, true},
      {"a full table of bodies has room",
       2, 2, {{1, "a", body(1, 10)}, {2, "b", body(1, 10)}}, "c", {true, 1}, true},
      // A flood churning through the table: nobody has had a second yet.
      {"among newer ones, the address holding more places gives way before a request on its way",
       3, 8, {{1, "phone", headers(5)}, {2, "flood", body(0, 10)}, {3, "flood", body(0, 20)}}, "flood",
       {true, 2}, true},
      {"those judged still go first, whatever their address holds",
       3, 8, {{1, "phone", headers(1'500)}, {2, "flood", body(0, 10)}, {3, "flood", body(0, 20)}}, "flood",
       {true, 1}, true},
      {"the address at its share with bodies of its own is still refused",
       8, 2, {{1, "a", body(1, 60'000)}, {2, "a", body(1, 60'000)}}, "a", {}, true},
  };
  for (const AdmissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table per case, filled in accept order by token.
    ConnectionTable<Entry> table({.connections = c.max_connections, .per_address = c.max_per_address});
    for (const Open& o : c.open) table.insert(o.token, Entry{o.peer, o.state});
    EXPECT_EQ(table.admission(c.newcomer, k_now), c.expected);
    EXPECT_EQ(table.has_room(), c.room);
  }
}

TEST(ConnectionTable, CountsEachAddressUntilItsLastConnectionCloses) {
  ConnectionTable<Entry> table({.connections = 8, .per_address = 2});
  table.insert(1, Entry{"a", k_past});
  table.insert(2, Entry{"b", k_headers});
  table.insert(3, Entry{"a", k_past});
  EXPECT_EQ(table.held_by("a"), 2U);
  EXPECT_EQ(table.admission("a", k_now), Admission{});

  // erase returns the next connection in accept order, and the count for "a" drops by one.
  auto next = table.erase(table.find(1));
  EXPECT_EQ(next->first, 2U);  // accept order is kept
  EXPECT_EQ(table.held_by("a"), 1U);
  EXPECT_EQ(table.admission("a", k_now), (Admission{true, std::nullopt}));

  table.erase(table.find(3));
  EXPECT_EQ(table.held_by("a"), 0U);
  EXPECT_EQ(table.size(), 1U);
  EXPECT_EQ(table.oldest_in_header_phase(), std::optional<std::uint64_t>(2));
  const std::string a = "a";
  // With an address given, only that address's connections are searched, and "a" has none left.
  EXPECT_EQ(table.oldest_in_header_phase(&a), std::nullopt);
}

TEST(ConnectionTable, OrdersWhoGivesWayFirst) {
  struct Case {
    const char* name;
    Receiving a;
    Receiving b;
    bool a_first;
  };
  // A header phase over one second gives way before any body. Among bodies judged after a second,
  // the lower mean rate goes first, and equal rates are not ordered: 100 B in 10 s and 50 B in 5 s
  // are both 10 B/s. Connections still in their first second go after all judged ones, a header
  // phase before a body, then the one with less received.
  const std::vector<Case> cases = {
      {"the longer header phase", headers(3'000), headers(2'000), true},
      {"a shorter header phase", headers(2'000), headers(3'000), false},
      {"a slow header sender before a body, however slow", headers(1'000), body(0, 60'000), true},
      {"a judged body before a header phase in its first second", body(1'000'000, 1'000), headers(999), true},
      {"a lower mean rate", body(10, 10'000), body(2'000, 10'000), true},
      {"a higher mean rate", body(2'000, 10'000), body(10, 10'000), false},
      {"the same rate is not first", body(100, 10'000), body(50, 5'000), false},
      {"a judged body before one in its first second", body(1'000'000, 1'000), body(0, 999), true},
      {"one in its first second after a judged one", body(0, 10), body(1, 100'000), false},
      {"among newer ones, a header phase before a body", headers(10), body(0, 900), true},
      {"among newer bodies, the one with less received", body(10, 100), body(20, 900), true},
      {"a start in the future counts as just begun", {.body = true, .since_ms = k_now + 50, .received = 5},
       body(1, 10'000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gives_way_before(c.a, c.b, k_now), c.a_first);
    // Ordering must be strict: whenever a goes first, b must not also go first.
    if (c.a_first) EXPECT_FALSE(gives_way_before(c.b, c.a, k_now));
  }
  // The largest body on a clock that has run for decades: the products still fit.
  constexpr std::uint64_t k_late = std::uint64_t{1} << 50;
  // Both bodies have 4 MiB. The first took 2^50 ms and the second 1 s, so the first is far slower
  // and must give way.
  EXPECT_TRUE(gives_way_before({.body = true, .since_ms = 0, .received = 4 << 20},
                               {.body = true, .since_ms = k_late - 1'000, .received = 4 << 20}, k_late));
}

TEST(ServerLimits, RequestDeadlineGivesTheBodyItsTimeAtTheFloorRate) {
  // The deadline is the accept time plus 10 000 ms for the header block, plus the body's time at
  // 32 KiB/s rounded up to the next millisecond. For example, 2000 bytes take 61.04 ms, rounded to
  // 62, and 4 MiB take 128 000 ms, which gives 138 000.
  const ServerLimits limits;
  struct Case {
    const char* name;
    std::uint64_t content_length;
    std::uint64_t after_accept_ms;
  };
  const std::vector<Case> cases = {
      {"no body: the header block's time", 0, 10'000},
      {"one byte: a millisecond more, rounded up", 1, 10'001},
      {"a small mutation", 2'000, 10'062},
      {"32 KiB: one second more", 32 * 1024, 11'000},
      {"the largest body, 4 MiB", 4 << 20, 138'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(limits.request_deadline_ms(5'000, c.content_length), 5'000 + c.after_accept_ms);
  }
  // A phone on a weak Wi-Fi link (1 Mbit/s) sends 4 MiB in about 34 s: it has more than four times that.
  EXPECT_GT(limits.request_deadline_ms(0, 4 << 20), 4 * 34'000U);
}

struct BudgetCase {
  const char* name;
  std::uint64_t capacity;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held;  // token, bytes
  std::uint64_t need;
  BodyBudget::Verdict expected;
};

// A body that fits in what is left is admitted as it is. Otherwise the largest pending body gives
// way, the oldest among equals, but only if it is at least as large as the newcomer; if not, the
// newcomer itself is answered busy. With capacity 100 and 20, 50 and 30 held, a newcomer of 40
// frees token 2, leaving 50 + 40 = 90.
TEST(BodyBudget, MakesRoomFromTheLargestPendingBodyOldestFirst) {
  const std::vector<BudgetCase> cases = {
      {"fits", 100, {{1, 30}, {2, 30}}, 40, {{}, true}},
      {"fills it exactly", 100, {{1, 60}}, 40, {{}, true}},
      {"an empty budget takes a body of its whole size", 100, {}, 100, {{}, true}},
      {"an empty body always fits", 100, {{1, 100}}, 0, {{}, true}},
      {"the largest pending body gives way", 100, {{1, 20}, {2, 50}, {3, 30}}, 40, {{2}, true}},
      {"among equals the oldest gives way", 100, {{1, 10}, {2, 45}, {3, 45}}, 20, {{2}, true}},
      {"a pending body as large as the newcomer gives way", 100, {{1, 50}, {2, 50}}, 50, {{1}, true}},
      {"a newcomer larger than every pending body is answered busy itself", 100, {{1, 40}, {2, 40}}, 50,
       {{}, false}},
      {"a body larger than the whole budget is answered busy", 100, {}, 101, {{}, false}},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    BodyBudget budget(c.capacity);
    for (const auto& [token, bytes] : c.held) budget.reserve(token, bytes);
    const BodyBudget::Verdict verdict = budget.decide(c.need);
    EXPECT_EQ(verdict, c.expected);

    // Carried out, the verdict never takes the budget past its capacity.
    for (const std::uint64_t busy : verdict.busy) budget.release(busy);
    if (verdict.admitted) budget.reserve(99, c.need);
    EXPECT_LE(budget.in_flight(), c.capacity);
  }
}

TEST(BodyBudget, GivesBackWhatEachBodyHeld) {
  // A capacity of 64 MiB, far above what is reserved here, so only the bookkeeping is tested.
  BodyBudget budget(64ULL << 20);
  budget.reserve(1, 1000);
  budget.reserve(2, 0);  // nothing held: such a body may ask again
  budget.reserve(3, 24);
  EXPECT_EQ(budget.in_flight(), 1024U);
  EXPECT_EQ(budget.held(2), 0U);
  EXPECT_EQ(budget.release(1), 1000U);
  // A second release finds nothing held and returns 0, so in_flight does not fall twice.
  EXPECT_EQ(budget.release(1), 0U);
  EXPECT_EQ(budget.held(1), 0U);
  EXPECT_EQ(budget.held(3), 24U);
  EXPECT_EQ(budget.in_flight(), 24U);
}

TEST(MemoryReturn, HandsBackOnceEnoughIsFreedAtMostOncePerIntervalWhileBodiesArrive) {
  struct Case {
    const char* name;
    std::uint64_t freed;
    std::uint64_t now_ms;  // the last return was at 10'000
    bool bodies_arriving;
    bool due;
  };
  constexpr std::uint64_t k_mib = MemoryReturn::k_after_bytes;
  // Freed bytes must reach k_after_bytes. With no body arriving, the return is due at once. While
  // bodies arrive, it must wait a full 1000 ms after the last return: 10 999 is too early and 11
  // 000 is due.
  const std::vector<Case> cases = {
      {"too little freed", k_mib - 1, 20'000, false, false},
      {"enough freed and no body arriving: at once", k_mib, 10'000, false, true},
      {"enough freed while bodies arrive: not within the interval", k_mib, 10'999, true, false},
      {"enough freed while bodies arrive: once the interval is over", k_mib, 11'000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReturn memory;
    memory.returned(10'000);
    memory.freed(c.freed);
    EXPECT_EQ(memory.due(c.now_ms, c.bodies_arriving), c.due);
    memory.returned(c.now_ms);
    // returned() clears the freed count, so even ten seconds later nothing is due until more is
    // freed.
    EXPECT_FALSE(memory.due(c.now_ms + 10'000, false));  // nothing freed since
  }
}

}  // namespace
}  // namespace ovelune::lan::detail
