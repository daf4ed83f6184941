#pragma once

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

/// The open connections, keyed by accept order, with their count per source address. `Entry` has
/// a `peer` (its source address) and `in_header_phase()`: only a connection still receiving its
/// headers may lose its place, so that a slow sender makes way for a newcomer rather than making
/// it wait, while requests already received are always answered.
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
      if (entry.in_header_phase() && (peer == nullptr || entry.peer == *peer)) return token;
    }
    return std::nullopt;
  }

  /// False when the table is full and everyone is past the header phase: newcomers then wait in
  /// the system's backlog rather than being accepted only to be refused.
  [[nodiscard]] bool has_room() const {
    return entries_.size() < limits_.connections || oldest_in_header_phase().has_value();
  }

  /// A source address at its share, or a full table, makes room by closing the connection longest
  /// in its header phase (of that address first); with none, the newcomer is refused.
  [[nodiscard]] Admission admission(const std::string& peer) const {
    if (const std::size_t held = held_by(peer); held > 0 && held >= limits_.per_address) {
      const std::optional<std::uint64_t> own = oldest_in_header_phase(&peer);
      // Never over its size, the table has room again once one of its own has gone.
      return own ? Admission{true, own} : Admission{};
    }
    if (entries_.size() >= limits_.connections) {
      const std::optional<std::uint64_t> oldest = oldest_in_header_phase();
      return oldest ? Admission{true, oldest} : Admission{};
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
