#include "lan/server.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include "lan/router.hpp"
#include "lan/static_site.hpp"

namespace ovelune::lan {
namespace {

constexpr std::uint64_t k_listener_token = 0;
constexpr std::uint64_t k_accept_retry_ms = 60;
constexpr std::size_t k_read_chunk = 4096;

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
  Wire out;
  std::size_t written = 0;
};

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
  std::map<std::uint64_t, Connection> connections;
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

  auto close_connection = [&](std::map<std::uint64_t, Connection>::iterator it) {
    poller.forget(it->second.socket);
    return connections.erase(it);
  };

  auto start_answer = [&](std::uint64_t token, Connection& c) {
    const ApiContext context{wall_ms(), c.peer};
    c.out = answer(c.parser.request(), LanAccess{*shared_.lan_mutex, *shared_.lan_state}, site, context);
    c.written = 0;
    c.phase = Phase::Writing;
    c.last_progress_ms = steady_ms();
    (void)poller.change(c.socket, token, false, true);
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
      if (c.phase == Phase::Reading && !c.parser.headers_done()) {
        next = std::min(next, c.accepted_ms + limits_.header_deadline_ms);
      }
    }
    if (retry_accept_ms != 0) next = std::min(next, retry_accept_ms);
    const int timeout = next > now ? static_cast<int>(next - now) : 0;

    for (const platform::Poller::Event& event : poller.wait(timeout)) {
      if (event.token == k_listener_token) {
        while (listener.valid() && connections.size() < limits_.max_connections) {
          platform::Accepted accepted = platform::accept_connection(listener);
          if (accepted.status == platform::AcceptStatus::WouldBlock) break;
          if (accepted.status == platform::AcceptStatus::Failed) {
            // Out of descriptors, say: pause accepting for a moment instead of spinning.
            set_accepting(false);
            retry_accept_ms = steady_ms() + k_accept_retry_ms;
            break;
          }
          const std::uint64_t token = next_token++;
          Connection c;
          c.socket = std::move(accepted.socket);
          c.peer = std::move(accepted.peer_address);
          c.accepted_ms = c.last_progress_ms = steady_ms();
          if (!poller.watch(c.socket, token, true, false)) continue;
          connections.emplace(token, std::move(c));
        }
        continue;
      }
      const auto it = connections.find(event.token);
      if (it == connections.end()) continue;
      Connection& c = it->second;
      bool keep = true;
      switch (c.phase) {
        case Phase::Reading:
        case Phase::Lingering:
          if (event.readable || event.hangup) keep = on_readable(event.token, c);
          if (keep && c.phase == Phase::Writing) keep = on_writable(event.token, c);
          break;
        case Phase::Writing:
          if (event.writable || event.hangup) keep = on_writable(event.token, c);
          break;
      }
      if (!keep) close_connection(it);
    }

    const std::uint64_t after = steady_ms();
    for (auto it = connections.begin(); it != connections.end();) {
      Connection& c = it->second;
      bool keep = true;
      switch (c.phase) {
        case Phase::Reading: {
          const bool stalled = after >= c.last_progress_ms + limits_.io_timeout_ms;
          const bool headers_late = !c.parser.headers_done() && after >= c.accepted_ms + limits_.header_deadline_ms;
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

    if (retry_accept_ms != 0 && after >= retry_accept_ms) retry_accept_ms = 0;
    set_accepting(retry_accept_ms == 0 && connections.size() < limits_.max_connections);
  }
}

}  // namespace ovelune::lan
