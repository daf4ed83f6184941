/*
 * Keeps the byte accounting for request bodies being received, and decides when freed memory is
 * handed back. decide only simulates evictions on a copy of the in-flight total and changes
 * nothing, so reserve is meant to follow an admitting verdict. MemoryReturn adds up freed bytes
 * until due allows a return, and returned resets the count.
 */
#include "lan/body_budget.hpp"

#include <set>

namespace ovelune::lan::detail {

BodyBudget::Verdict BodyBudget::decide(std::uint64_t need) const {
  Verdict verdict;
  std::uint64_t in_flight = in_flight_;
  std::set<std::uint64_t> answered;
  // Example: capacity 100, held {1:50, 2:40}, need 30. 90+30 exceeds 100, so token 1 (the larger)
  // goes busy and 40 remains. 40+30 fits, so the newcomer is admitted.
  while (in_flight + need > capacity_) {
    auto largest = held_.end();
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      // The strict comparison keeps the first of equal sizes in map order, which is the lowest
      // token and so the oldest.
      if (!answered.contains(it->first) && (largest == held_.end() || it->second > largest->second)) largest = it;
    }
    if (largest == held_.end() || largest->second < need) return verdict;
    verdict.busy.push_back(largest->first);
    answered.insert(largest->first);
    in_flight -= largest->second;
  }
  verdict.admitted = true;
  return verdict;
}

void BodyBudget::reserve(std::uint64_t token, std::uint64_t bytes) {
  if (bytes == 0) return;
  held_[token] += bytes;
  in_flight_ += bytes;
}

std::uint64_t BodyBudget::release(std::uint64_t token) {
  const auto found = held_.find(token);
  if (found == held_.end()) return 0;
  const std::uint64_t bytes = found->second;
  in_flight_ -= bytes;
  held_.erase(found);
  return bytes;
}

std::uint64_t BodyBudget::held(std::uint64_t token) const {
  const auto found = held_.find(token);
  return found == held_.end() ? 0 : found->second;
}

bool MemoryReturn::due(std::uint64_t now_ms, bool bodies_arriving) const {
  return freed_ >= k_after_bytes && (!bodies_arriving || now_ms >= last_ms_ + k_interval_ms);
}

void MemoryReturn::returned(std::uint64_t now_ms) {
  freed_ = 0;
  last_ms_ = now_ms;
}

}  // namespace ovelune::lan::detail
