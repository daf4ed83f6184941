#include "lan/server.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "lan/body_budget.hpp"
#include "lan/connection_table.hpp"
#include "lan/router.hpp"
#include "lan/state_writer.hpp"
#include "lan/static_site.hpp"
#include "platform/platform.hpp"

namespace ovelune::lan {
namespace {

constexpr std::uint64_t k_listener_token = 0;
constexpr std::uint64_t k_accept_retry_ms = 60;
constexpr std::size_t k_read_chunk = 4096;
// Accepted per wake-up, so that the requests of those already in are read before further
// arrivals can push them out of a full table.
constexpr int k_accepts_per_wake = 64;
// Connections read once more before one is closed to make room for a newcomer.
constexpr int k_reads_before_evicting = 4;

std::uint64_t steady_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t wall_ms() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Durable: the answer is ready and waits for the state file write that covers its change.
enum class Phase { Reading, Durable, Writing, Lingering };

// What the poller is asked to report for a connection; most small requests are read, answered
// and closed without ever being registered.
enum class Interest { Unwatched, None, Read, Write };

struct Connection {
  platform::Socket socket;
  std::string peer;
  Phase phase = Phase::Reading;
  Interest interest = Interest::Unwatched;
  RequestParser parser;
  std::uint64_t accepted_ms = 0;
  std::uint64_t last_progress_ms = 0;
  std::optional<std::uint64_t> headers_done_ms;  // set when the header block is in
  Wire out;
  std::size_t written = 0;
  bool close_after_answer = false;  // nothing left unread: no need to linger

  [[nodiscard]] bool in_header_phase() const { return phase == Phase::Reading && !parser.headers_done(); }
  [[nodiscard]] bool in_body_phase() const { return phase == Phase::Reading && headers_done_ms.has_value(); }
  [[nodiscard]] std::optional<detail::Receiving> receiving() const {
    if (phase != Phase::Reading) return std::nullopt;
    if (!headers_done_ms) return detail::Receiving{.body = false, .since_ms = accepted_ms};
    return detail::Receiving{.body = true, .since_ms = *headers_done_ms, .received = parser.request().body.size()};
  }
};

using Table = detail::ConnectionTable<Connection>;
using Slot = Table::iterator;

const Wire& busy_wire() {
  static const Wire wire = make_wire(503, k_json_type, Json({{"ok", false}, {"erreur", k_busy_message}}).dump());
  return wire;
}

const Wire& timeout_wire() {
  static const Wire wire =
      make_wire(408, k_json_type, Json({{"ok", false}, {"erreur", k_request_timeout_message}}).dump());
  return wire;
}

/// What the serving thread holds and does on each wake-up.
class Serving {
 public:
  Serving(platform::Poller& poller, platform::Socket listener, const ServerShared& shared, const ServerLimits& limits,
          DurableAnswers& answers)
      : poller_(poller),
        listener_(std::move(listener)),
        shared_(shared),
        limits_(limits),
        site_(*shared.assets),
        table_({.connections = limits.max_connections, .per_address = limits.max_connections_per_address}),
        budget_(limits.body_budget_bytes),
        answers_(answers) {}

  /// Closes the listener and drops requests not yet received; answers under way finish unless
  /// `aborting`. True once nothing is left.
  bool wind_down(bool aborting);

  /// Until the nearest deadline.
  [[nodiscard]] int wait_ms(std::uint64_t now) const;

  void on_event(const platform::Poller::Event& event);

  /// Ends what ran out of time, hands freed memory back and decides whether to accept.
  void after_wake(std::uint64_t now);

 private:
  void set_accepting(bool on);
  void want(std::uint64_t token, Connection& c, Interest interest);
  void release_durable();
  void release_request(std::uint64_t token, Connection& c);
  Slot close(Slot it);
  void evict(Slot it);
  void begin_writing(std::uint64_t token, Connection& c, Wire out);
  void start_answer(std::uint64_t token, Connection& c);
  bool on_writable(std::uint64_t token, Connection& c);
  bool admit_body(std::uint64_t token, Connection& c);
  bool on_readable(std::uint64_t token, Connection& c);
  // What became of a connection once it was fed what arrived.
  enum class Fed { More, Answered, Unusable };
  Fed on_received(std::uint64_t token, Connection& c, std::size_t bytes);
  void service(Slot it, bool readable, bool writable);
  void accept_waiting();
  void admit(platform::Accepted accepted);
  bool within_deadlines(Slot it, std::uint64_t now);

  platform::Poller& poller_;
  platform::Socket listener_;
  const ServerShared& shared_;
  const ServerLimits& limits_;
  StaticSite site_;
  Table table_;
  detail::BodyBudget budget_;
  detail::MemoryReturn memory_;
  std::uint64_t next_token_ = 1;
  bool accepting_ = true;              // listener watched for readiness
  std::uint64_t retry_accept_ms_ = 0;  // after a failed accept, wait before accepting again
  std::array<char, k_read_chunk> chunk_{};
  std::uint64_t discarded_chunks_ = 0;
  DurableAnswers& answers_;
  std::size_t parked_ = 0;  // connections in Phase::Durable
};

bool Serving::wind_down(bool aborting) {
  if (listener_.valid()) {
    poller_.forget(listener_);
    listener_.close();
  }
  for (auto it = table_.begin(); it != table_.end();) {
    it = (aborting || it->second.phase == Phase::Reading) ? close(it) : std::next(it);
  }
  return table_.empty();
}

int Serving::wait_ms(std::uint64_t now) const {
  std::uint64_t next = now + 1000;
  for (const auto& [token, c] : table_) {
    if (c.phase == Phase::Durable) continue;  // released by the writer, however long the disk takes
    const std::uint64_t idle_limit = c.phase == Phase::Lingering ? limits_.linger_ms : limits_.io_timeout_ms;
    next = std::min(next, c.last_progress_ms + idle_limit);
    if (c.in_header_phase()) next = std::min(next, c.accepted_ms + limits_.header_deadline_ms);
    if (c.in_body_phase()) {
      next = std::min(next, limits_.request_deadline_ms(c.accepted_ms, c.parser.request().content_length));
    }
  }
  if (retry_accept_ms_ != 0) next = std::min(next, retry_accept_ms_);
  return next > now ? static_cast<int>(next - now) : 0;
}

void Serving::on_event(const platform::Poller::Event& event) {
  if (event.token == k_listener_token) {
    accept_waiting();
    return;
  }
  const auto it = table_.find(event.token);
  if (it == table_.end()) return;
  if (it->second.phase == Phase::Durable) {
    // Watched for nothing, it hears only of a reset: its answer can no longer be delivered.
    if (event.hangup) close(it);
    return;
  }
  service(it, event.readable || event.hangup, event.writable || event.hangup);
}

void Serving::after_wake(std::uint64_t now) {
  release_durable();
  for (auto it = table_.begin(); it != table_.end();) it = within_deadlines(it, now) ? std::next(it) : close(it);

  if (memory_.due(now, budget_.in_flight() != 0)) {
    platform::release_free_memory();
    memory_.returned(steady_ms());
  }

  if (retry_accept_ms_ != 0 && now >= retry_accept_ms_) retry_accept_ms_ = 0;
  set_accepting(retry_accept_ms_ == 0 && table_.has_room());
}

void Serving::want(std::uint64_t token, Connection& c, Interest interest) {
  if (c.interest == interest) return;
  const bool read = interest == Interest::Read;
  const bool write = interest == Interest::Write;
  if (c.interest == Interest::Unwatched) {
    if (interest == Interest::None) return;  // nothing to hear of yet
    if (poller_.watch(c.socket, token, read, write)) c.interest = interest;
    return;
  }
  if (poller_.change(c.socket, token, read, write)) c.interest = interest;
}

// The writer's thread has sent what it could of the answers its writes cover; the rest goes from here.
void Serving::release_durable() {
  if (parked_ == 0) return;
  // An answer parked just as a write covering it completed was not among those that write sent.
  answers_.deliver(shared_.writer ? shared_.writer->completed() : std::numeric_limits<std::uint64_t>::max(),
                   shared_.writer.get());
  for (const DurableAnswers::Delivered& delivered : answers_.take_delivered()) {
    const auto it = table_.find(delivered.token);
    if (it == table_.end()) continue;
    Connection& c = it->second;
    --parked_;
    if (delivered.refusal) c.out = delivered.refusal;
    c.phase = Phase::Writing;
    c.written = delivered.sent;
    c.last_progress_ms = steady_ms();
    service(it, false, true);
  }
}

void Serving::set_accepting(bool on) {
  if (!listener_.valid() || on == accepting_) return;
  (void)poller_.change(listener_, k_listener_token, on, false);
  accepting_ = on;
}

// The request is not needed once its answer is built: its memory and its budget go back at once.
void Serving::release_request(std::uint64_t token, Connection& c) {
  budget_.release(token);
  memory_.freed(c.parser.request().body.capacity());
  // Moved out, the buffers are freed here; assigning an empty parser would keep their capacity.
  { const RequestParser spent = std::move(c.parser); }
  c.parser = RequestParser{};
}

// Closing the socket also takes it out of the poller: no separate call is needed.
Slot Serving::close(Slot it) {
  release_request(it->first, it->second);
  if (it->second.phase == Phase::Durable) {
    answers_.forget(it->first);
    --parked_;
  }
  return table_.erase(it);
}

// Makes room for a newcomer. A body being received is told to come back later, in a single
// attempt to write: the place is needed now, not once a slow reader has taken the answer.
void Serving::evict(Slot it) {
  Connection& c = it->second;
  if (c.in_body_phase()) {
    // What the peer sent and we did not read would turn the close into a reset that may destroy
    // the answer before the peer reads it.
    for (int n = 0; n < 4; ++n) {
      if (platform::receive_some(c.socket, chunk_).status != platform::IoStatus::Transferred) break;
    }
    (void)platform::send_some(c.socket, *busy_wire(), platform::AfterSend::EndsConnection);
    platform::shutdown_send(c.socket);
  }
  close(it);
}

// The caller goes on to write at once; the poller is asked for writability only if the socket is full.
void Serving::begin_writing(std::uint64_t token, Connection& c, Wire out) {
  c.out = std::move(out);
  c.close_after_answer = false;
  release_request(token, c);
  c.written = 0;
  c.phase = Phase::Writing;
  c.last_progress_ms = steady_ms();
}

void Serving::start_answer(std::uint64_t token, Connection& c) {
  const ApiContext context{wall_ms(), c.peer};
  const bool nothing_more = c.parser.complete_and_nothing_more();
  Answer reply = answer_request(c.parser.request(),
                                LanAccess{*shared_.lan_mutex, *shared_.lan_state, shared_.writer.get()}, site_, context);
  begin_writing(token, c, std::move(reply.wire));
  c.close_after_answer = nothing_more;
  if (reply.durable_at && shared_.writer && *reply.durable_at > shared_.writer->completed()) {
    // Not a byte leaves before the change is on disk; the loop serves others meanwhile.
    c.phase = Phase::Durable;
    ++parked_;
    answers_.park(token, *reply.durable_at, c.socket, *c.out, reply.refusal_subject);
    want(token, c, Interest::None);
  } else if (reply.durable_at && shared_.writer && !reply.refusal_subject.empty()) {
    // Its write already ended, and may have taken the change back.
    if (const auto failure = shared_.writer->failure_of(*reply.durable_at)) {
      c.out = StateWriter::refusal(*failure, reply.refusal_subject);
    }
  }
}

// Returns false when the connection is finished and must be closed.
bool Serving::on_writable(std::uint64_t token, Connection& c) {
  const std::string& bytes = *c.out;
  while (c.written < bytes.size()) {
    // Every answer ends its connection: below, it is closed or half-closed once the bytes are out.
    const platform::IoResult r = platform::send_some(c.socket, std::string_view(bytes).substr(c.written),
                                                     platform::AfterSend::EndsConnection);
    switch (r.status) {
      case platform::IoStatus::Transferred:
        c.written += r.bytes;
        c.last_progress_ms = steady_ms();
        continue;
      case platform::IoStatus::WouldBlock:
        want(token, c, Interest::Write);
        return true;
      case platform::IoStatus::Closed:
      case platform::IoStatus::Failed:
        return false;  // write errors are ignored: the connection just ends
    }
  }
  c.out.reset();
  // The end leaves now, with the answer's last bytes, even if closing then has to reset the
  // connection because the peer sent more.
  platform::shutdown_send(c.socket);
  // The whole request was read and nothing followed: closing now is an orderly end.
  if (c.close_after_answer) return false;
  // Otherwise read what the peer still sends, so that closing does not reset the connection
  // before the peer has read our answer.
  c.phase = Phase::Lingering;
  c.last_progress_ms = steady_ms();
  want(token, c, Interest::Read);
  return true;
}

// Headers are in and a body is announced: it takes its declared length from the budget, or those
// the budget names are answered busy. False when `c` itself was answered.
bool Serving::admit_body(std::uint64_t token, Connection& c) {
  const std::uint64_t need = c.parser.request().content_length;
  const detail::BodyBudget::Verdict verdict = budget_.decide(need);
  for (const std::uint64_t busy : verdict.busy) {
    const auto it = table_.find(busy);
    begin_writing(it->first, it->second, busy_wire());
    if (!on_writable(it->first, it->second)) close(it);
  }
  if (!verdict.admitted) {
    begin_writing(token, c, busy_wire());
    return false;
  }
  budget_.reserve(token, need);
  // Exactly the announced size: growing by doubling would hold up to twice the body.
  c.parser.request().body.reserve(static_cast<std::size_t>(need));
  return true;
}

// Returns false when the connection is finished and must be closed.
bool Serving::on_readable(std::uint64_t token, Connection& c) {
  for (;;) {
    const platform::IoResult r = platform::receive_some(c.socket, chunk_);
    switch (r.status) {
      case platform::IoStatus::WouldBlock:
        want(token, c, Interest::Read);
        return true;
      case platform::IoStatus::Transferred:
        if (c.phase == Phase::Lingering) {
          // Discarded: our answer is already sent. Bounded per wake-up so one sender cannot hog the loop.
          if (++discarded_chunks_ % 16 == 0) return true;
          continue;
        }
        c.last_progress_ms = steady_ms();
        if (const Fed fed = on_received(token, c, r.bytes); fed != Fed::More) return fed == Fed::Answered;
        continue;
      case platform::IoStatus::Closed:
      case platform::IoStatus::Failed:
        if (c.phase == Phase::Lingering) return false;
        // A short body is answered as received; incomplete headers get no answer.
        if (c.parser.finish() == ParseStatus::Complete) {
          start_answer(token, c);
          return c.phase == Phase::Durable || on_writable(token, c);
        }
        return false;
    }
    return false;
  }
}

Serving::Fed Serving::on_received(std::uint64_t token, Connection& c, std::size_t bytes) {
  const ParseStatus status = c.parser.feed(std::string_view(chunk_.data(), bytes));
  if (!c.headers_done_ms && c.parser.headers_done()) c.headers_done_ms = steady_ms();
  switch (status) {
    case ParseStatus::NeedMore:
      if (budget_.held(token) == 0 && c.parser.headers_done() && !admit_body(token, c)) {
        return on_writable(token, c) ? Fed::Answered : Fed::Unusable;
      }
      return Fed::More;
    case ParseStatus::Complete:
      start_answer(token, c);
      if (c.phase == Phase::Durable) return Fed::Answered;
      return on_writable(token, c) ? Fed::Answered : Fed::Unusable;
    case ParseStatus::HeaderTooLarge:
    case ParseStatus::BadRequestLine:
    case ParseStatus::Abandoned:
      return Fed::Unusable;
  }
  return Fed::Unusable;
}

void Serving::service(Slot it, bool readable, bool writable) {
  const std::uint64_t token = it->first;
  Connection& c = it->second;
  bool keep = true;
  switch (c.phase) {
    case Phase::Reading:
    case Phase::Lingering:
      if (readable) keep = on_readable(token, c);
      break;
    case Phase::Writing:
      if (writable) keep = on_writable(token, c);
      break;
    case Phase::Durable:
      break;
  }
  if (!keep) close(it);
}

void Serving::accept_waiting() {
  for (int n = 0; n < k_accepts_per_wake && listener_.valid(); ++n) {
    if (!table_.has_room()) return;
    platform::Accepted accepted = platform::accept_connection(listener_);
    if (accepted.status == platform::AcceptStatus::WouldBlock) return;
    if (accepted.status == platform::AcceptStatus::Failed) {
      // Out of descriptors, say: pause accepting for a moment instead of spinning.
      set_accepting(false);
      retry_accept_ms_ = steady_ms() + k_accept_retry_ms;
      return;
    }
    admit(std::move(accepted));
  }
}

void Serving::admit(platform::Accepted accepted) {
  detail::Admission admission = table_.admission(accepted.peer_address, steady_ms());
  // The one chosen to give way is read once more first: a request that has arrived whole meanwhile
  // (a phone's, sent just after its connection was accepted) is answered rather than dropped, and
  // the choice is made again.
  std::optional<std::uint64_t> just_read;
  for (int n = 0; n < k_reads_before_evicting && admission.evict && admission.evict != just_read; ++n) {
    just_read = admission.evict;
    service(table_.find(*admission.evict), true, false);
    admission = table_.admission(accepted.peer_address, steady_ms());
  }
  if (!admission.admitted) return;  // refused: closed without an answer
  if (admission.evict) evict(table_.find(*admission.evict));
  const std::uint64_t token = next_token_++;
  Connection c;
  c.socket = std::move(accepted.socket);
  c.peer = std::move(accepted.peer_address);
  c.accepted_ms = c.last_progress_ms = steady_ms();
  const auto it = table_.insert(token, std::move(c));
  // A request usually arrives with its connection: reading it now takes it out of the header
  // phase before later arrivals look for room, and a small one is answered and closed at once.
  service(it, true, false);
}

// False when the connection must be closed.
bool Serving::within_deadlines(Slot it, std::uint64_t now) {
  Connection& c = it->second;
  switch (c.phase) {
    case Phase::Reading: {
      if (c.in_body_phase() && now >= limits_.request_deadline_ms(c.accepted_ms, c.parser.request().content_length)) {
        // Not answered from the part received, as a stall is: a client this slow is turned away.
        begin_writing(it->first, c, timeout_wire());
        return on_writable(it->first, c);
      }
      const bool stalled = now >= c.last_progress_ms + limits_.io_timeout_ms;
      const bool headers_late = c.in_header_phase() && now >= c.accepted_ms + limits_.header_deadline_ms;
      if (!stalled && !headers_late) return true;
      // A stalled body is answered with what arrived; stalled or late headers are not answered.
      if (c.parser.finish() != ParseStatus::Complete) return false;
      start_answer(it->first, c);
      return c.phase == Phase::Durable || on_writable(it->first, c);
    }
    case Phase::Durable:
      return true;  // the writer releases it
    case Phase::Writing:
      return now < c.last_progress_ms + limits_.io_timeout_ms;
    case Phase::Lingering:
      return now < c.last_progress_ms + limits_.linger_ms;
  }
  return false;
}

}  // namespace

ServerLoop::ServerLoop(ServerShared shared, ServerLimits limits) : shared_(std::move(shared)), limits_(limits) {}

ServerLoop::~ServerLoop() { abort_and_join(); }

Statut ServerLoop::launch(platform::Socket listener) {
  Result<platform::Poller> poller = platform::Poller::create();
  if (!poller) return echec(poller.erreur());
  poller_ = std::make_unique<platform::Poller>(std::move(poller).value());
  if (Statut watched = poller_->watch(listener, k_listener_token, true, false); !watched) return watched;
  if (shared_.writer) {
    shared_.writer->set_listener([poller = poller_.get(), answers = answers_, writer = shared_.writer.get()] {
      answers->deliver(writer->completed(), writer);
      poller->wake();
    });
  }
  thread_ = std::thread([this, l = std::move(listener)]() mutable { run(std::move(l)); });
  return Rien{};
}

void ServerLoop::wake() {
  if (poller_) poller_->wake();
}

void ServerLoop::stop() {
  stop_.store(true);
  wake();
}

void ServerLoop::abort_and_join() {
  abort_.store(true);
  wake();
  join();
}

void ServerLoop::join() {
  if (thread_.joinable()) thread_.join();
  // The poller goes with this loop; the writer must not wake it any more.
  if (shared_.writer && poller_) shared_.writer->set_listener(nullptr);
}

void ServerLoop::run(platform::Socket listener) {
  Serving serving(*poller_, std::move(listener), shared_, limits_, *answers_);
  std::vector<platform::Poller::Event> events;
  for (;;) {
    const bool stopping = !shared_.running->load() || stop_.load() || abort_.load();
    if (stopping && serving.wind_down(abort_.load())) break;
    poller_->wait(serving.wait_ms(steady_ms()), events);
    for (const platform::Poller::Event& event : events) serving.on_event(event);
    serving.after_wake(steady_ms());
  }
  platform::release_free_memory();
}

}  // namespace ovelune::lan
