#include "lan/throttle.hpp"

#include <algorithm>

namespace ovelune::lan {
namespace {

// Beyond this many remembered keys, entries that hold no lock are dropped, so that a flood of
// made-up identifiers cannot grow the tables without limit.
constexpr std::size_t k_max_entries = 10'000;

}  // namespace

std::uint64_t Throttle::delay_for(unsigned level) {
  std::uint64_t delay = k_first_delay_ms;
  for (unsigned i = 0; i < level && delay < k_max_delay_ms; ++i) delay *= 2;
  return std::min(delay, k_max_delay_ms);
}

std::uint64_t Throttle::wait_ms(std::string_view address, std::uint64_t now_ms) const {
  const auto it = addresses_.find(std::string(address));
  if (it == addresses_.end() || it->second.locked_until_ms <= now_ms) return 0;
  return it->second.locked_until_ms - now_ms;
}

std::uint64_t Throttle::wait_ms(std::string_view address, std::string_view identifier, std::uint64_t now_ms) const {
  std::uint64_t wait = wait_ms(address, now_ms);
  const auto it = identifiers_.find(std::string(identifier));
  if (it != identifiers_.end() && it->second.locked_until_ms > now_ms) {
    wait = std::max(wait, it->second.locked_until_ms - now_ms);
  }
  return wait;
}

void Throttle::lock(Entry& entry, std::uint64_t until_ms) {
  entry.locked_until_ms = std::max(entry.locked_until_ms, until_ms);
}

void Throttle::count_hourly(Entry& entry, std::uint64_t now_ms) {
  if (entry.hour_failures == 0 || now_ms >= entry.hour_start_ms + k_hour_ms) {
    entry.hour_start_ms = now_ms;
    entry.hour_failures = 0;
  }
  entry.last_failure_ms = now_ms;
  // The budget spent, nothing more is checked until the hour that began with its first failure is over.
  if (++entry.hour_failures >= k_hourly_failures) lock(entry, entry.hour_start_ms + k_hour_ms);
}

void Throttle::failure(std::string_view address, std::string_view identifier, std::uint64_t now_ms) {
  forget_idle(now_ms);
  Entry& by_address = addresses_[std::string(address)];
  while (!by_address.recent.empty() && by_address.recent.front() + k_address_window_ms <= now_ms) {
    by_address.recent.pop_front();
  }
  // Escalation is forgiven only after a whole quiet window following the last lock, not as soon as it ends.
  if (by_address.recent.empty() && by_address.locked_until_ms + k_address_window_ms <= now_ms) by_address.level = 0;
  by_address.recent.push_back(now_ms);
  if (by_address.recent.size() >= k_address_failures) {
    lock(by_address, now_ms + delay_for(by_address.level++));
    by_address.recent.clear();
  }
  count_hourly(by_address, now_ms);

  if (identifier.empty()) return;
  Entry& by_identifier = identifiers_[std::string(identifier)];
  // Once the first lock has been earned, every further failure locks again, for longer.
  if (++by_identifier.consecutive >= k_identifier_failures) {
    lock(by_identifier, now_ms + delay_for(by_identifier.level++));
  }
  count_hourly(by_identifier, now_ms);
}

void Throttle::success(std::string_view identifier) { identifiers_.erase(std::string(identifier)); }

bool Throttle::forgettable(const Entry& entry, std::uint64_t now_ms) {
  // Neither locked nor within the windows that decide its next lock and its escalation.
  return entry.locked_until_ms + k_address_window_ms <= now_ms && entry.last_failure_ms + k_hour_ms <= now_ms;
}

void Throttle::forget_idle(std::uint64_t now_ms) {
  if (size() < k_max_entries) return;
  for (auto* table : {&identifiers_, &addresses_}) {
    std::erase_if(*table, [now_ms](const auto& item) { return forgettable(item.second, now_ms); });
  }
}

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
