/*
 * Durable state writes run on one dedicated thread, and answers are held back until the write
 * covering their change completes. PendingAnswers orders answer tokens by change number.
 * DurableAnswers adds each answer's socket and bytes, sends released answers from the writer's
 * thread outside its lock, and hands the results to the serving loop through take_delivered.
 * StateWriter's thread waits until more is requested than completed, prepares the work under the
 * LAN mutex, writes outside it, then finishes under it again. It then records any range of changes
 * taken back, raises completed, wakes waiters, calls the listener and settles the files.
 */
#include "lan/state_writer.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.hpp"

namespace ovelune::lan {

// The multimap keeps tokens parked with an equal change in parking order.
void PendingAnswers::park(std::uint64_t token, std::uint64_t change) { by_change_.emplace(change, token); }

// Releases every token whose change is at most covered: with tokens parked at changes 3, 5 and 9
// and covered 5, the first two leave and the one at 9 stays.
std::vector<std::uint64_t> PendingAnswers::release(std::uint64_t covered) {
  std::vector<std::uint64_t> out;
  auto it = by_change_.begin();
  for (; it != by_change_.end() && it->first <= covered; ++it) out.push_back(it->second);
  by_change_.erase(by_change_.begin(), it);
  return out;
}

// Removes only the first entry for the token.
void PendingAnswers::forget(std::uint64_t token) {
  for (auto it = by_change_.begin(); it != by_change_.end(); ++it) {
    if (it->second == token) {
      by_change_.erase(it);
      return;
    }
  }
}

void DurableAnswers::park(std::uint64_t token, std::uint64_t change, platform::Socket& socket, const std::string& bytes,
                          std::string_view subject) {
  const std::lock_guard lock(mutex_);
  order_.park(token, change);
  // Only pointers are kept, so the socket and the bytes must outlive the parked answer.
  parked_[token] = Parked{&socket, &bytes, change, std::string(subject)};
}

void DurableAnswers::deliver(std::uint64_t covered, const StateWriter* writer) {
  std::vector<std::pair<std::uint64_t, Parked>> due;
  {
    const std::lock_guard lock(mutex_);
    for (const std::uint64_t token : order_.release(covered)) {
      const auto it = parked_.find(token);
      if (it == parked_.end()) continue;
      due.emplace_back(token, it->second);
      // Marked as being sent so that forget waits for this send to end.
      sending_.insert(token);
      parked_.erase(it);
    }
  }
  if (due.empty()) return;
  // Sent outside the lock: the loop goes on parking answers meanwhile.
  std::vector<Delivered> done;
  done.reserve(due.size());
  for (const auto& [token, parked] : due) {
    Wire refusal;
    // A refusal replaces the answer only when a writer is given, the answer has a subject and its
    // change failed.
    if (writer != nullptr && !parked.subject.empty()) {
      if (const auto failure = writer->failure_of(parked.change))
        refusal = StateWriter::refusal(*failure, parked.subject);
    }
    const std::string_view bytes = refusal ? std::string_view(*refusal) : std::string_view(*parked.bytes);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const platform::IoResult r = platform::send_some(*parked.socket, bytes.substr(sent));
      // sent records how far the answer got, so the loop can send the rest.
      if (r.status != platform::IoStatus::Transferred) break;  // the loop retries and sees the outcome
      sent += r.bytes;
    }
    done.push_back({token, sent, std::move(refusal)});
  }
  {
    const std::lock_guard lock(mutex_);
    // Clearing these marks and notifying sent_ wakes any forget waiting on them.
    for (const Delivered& d : done) sending_.erase(d.token);
    delivered_.insert(delivered_.end(), done.begin(), done.end());
  }
  sent_.notify_all();
}

std::vector<DurableAnswers::Delivered> DurableAnswers::take_delivered() {
  const std::lock_guard lock(mutex_);
  return std::exchange(delivered_, {});
}

void DurableAnswers::forget(std::uint64_t token) {
  std::unique_lock lock(mutex_);
  // An answer being sent keeps its socket until the send ends.
  sent_.wait(lock, [&] { return !sending_.contains(token); });
  order_.forget(token);
  parked_.erase(token);
  std::erase_if(delivered_, [&](const Delivered& d) { return d.token == token; });
}

// Under the LAN mutex, so no change can be counted between deferring writes and reading
// state_changes. Setting completed_ equal to requested_ keeps run from writing at once.
StateWriter::StateWriter(std::shared_ptr<std::mutex> lan_mutex, std::shared_ptr<LanState> state)
    : lan_mutex_(std::move(lan_mutex)), state_(std::move(state)) {
  {
    const std::lock_guard lock(*lan_mutex_);
    state_->deferred_writes = true;
    // Everything counted so far was written in place.
    requested_ = state_->state_changes;
    completed_.store(requested_);
  }
  thread_ = std::thread([this] { run(); });
}

StateWriter::~StateWriter() {
  {
    const std::lock_guard lock(mutex_);
    // The thread sees stopping_ but still writes whatever remains requested before returning.
    stopping_ = true;
  }
  wanted_.notify_all();
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(*lan_mutex_);
  // Reset only after the join, once no write of the thread is in progress.
  state_->deferred_writes = false;
}

void StateWriter::request(std::uint64_t change) {
  {
    const std::lock_guard lock(mutex_);
    // Requests only raise the target: with 7 already requested, request(5) changes nothing.
    if (change <= requested_) return;
    requested_ = change;
  }
  wanted_.notify_one();
}

void StateWriter::wait_for(std::uint64_t change) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return completed() >= change; });
}

void StateWriter::set_listener(std::function<void()> listener) {
  const std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

std::optional<std::string> StateWriter::failure_of(std::uint64_t change) const {
  const std::lock_guard lock(failed_mutex_);
  for (const Failed& failed : failed_) {
    // Ranges are inclusive at both ends.
    if (change >= failed.first && change <= failed.last) return failed.failure;
  }
  return std::nullopt;
}

Wire StateWriter::refusal(const std::string& failure, std::string_view subject) {
  return make_wire(503, k_json_type,
                   Json({{"ok", false}, {"erreur", storage_failure_message(failure, subject)}})
                       .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void StateWriter::run() {
  // Enough for any answer still parked: one is parked right after its change, before the next write.
  constexpr std::size_t k_failures_kept = 64;
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [&] { return stopping_ || requested_ > completed(); });
    // Stopping with changes still requested keeps writing.
    if (requested_ <= completed()) return;  // stopping, nothing left to write
    // Unlocked during the write so that request can raise requested_ meanwhile.
    lock.unlock();
    DurableWork work;
    {
      const std::lock_guard lan(*lan_mutex_);
      work = prepare_durable_work(*state_);
    }
    const Statut outcome = files_.write(work);
    std::uint64_t taken_back = 0;
    {
      const std::lock_guard lan(*lan_mutex_);
      taken_back = finish_durable_work(*state_, work, outcome);
    }
    lock.lock();
    if (taken_back != 0) {
      const std::lock_guard failed(failed_mutex_);
      // The failed range starts just after the last completed change: completed 4 and taken_back 7
      // mark changes 5 to 7.
      failed_.push_back({completed() + 1, taken_back, outcome.erreur()});
      if (failed_.size() > k_failures_kept) failed_.erase(failed_.begin());
    }
    // completed_ never goes down and takes the larger of the covered and taken-back numbers.
    completed_.store(std::max({completed(), work.covered, taken_back}), std::memory_order_release);
    done_.notify_all();
    lock.unlock();
    {
      // Outside the writer's lock, so that routes asking for the next write are not held up.
      const std::lock_guard listening(listener_mutex_);
      if (listener_) listener_();
    }
    // What the file system can do after the write is done once the answers are on their way.
    files_.settle();
    lock.lock();
  }
}

}  // namespace ovelune::lan
