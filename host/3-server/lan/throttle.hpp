#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ovelune::lan {

/// Slows down the guessing of PINs, passwords and invitation codes: after too many failures for
/// one identifier or from one address, attempts are refused for a delay that doubles each time,
/// and neither may spend more than a fixed number of failed checks in any hour.
class Throttle {
 public:
  static constexpr unsigned k_identifier_failures = 5;           // consecutive failed sign-ins
  static constexpr std::size_t k_address_failures = 20;          // failures from one address ...
  static constexpr std::uint64_t k_address_window_ms = 900'000;  // ... within 15 minutes
  static constexpr std::uint64_t k_first_delay_ms = 30'000;
  static constexpr std::uint64_t k_max_delay_ms = 900'000;
  static constexpr unsigned k_hourly_failures = 100;  // per address and per identifier
  static constexpr std::uint64_t k_hour_ms = 3'600'000;

  /// Milliseconds to wait before an attempt from this address (and for this identifier) may be tried; 0 if none.
  [[nodiscard]] std::uint64_t wait_ms(std::string_view address, std::uint64_t now_ms) const;
  [[nodiscard]] std::uint64_t wait_ms(std::string_view address, std::string_view identifier,
                                      std::uint64_t now_ms) const;

  /// A failed salt look-up or join (identifier empty), or a failed sign-in.
  void failure(std::string_view address, std::string_view identifier, std::uint64_t now_ms);

  /// A successful sign-in clears that identifier's count.
  void success(std::string_view identifier);

  /// Keys remembered, addresses and identifiers together.
  [[nodiscard]] std::size_t size() const { return identifiers_.size() + addresses_.size(); }

 private:
  struct Entry {
    unsigned consecutive = 0;           // identifiers
    std::deque<std::uint64_t> recent;   // addresses: failure instants within the window
    unsigned level = 0;                 // locks so far: the delay doubles with each
    std::uint64_t locked_until_ms = 0;
    std::uint64_t hour_start_ms = 0;  // the hourly budget's window starts at its first failure
    unsigned hour_failures = 0;
    std::uint64_t last_failure_ms = 0;
  };
  static std::uint64_t delay_for(unsigned level);
  static void lock(Entry& entry, std::uint64_t until_ms);
  static void count_hourly(Entry& entry, std::uint64_t now_ms);
  static bool forgettable(const Entry& entry, std::uint64_t now_ms);
  void forget_idle(std::uint64_t now_ms);

  std::unordered_map<std::string, Entry> identifiers_;
  std::unordered_map<std::string, Entry> addresses_;
};

/// "Trop de tentatives ... réessayez dans ..." with the wait rounded up to the second.
std::string throttle_message(std::uint64_t wait_ms);

}  // namespace ovelune::lan
