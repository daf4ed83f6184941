#include "lan/server.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <unordered_map>

#include "lan/router.hpp"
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
// Freed request memory worth handing back to the system, and how often at most while bodies
// are still arriving (at once when none is).
constexpr std::uint64_t k_trim_after_bytes = 1ULL << 20;
constexpr std::uint64_t k_trim_interval_ms = 1000;

std::uint64_t steady_ms() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t wall_ms() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

enum class Phase { Reading, Writing, Lingering };

struct Connection {
  platform::Socket socket;
  std::string peer;
  Phase phase = Phase::Reading;
  RequestParser parser;
  std::uint64_t accepted_ms = 0;
  std::uint64_t last_progress_ms = 0;
  std::uint64_t body_reserved = 0;  // share of the body budget held while the body arrives
  Wire out;
  std::size_t written = 0;
};

bool in_header_phase(const Connection& c) { return c.phase == Phase::Reading && !c.parser.headers_done(); }

const Wire& busy_wire() {
  static const Wire wire = make_wire(503, k_json_type, Json({{"ok", false}, {"erreur", k_busy_message}}).dump());
  return wire;
}

}  // namespace

ServerLoop::ServerLoop(ServerShared shared, ServerLimits limits) : shared_(std::move(shared)), limits_(limits) {}

ServerLoop::~ServerLoop() { abort_and_join(); }

Statut ServerLoop::launch(platform::Socket listener) {
  Result<platform::Poller> poller = platform::Poller::create();
  if (!poller) return echec(poller.erreur());
  poller_ = std::make_unique<platform::Poller>(std::move(poller).value());
  if (Statut watched = poller_->watch(listener, k_listener_token, true, false); !watched) return watched;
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
}

void ServerLoop::run(platform::Socket listener) {
  platform::Poller& poller = *poller_;
  StaticSite site(*shared_.assets);
  // Keyed by accept order: the first connection found in a phase is the one longest in it.
  std::map<std::uint64_t, Connection> connections;
  using Slot = std::map<std::uint64_t, Connection>::iterator;
  std::unordered_map<std::string, std::size_t> per_address;  // open connections by source address
  std::uint64_t body_in_flight = 0;  // sum of body_reserved
  std::uint64_t released_since_trim = 0;  // request bytes freed since memory was last handed back
  std::uint64_t last_trim_ms = 0;
  std::uint64_t next_token = 1;
  bool accepting = true;        // listener watched for readiness
  std::uint64_t retry_accept_ms = 0;  // after a failed accept, wait before accepting again
  std::array<char, k_read_chunk> chunk{};
  std::uint64_t discarded_chunks = 0;

  auto set_accepting = [&](bool on) {
    if (!listener.valid() || on == accepting) return;
    (void)poller.change(listener, k_listener_token, on, false);
    accepting = on;
  };

  // The request is not needed once its answer is built: its memory and its budget go back at once.
  auto release_request = [&](Connection& c) {
    body_in_flight -= c.body_reserved;
    c.body_reserved = 0;
    released_since_trim += c.parser.request().body.capacity();
    // Moved out, the buffers are freed here; assigning an empty parser would keep their capacity.
    { const RequestParser spent = std::move(c.parser); }
    c.parser = RequestParser{};
  };

  auto close_connection = [&](Slot it) {
    Connection& c = it->second;
    release_request(c);
    if (const auto held = per_address.find(c.peer); held != per_address.end() && --held->second == 0) {
      per_address.erase(held);
    }
    poller.forget(c.socket);
    return connections.erase(it);
  };

  // The connection longest in its header phase, from `peer` only when given.
  auto oldest_in_header_phase = [&](const std::string* peer) {
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      if (in_header_phase(it->second) && (peer == nullptr || it->second.peer == *peer)) return it;
    }
    return connections.end();
  };

  auto begin_writing = [&](std::uint64_t token, Connection& c, Wire out) {
    c.out = std::move(out);
    release_request(c);
    c.written = 0;
    c.phase = Phase::Writing;
    c.last_progress_ms = steady_ms();
    (void)poller.change(c.socket, token, false, true);
  };

  auto start_answer = [&](std::uint64_t token, Connection& c) {
    const ApiContext context{wall_ms(), c.peer};
    begin_writing(token, c,
                  answer(c.parser.request(), LanAccess{*shared_.lan_mutex, *shared_.lan_state}, site, context));
  };

  auto on_writable = [&](std::uint64_t token, Connection& c) -> bool {
    const std::string& bytes = *c.out;
    while (c.written < bytes.size()) {
      const platform::IoResult r = platform::send_some(c.socket, std::string_view(bytes).substr(c.written));
      switch (r.status) {
        case platform::IoStatus::Transferred:
          c.written += r.bytes;
          c.last_progress_ms = steady_ms();
          continue;
        case platform::IoStatus::WouldBlock:
          return true;
        case platform::IoStatus::Closed:
        case platform::IoStatus::Failed:
          return false;  // write errors are ignored: the connection just ends
      }
    }
    // Half-close and read what the peer still sends, so that closing does not reset the
    // connection before the peer has read our answer.
    c.out.reset();
    platform::shutdown_send(c.socket);
    c.phase = Phase::Lingering;
    c.last_progress_ms = steady_ms();
    (void)poller.change(c.socket, token, true, false);
    return true;
  };

  // Headers are in and a body is announced: it takes its declared length from the budget. When
  // that does not fit, the largest pending body (the oldest among equals, so that a newcomer can
  // push out a stalled one) is answered busy until it does. False when `c` itself was answered.
  auto admit_body = [&](std::uint64_t token, Connection& c) -> bool {
    const std::uint64_t need = c.parser.request().content_length;
    while (body_in_flight + need > limits_.body_budget_bytes) {
      Slot largest = connections.end();
      for (auto it = connections.begin(); it != connections.end(); ++it) {
        const std::uint64_t held = it->second.body_reserved;
        if (held > 0 && (largest == connections.end() || held > largest->second.body_reserved)) largest = it;
      }
      if (largest == connections.end() || largest->second.body_reserved < need) {
        begin_writing(token, c, busy_wire());
        return false;
      }
      begin_writing(largest->first, largest->second, busy_wire());
      if (!on_writable(largest->first, largest->second)) close_connection(largest);
    }
    c.body_reserved = need;
    body_in_flight += need;
    // Exactly the announced size: growing by doubling would hold up to twice the body.
    c.parser.request().body.reserve(static_cast<std::size_t>(need));
    return true;
  };

  // Returns false when the connection is finished and must be closed.
  auto on_readable = [&](std::uint64_t token, Connection& c) -> bool {
    for (;;) {
      const platform::IoResult r = platform::receive_some(c.socket, chunk);
      switch (r.status) {
        case platform::IoStatus::WouldBlock:
          return true;
        case platform::IoStatus::Transferred:
          if (c.phase == Phase::Lingering) {
            // Discarded: our answer is already sent. Bounded per wake-up so one sender cannot hog the loop.
            if (++discarded_chunks % 16 == 0) return true;
            continue;
          }
          c.last_progress_ms = steady_ms();
          switch (c.parser.feed(std::string_view(chunk.data(), r.bytes))) {
            case ParseStatus::NeedMore:
              if (c.body_reserved == 0 && c.parser.headers_done() && !admit_body(token, c)) return true;
              continue;
            case ParseStatus::Complete:
              start_answer(token, c);
              return true;
            case ParseStatus::HeaderTooLarge:
            case ParseStatus::BadRequestLine:
            case ParseStatus::Abandoned:
              return false;
          }
          return false;
        case platform::IoStatus::Closed:
        case platform::IoStatus::Failed:
          if (c.phase == Phase::Lingering) return false;
          // A short body is answered as received; incomplete headers get no answer.
          if (c.parser.finish() == ParseStatus::Complete) {
            start_answer(token, c);
            return true;
          }
          return false;
      }
      return false;
    }
  };

  auto service = [&](Slot it, bool readable, bool writable) {
    const std::uint64_t token = it->first;
    Connection& c = it->second;
    bool keep = true;
    switch (c.phase) {
      case Phase::Reading:
      case Phase::Lingering:
        if (readable) keep = on_readable(token, c);
        if (keep && c.phase == Phase::Writing) keep = on_writable(token, c);
        break;
      case Phase::Writing:
        if (writable) keep = on_writable(token, c);
        break;
    }
    if (!keep) close_connection(it);
  };

  // Takes waiting connections. A source address at its share, or a full table, makes room by
  // closing the connection longest in its header phase (of that address first): a slow sender
  // loses its place to a newcomer rather than making it wait.
  auto accept_waiting = [&] {
    for (int n = 0; n < k_accepts_per_wake && listener.valid(); ++n) {
      if (connections.size() >= limits_.max_connections && oldest_in_header_phase(nullptr) == connections.end()) {
        return;  // everyone is past the header phase: newcomers wait in the backlog
      }
      platform::Accepted accepted = platform::accept_connection(listener);
      if (accepted.status == platform::AcceptStatus::WouldBlock) return;
      if (accepted.status == platform::AcceptStatus::Failed) {
        // Out of descriptors, say: pause accepting for a moment instead of spinning.
        set_accepting(false);
        retry_accept_ms = steady_ms() + k_accept_retry_ms;
        return;
      }
      if (const auto held = per_address.find(accepted.peer_address);
          held != per_address.end() && held->second >= limits_.max_connections_per_address) {
        const Slot own = oldest_in_header_phase(&accepted.peer_address);
        if (own == connections.end()) continue;  // refused: closed without an answer
        close_connection(own);
      }
      if (connections.size() >= limits_.max_connections) {
        const Slot oldest = oldest_in_header_phase(nullptr);
        if (oldest == connections.end()) continue;
        close_connection(oldest);
      }
      const std::uint64_t token = next_token++;
      Connection c;
      c.socket = std::move(accepted.socket);
      c.peer = std::move(accepted.peer_address);
      c.accepted_ms = c.last_progress_ms = steady_ms();
      if (!poller.watch(c.socket, token, true, false)) continue;
      ++per_address[c.peer];
      const Slot it = connections.emplace(token, std::move(c)).first;
      // A request usually arrives with its connection: reading it now takes it out of the header
      // phase before later arrivals look for room.
      service(it, true, false);
    }
  };

  for (;;) {
    const bool stopping = !shared_.running->load() || stop_.load() || abort_.load();
    if (stopping && listener.valid()) {
      poller.forget(listener);
      listener.close();
    }
    if (stopping) {
      // Requests not yet received are dropped; answers under way finish unless the process is ending.
      for (auto it = connections.begin(); it != connections.end();) {
        it = (abort_.load() || it->second.phase == Phase::Reading) ? close_connection(it) : std::next(it);
      }
      if (connections.empty()) break;
    }

    // Wake up in time for the nearest deadline.
    const std::uint64_t now = steady_ms();
    std::uint64_t next = now + 1000;
    for (const auto& [token, c] : connections) {
      const std::uint64_t idle_limit = c.phase == Phase::Lingering ? limits_.linger_ms : limits_.io_timeout_ms;
      next = std::min(next, c.last_progress_ms + idle_limit);
      if (in_header_phase(c)) next = std::min(next, c.accepted_ms + limits_.header_deadline_ms);
    }
    if (retry_accept_ms != 0) next = std::min(next, retry_accept_ms);
    const int timeout = next > now ? static_cast<int>(next - now) : 0;

    for (const platform::Poller::Event& event : poller.wait(timeout)) {
      if (event.token == k_listener_token) {
        accept_waiting();
        continue;
      }
      const auto it = connections.find(event.token);
      if (it == connections.end()) continue;
      service(it, event.readable || event.hangup, event.writable || event.hangup);
    }

    const std::uint64_t after = steady_ms();
    for (auto it = connections.begin(); it != connections.end();) {
      Connection& c = it->second;
      bool keep = true;
      switch (c.phase) {
        case Phase::Reading: {
          const bool stalled = after >= c.last_progress_ms + limits_.io_timeout_ms;
          const bool headers_late = in_header_phase(c) && after >= c.accepted_ms + limits_.header_deadline_ms;
          if (stalled || headers_late) {
            // A stalled body is answered with what arrived; stalled or late headers are not answered.
            if (c.parser.finish() == ParseStatus::Complete) {
              start_answer(it->first, c);
              keep = on_writable(it->first, c);
            } else {
              keep = false;
            }
          }
          break;
        }
        case Phase::Writing:
          keep = after < c.last_progress_ms + limits_.io_timeout_ms;
          break;
        case Phase::Lingering:
          keep = after < c.last_progress_ms + limits_.linger_ms;
          break;
      }
      it = keep ? std::next(it) : close_connection(it);
    }

    if (released_since_trim >= k_trim_after_bytes &&
        (body_in_flight == 0 || after >= last_trim_ms + k_trim_interval_ms)) {
      platform::release_free_memory();
      released_since_trim = 0;
      last_trim_ms = steady_ms();
    }

    if (retry_accept_ms != 0 && after >= retry_accept_ms) retry_accept_ms = 0;
    const bool room =
        connections.size() < limits_.max_connections || oldest_in_header_phase(nullptr) != connections.end();
    set_accepting(retry_accept_ms == 0 && room);
  }
  platform::release_free_memory();
}

}  // namespace ovelune::lan
