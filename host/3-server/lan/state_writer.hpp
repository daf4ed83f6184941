#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lan/http_response.hpp"
#include "lan/lan_state.hpp"
#include "platform/files.hpp"
#include "platform/net.hpp"

namespace ovelune::lan {

/// Answers waiting for the state file write that covers their change. A write takes the state as it
/// stands when it starts, so it covers every change counted before then, and every answer parked up
/// to that change may leave with it: concurrent changes share one durable write.
class PendingAnswers {
 public:
  /// The answer of `token` waits for the write covering change number `change`.
  void park(std::uint64_t token, std::uint64_t change);

  /// A write covering every change up to `covered` has completed, successfully or not (the writer
  /// says which changes failed). The tokens released, in the order they were parked.
  [[nodiscard]] std::vector<std::uint64_t> release(std::uint64_t covered);

  /// The connection went away before its answer could leave.
  void forget(std::uint64_t token);

  [[nodiscard]] bool empty() const { return by_change_.empty(); }

 private:
  std::multimap<std::uint64_t, std::uint64_t> by_change_;  // change -> token, equal changes in parking order
};

/// The answers that wait for durable writes, shared by the serving loop and the writer's thread. Once a
/// write covers an answer's change, the writer's thread sends the answer itself, as far as the socket
/// takes it, so that it leaves without waiting for the loop to wake; the loop then finishes the rest.
class StateWriter;

class DurableAnswers {
 public:
  struct Delivered {
    std::uint64_t token = 0;
    std::size_t sent = 0;  // bytes of the answer already sent
    Wire refusal;          // sent instead of the prepared answer: its change could not be made durable
  };

  /// `socket` and `bytes` belong to the connection and must stay in place until the loop takes the
  /// answer back (take_delivered) or forgets it. `subject` names what a refusal says was not recorded
  /// ("modification"); empty, the prepared answer leaves whatever the write's outcome.
  void park(std::uint64_t token, std::uint64_t change, platform::Socket& socket, const std::string& bytes,
            std::string_view subject = {});

  /// A write covering every change up to `covered` completed: its answers are sent, or a refusal
  /// for those whose change the writer took back.
  void deliver(std::uint64_t covered, const StateWriter* writer = nullptr);

  /// The answers delivered since the last call.
  [[nodiscard]] std::vector<Delivered> take_delivered();

  /// Its connection closes: nothing touches the socket once this returns.
  void forget(std::uint64_t token);

 private:
  struct Parked {
    platform::Socket* socket = nullptr;
    const std::string* bytes = nullptr;
    std::uint64_t change = 0;
    std::string subject;
  };
  std::mutex mutex_;
  std::condition_variable sent_;
  PendingAnswers order_;                    // guarded by mutex_
  std::map<std::uint64_t, Parked> parked_;  // guarded by mutex_, by token
  std::set<std::uint64_t> sending_;         // guarded by mutex_: released, being sent
  std::vector<Delivered> delivered_;        // guarded by mutex_
};

/// The one thread that writes the state file and the journal once a writer exists: routes and commands
/// only count their change (note_change) and ask for a write; the thread takes what to write under the
/// lock, writes it durably outside it, and reports which change the completed write covers. Changes made
/// while a write is under way are all covered by the next one. A failed write takes back every change
/// not yet durable, and their answers become refusals.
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

  /// The highest change covered by a completed write, successful or not.
  [[nodiscard]] std::uint64_t completed() const { return completed_.load(std::memory_order_acquire); }

  /// The failure that took this change back, for a change that completed() covers; nothing when it
  /// is durable (or too old to be remembered, which no waiting answer is).
  [[nodiscard]] std::optional<std::string> failure_of(std::uint64_t change) const;

  /// The refusal sent for a change that failure_of names.
  static Wire refusal(const std::string& failure, std::string_view subject);

  /// Called on the writer's thread after each completed write, under a lock of its own so that
  /// replacing it waits for a call in progress.
  void set_listener(std::function<void()> listener);

 private:
  void run();

  std::shared_ptr<std::mutex> lan_mutex_;
  std::shared_ptr<LanState> state_;  // guarded by *lan_mutex_
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::condition_variable done_;
  std::uint64_t requested_ = 0;  // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  std::mutex listener_mutex_;
  std::function<void()> listener_;  // guarded by listener_mutex_
  std::atomic<std::uint64_t> completed_{0};
  struct Failed {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::string failure;
  };
  mutable std::mutex failed_mutex_;
  std::vector<Failed> failed_;  // guarded by failed_mutex_; the latest ones, oldest first
  DurableFiles files_;          // the writer thread's own
  std::thread thread_;
};

}  // namespace ovelune::lan
