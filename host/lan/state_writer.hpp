#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lan/lan_state.hpp"

namespace ovelune::lan {

/// Answers waiting for the state file write that covers their change. A write takes the state as it
/// stands when it starts, so it covers every change counted before then, and every answer parked up
/// to that change may leave with it: concurrent changes share one durable write.
class PendingAnswers {
 public:
  /// The answer of `token` waits for the write covering change number `change`.
  void park(std::uint64_t token, std::uint64_t change);

  /// A write covering every change up to `covered` has completed, successfully or not: a failed
  /// write never reaches the caller, who gets the answer prepared for it, as when writes were made
  /// in place. The tokens released, in the order they were parked.
  [[nodiscard]] std::vector<std::uint64_t> release(std::uint64_t covered);

  /// The connection went away before its answer could leave.
  void forget(std::uint64_t token);

  [[nodiscard]] bool empty() const { return by_change_.empty(); }

 private:
  std::multimap<std::uint64_t, std::uint64_t> by_change_;  // change -> token, equal changes in parking order
};

/// The one thread that writes the state file once a writer exists: routes and commands only count their
/// change (write_state_file) and ask for a write; the thread takes the state's text under the lock,
/// writes it durably outside it, and reports which change the completed write covers. Changes made
/// while a write is under way are all covered by the next one.
class StateWriter {
 public:
  StateWriter(std::shared_ptr<std::mutex> lan_mutex, std::shared_ptr<LanState> state);
  /// Writes what is still asked for, then stops; writes are made in place again afterwards.
  ~StateWriter();
  StateWriter(const StateWriter&) = delete;
  StateWriter& operator=(const StateWriter&) = delete;

  /// Change number `change` (LanState::state_changes, counted under the lock) needs writing.
  void request(std::uint64_t change);

  /// Blocks until a completed write covers `change`.
  void wait_for(std::uint64_t change);

  /// The highest change covered by a completed write.
  [[nodiscard]] std::uint64_t completed() const { return completed_.load(std::memory_order_acquire); }

  /// Called on the writer's thread after each completed write, with the writer's lock held so that
  /// replacing it waits for a call in progress. Keep it short (waking a loop).
  void set_listener(std::function<void()> listener);

 private:
  void run();

  std::shared_ptr<std::mutex> lan_mutex_;
  std::shared_ptr<LanState> state_;  // guarded by *lan_mutex_
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::condition_variable done_;
  std::uint64_t requested_ = 0;     // guarded by mutex_
  bool stopping_ = false;           // guarded by mutex_
  std::function<void()> listener_;  // guarded by mutex_
  std::atomic<std::uint64_t> completed_{0};
  std::thread thread_;
};

}  // namespace ovelune::lan
