#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lan/body_budget.hpp"
#include "lan/connection_table.hpp"

namespace ovelune::lan::detail {

// Readable failures: decisions printed as what they say.
void PrintTo(const Admission& a, std::ostream* out) {
  *out << (a.admitted ? "admitted" : "refused");
  if (a.evict) *out << ", closing " << *a.evict;
}

void PrintTo(const BodyBudget::Verdict& v, std::ostream* out) {
  *out << (v.admitted ? "admitted" : "answered busy");
  for (const std::uint64_t busy : v.busy) *out << ", " << busy << " answered busy";
}

namespace {

/// Stands for a connection: where it comes from and whether it is still receiving its headers.
struct Entry {
  std::string peer;
  bool header_phase = true;
  [[nodiscard]] bool in_header_phase() const { return header_phase; }
};

struct Open {
  std::uint64_t token;
  std::string peer;
  bool header_phase;
};

struct AdmissionCase {
  const char* name;
  std::size_t max_connections;
  std::size_t max_per_address;
  std::vector<Open> open;
  std::string newcomer;
  Admission expected;
  bool room;  // whether a newcomer is worth accepting at all
};

constexpr bool k_headers = true;  // still receiving its headers
constexpr bool k_past = false;    // request received, or being answered

TEST(ConnectionTable, AdmitsAtTheLimitsByClosingTheLongestInItsHeaderPhase) {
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
  };
  for (const AdmissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionTable<Entry> table({.connections = c.max_connections, .per_address = c.max_per_address});
    for (const Open& o : c.open) table.insert(o.token, Entry{o.peer, o.header_phase});
    EXPECT_EQ(table.admission(c.newcomer), c.expected);
    EXPECT_EQ(table.has_room(), c.room);
  }
}

TEST(ConnectionTable, CountsEachAddressUntilItsLastConnectionCloses) {
  ConnectionTable<Entry> table({.connections = 8, .per_address = 2});
  table.insert(1, Entry{"a", k_past});
  table.insert(2, Entry{"b", k_headers});
  table.insert(3, Entry{"a", k_past});
  EXPECT_EQ(table.held_by("a"), 2U);
  EXPECT_EQ(table.admission("a"), Admission{});

  auto next = table.erase(table.find(1));
  EXPECT_EQ(next->first, 2U);  // accept order is kept
  EXPECT_EQ(table.held_by("a"), 1U);
  EXPECT_EQ(table.admission("a"), (Admission{true, std::nullopt}));

  table.erase(table.find(3));
  EXPECT_EQ(table.held_by("a"), 0U);
  EXPECT_EQ(table.size(), 1U);
  EXPECT_EQ(table.oldest_in_header_phase(), std::optional<std::uint64_t>(2));
  const std::string a = "a";
  EXPECT_EQ(table.oldest_in_header_phase(&a), std::nullopt);
}

struct BudgetCase {
  const char* name;
  std::uint64_t capacity;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held;  // token, bytes
  std::uint64_t need;
  BodyBudget::Verdict expected;
};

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
  BodyBudget budget(64ULL << 20);
  budget.reserve(1, 1000);
  budget.reserve(2, 0);  // nothing held: such a body may ask again
  budget.reserve(3, 24);
  EXPECT_EQ(budget.in_flight(), 1024U);
  EXPECT_EQ(budget.held(2), 0U);
  EXPECT_EQ(budget.release(1), 1000U);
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
    EXPECT_FALSE(memory.due(c.now_ms + 10'000, false));  // nothing freed since
  }
}

}  // namespace
}  // namespace ovelune::lan::detail
