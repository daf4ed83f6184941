#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace ovelune::lan::detail {

/// Request bodies being received, each counted by its declared length from the moment its headers
/// are in, so that memory stays bounded however many clients announce large bodies at once.
class BodyBudget {
 public:
  explicit BodyBudget(std::uint64_t capacity_bytes) : capacity_(capacity_bytes) {}

  struct Verdict {
    std::vector<std::uint64_t> busy;  // pending bodies to answer busy first, in this order
    bool admitted = false;            // false: the newcomer itself is answered busy

    friend bool operator==(const Verdict&, const Verdict&) = default;
  };

  /// For a body announced at `need` bytes: when it does not fit, the largest pending body (the
  /// oldest among equals, so that a newcomer can push out a stalled one) gives way, until it fits
  /// or the largest left is smaller than the newcomer, which then gives way itself. Small requests
  /// thus always get through.
  [[nodiscard]] Verdict decide(std::uint64_t need) const;

  /// Holds `bytes` for the body of `token`, after `decide` admitted it.
  void reserve(std::uint64_t token, std::uint64_t bytes);

  /// Gives back what `token` holds, if anything; returns it.
  std::uint64_t release(std::uint64_t token);

  [[nodiscard]] std::uint64_t held(std::uint64_t token) const;
  [[nodiscard]] std::uint64_t in_flight() const { return in_flight_; }

 private:
  std::uint64_t capacity_;
  std::uint64_t in_flight_ = 0;                  // sum of held_
  std::map<std::uint64_t, std::uint64_t> held_;  // by token, which follows accept order
};

/// When to hand freed request memory back to the system: once enough has been freed, at once when
/// no body is arriving, otherwise at most once per interval, since doing it costs time.
class MemoryReturn {
 public:
  static constexpr std::uint64_t k_after_bytes = 1ULL << 20;
  static constexpr std::uint64_t k_interval_ms = 1000;

  void freed(std::uint64_t bytes) { freed_ += bytes; }
  [[nodiscard]] bool due(std::uint64_t now_ms, bool bodies_arriving) const;
  void returned(std::uint64_t now_ms);

 private:
  std::uint64_t freed_ = 0;  // since memory was last handed back
  std::uint64_t last_ms_ = 0;
};

}  // namespace ovelune::lan::detail
