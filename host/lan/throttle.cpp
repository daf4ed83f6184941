/*
 * Tracks failed attempts by client address and by identifier, and turns them into lockout times.
 * Each failure lands in both tables: an address is locked once enough failures fall inside a
 * sliding window, and an identifier once enough consecutive failures pile up, with each new lock
 * doubling the last up to a ceiling. Callers ask wait_ms before trying and get 0 or the remaining
 * lock, then call failure or success with the outcome. When the tables grow large, entries whose
 * lock has expired are dropped. throttle_message puts a wait into words for the user.
 */
#include "lan/throttle.hpp"

#include <algorithm>

namespace ovelune::lan {
namespace {

// Beyond this many remembered keys, entries that hold no lock are dropped, so that a flood of
// made-up identifiers cannot grow the tables without limit.
constexpr std::size_t k_max_entries = 10'000;

}  // namespace

// Doubles the first delay once per level and stops once the ceiling is reached, so a large level
// cannot overflow: with a first delay d, level 3 gives 8d unless that passes the ceiling.
std::uint64_t Throttle::delay_for(unsigned level) {
  std::uint64_t delay = k_first_delay_ms;
  for (unsigned i = 0; i < level && delay < k_max_delay_ms; ++i) delay *= 2;
  return std::min(delay, k_max_delay_ms);
}

// An unknown address or an expired lock both give 0; otherwise the milliseconds left.
std::uint64_t Throttle::wait_ms(std::string_view address, std::uint64_t now_ms) const {
  const auto it = addresses_.find(std::string(address));
  if (it == addresses_.end() || it->second.locked_until_ms <= now_ms) return 0;
  return it->second.locked_until_ms - now_ms;
}

// The longer of the two locks wins, so a client blocked by either its address or its identifier
// waits for both to clear.
std::uint64_t Throttle::wait_ms(std::string_view address, std::string_view identifier, std::uint64_t now_ms) const {
  std::uint64_t wait = wait_ms(address, now_ms);
  const auto it = identifiers_.find(std::string(identifier));
  if (it != identifiers_.end() && it->second.locked_until_ms > now_ms) {
    wait = std::max(wait, it->second.locked_until_ms - now_ms);
  }
  return wait;
}

// Pruning runs before the new entries are made, so the entry being updated is never the one
// erased.
void Throttle::failure(std::string_view address, std::string_view identifier, std::uint64_t now_ms) {
  forget_idle(now_ms);
  Entry& by_address = addresses_[std::string(address)];
  while (!by_address.recent.empty() && by_address.recent.front() + k_address_window_ms <= now_ms) {
    by_address.recent.pop_front();
  }
  // With no failure left in the window and no lock running, the address starts again at level 0;
  // failures that keep arriving during a lock keep climbing.
  if (by_address.recent.empty() && by_address.locked_until_ms <= now_ms) by_address.level = 0;
  by_address.recent.push_back(now_ms);
  // Clearing the window after a lock means the next lock needs another full batch of failures.
  if (by_address.recent.size() >= k_address_failures) {
    by_address.locked_until_ms = now_ms + delay_for(by_address.level++);
    by_address.recent.clear();
  }

  // An empty identifier is counted against the address only.
  if (identifier.empty()) return;
  Entry& by_identifier = identifiers_[std::string(identifier)];
  // Once the first lock has been earned, every further failure locks again, for longer.
  if (++by_identifier.consecutive >= k_identifier_failures) {
    by_identifier.locked_until_ms = now_ms + delay_for(by_identifier.level++);
  }
}

// Only the identifier is forgiven; the address keeps its failures and any lock.
void Throttle::success(std::string_view identifier) { identifiers_.erase(std::string(identifier)); }

void Throttle::forget_idle(std::uint64_t now_ms) {
  if (identifiers_.size() + addresses_.size() < k_max_entries) return;
  for (auto* table : {&identifiers_, &addresses_}) {
    std::erase_if(*table, [now_ms](const auto& item) { return item.second.locked_until_ms <= now_ms; });
  }
}

// Rounds up to whole seconds, then writes them out: 1500 ms gives "2 secondes", 60000 gives "1
// min", 90500 gives 91 s and so "1 min 31 s".
std::string throttle_message(std::uint64_t wait_ms) {
  const std::uint64_t seconds = (wait_ms + 999) / 1000;
  std::string when;
  if (seconds < 60) {
    when = std::to_string(seconds) + (seconds > 1 ? " secondes" : " seconde");
  } else {
    const std::uint64_t minutes = seconds / 60;
    const std::uint64_t rest = seconds % 60;
    when = std::to_string(minutes) + " min";
    if (rest != 0) when += " " + std::to_string(rest) + " s";
  }
  return "Trop de tentatives infructueuses. Réessayez dans " + when + ".";
}

}  // namespace ovelune::lan
