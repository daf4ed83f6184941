#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ovelune::lan::detail {

/// Whether a newcomer gets a place, and whose place it takes.
struct Admission {
  bool admitted = false;
  std::optional<std::uint64_t> evict;  // closed first to make room

  friend bool operator==(const Admission&, const Admission&) = default;
};

/// Where a connection stands while its request arrives.
struct Receiving {
  bool body = false;           // false: still in its header block; true: its body
  std::uint64_t since_ms = 0;  // when that phase began: accepted, or its headers ended
  std::uint64_t received = 0;  // body bytes so far
};

/// A connection is judged on its progress only once it has had this long: before, a phone whose
/// request is still on its way (headers and body may travel in separate packets) would look like
/// a client that has been trickling for minutes.
inline constexpr std::uint64_t k_judged_after_ms = 1000;

/// Time spent in the current phase at `now_ms`, clamped so that the products below fit in 64 bits
/// (bodies are at most a few MiB).
[[nodiscard]] constexpr std::uint64_t phase_elapsed_ms(const Receiving& r, std::uint64_t now_ms) {
  const std::uint64_t ms = now_ms > r.since_ms ? now_ms - r.since_ms : 0;
  return ms < (std::uint64_t{1} << 32) ? ms : std::uint64_t{1} << 32;
}

[[nodiscard]] constexpr bool is_judged(const Receiving& r, std::uint64_t now_ms) {
  return phase_elapsed_ms(r, now_ms) >= k_judged_after_ms;
}

/// True when `a` gives its place before `b` at `now_ms`. In this order: those in their header
/// phase for a second or more, longest first; bodies under way for a second or more, lowest mean
/// rate first; then the newer ones, header phase first (longest first), then bodies (least received
/// first). Among equals the caller keeps the older.
[[nodiscard]] constexpr bool gives_way_before(const Receiving& a, const Receiving& b, std::uint64_t now_ms) {
  const std::uint64_t ta = phase_elapsed_ms(a, now_ms);
  const std::uint64_t tb = phase_elapsed_ms(b, now_ms);
  const auto rank = [now_ms](const Receiving& r) { return (is_judged(r, now_ms) ? 0 : 2) + (r.body ? 1 : 0); };
  const int rank_a = rank(a);
  const int rank_b = rank(b);
  if (rank_a != rank_b) return rank_a < rank_b;
  if (!a.body) return a.since_ms < b.since_ms;
  // received / elapsed compared without division; newer ones as if they had had their second.
  return a.received * std::max(tb, k_judged_after_ms) < b.received * std::max(ta, k_judged_after_ms);
}

/// A connection still receiving, with the number of places its source address holds.
struct Candidate {
  Receiving receiving;
  std::size_t held_by_address = 0;
};

/// As `gives_way_before`, except that between two connections both in their first second, the one
/// whose address holds more places goes first: a flood from a few addresses, churning through a
/// full table faster than anyone can be judged, then gives up its own newcomers' places rather than
/// that of a phone whose request is still on its way.
[[nodiscard]] constexpr bool makes_room_before(const Candidate& a, const Candidate& b, std::uint64_t now_ms) {
  if (!is_judged(a.receiving, now_ms) && !is_judged(b.receiving, now_ms) && a.held_by_address != b.held_by_address) {
    return a.held_by_address > b.held_by_address;
  }
  return gives_way_before(a.receiving, b.receiving, now_ms);
}

/// The open connections, keyed by accept order, with their count per source address. `Entry` has
/// a `peer` (its source address) and `receiving()`, empty once its request is in. Only a
/// connection still receiving its request may lose its place, so that slow senders make way for a
/// newcomer rather than making it wait, while requests already received are always answered.
template <typename Entry>
class ConnectionTable {
 public:
  using Map = std::map<std::uint64_t, Entry>;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  struct Limits {
    std::size_t connections;  // open at once
    std::size_t per_address;  // open at once from one source address
  };

  explicit ConnectionTable(Limits limits) : limits_(limits) {}

  /// The connection longest in its header phase, from `peer` only when given.
  [[nodiscard]] std::optional<std::uint64_t> oldest_in_header_phase(const std::string* peer = nullptr) const {
    for (const auto& [token, entry] : entries_) {
      const std::optional<Receiving> r = entry.receiving();
      if (r && !r->body && (peer == nullptr || entry.peer == *peer)) return token;
    }
    return std::nullopt;
  }

  /// The connection that gives its place first at `now_ms` (see `makes_room_before`).
  [[nodiscard]] std::optional<std::uint64_t> first_to_give_way(std::uint64_t now_ms) const {
    std::optional<std::uint64_t> first;
    std::optional<Candidate> first_candidate;
    for (const auto& [token, entry] : entries_) {
      const std::optional<Receiving> r = entry.receiving();
      if (!r) continue;
      const Candidate candidate{*r, held_by(entry.peer)};
      if (!first_candidate || makes_room_before(candidate, *first_candidate, now_ms)) {
        first = token;
        first_candidate = candidate;
      }
    }
    return first;
  }

  /// False when the table is full and every request in it has been received: newcomers then wait
  /// in the system's backlog rather than being accepted only to be refused.
  [[nodiscard]] bool has_room() const {
    if (entries_.size() < limits_.connections) return true;
    for (const auto& [token, entry] : entries_) {
      if (entry.receiving()) return true;
    }
    return false;
  }

  /// A source address at its share makes room by closing its own connection longest in its
  /// header phase, else the newcomer is refused. A full table makes room by closing the first to
  /// give way at `now_ms`, else the newcomer is refused.
  [[nodiscard]] Admission admission(const std::string& peer, std::uint64_t now_ms) const {
    if (const std::size_t held = held_by(peer); held > 0 && held >= limits_.per_address) {
      const std::optional<std::uint64_t> own = oldest_in_header_phase(&peer);
      // Never over its size, the table has room again once one of its own has gone.
      return own ? Admission{true, own} : Admission{};
    }
    if (entries_.size() >= limits_.connections) {
      const std::optional<std::uint64_t> gives_way = first_to_give_way(now_ms);
      return gives_way ? Admission{true, gives_way} : Admission{};
    }
    return Admission{true, std::nullopt};
  }

  [[nodiscard]] std::size_t held_by(const std::string& peer) const {
    const auto found = per_address_.find(peer);
    return found == per_address_.end() ? 0 : found->second;
  }

  iterator insert(std::uint64_t token, Entry entry) {
    ++per_address_[entry.peer];
    return entries_.emplace(token, std::move(entry)).first;
  }

  iterator erase(iterator it) {
    if (const auto held = per_address_.find(it->second.peer); held != per_address_.end() && --held->second == 0) {
      per_address_.erase(held);
    }
    return entries_.erase(it);
  }

  iterator find(std::uint64_t token) { return entries_.find(token); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const { return entries_.end(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

 private:
  Limits limits_;
  Map entries_;
  std::unordered_map<std::string, std::size_t> per_address_;  // open connections by source address
};

}  // namespace ovelune::lan::detail
