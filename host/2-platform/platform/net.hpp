#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

// Sockets, readiness polling and the cryptographic random source, without naming an OS.
namespace ovelune::platform {

/// An owned socket. Closed on destruction; movable only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(std::intptr_t handle) : handle_(handle) {}
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  [[nodiscard]] bool valid() const { return handle_ >= 0; }
  [[nodiscard]] std::intptr_t handle() const { return handle_; }
  void close();

 private:
  std::intptr_t handle_ = -1;
};

/// A TCP listener on 0.0.0.0 at `port` (0: the system chooses). The error is the system's text.
Result<Socket> tcp_listen_any(std::uint16_t port);

/// A TCP listener on `address` (dotted IPv4) at `port`; used by tests to stay on loopback.
Result<Socket> tcp_listen(std::string_view address, std::uint16_t port);

/// The port of the socket's local address.
Result<std::uint16_t> local_port(const Socket& socket);

Statut set_nonblocking(Socket& socket);

enum class AcceptStatus { Accepted, WouldBlock, Failed };

struct Accepted {
  AcceptStatus status = AcceptStatus::Failed;
  Socket socket;             // non-blocking, when accepted
  std::string peer_address;  // dotted IPv4 (or the system's text for other families)
};

/// Accepts one waiting connection from a non-blocking listener.
Accepted accept_connection(Socket& listener);

enum class IoStatus { Transferred, WouldBlock, Closed, Failed };

struct IoResult {
  IoStatus status = IoStatus::Failed;
  std::size_t bytes = 0;
};

/// One non-blocking read. Closed means the peer ended its stream.
IoResult receive_some(Socket& socket, std::span<char> buffer);

/// What the caller does once these bytes are written. `EndsConnection`: the socket is closed or
/// half-closed right after the last of them, so their last partial segment may wait and leave
/// with the connection's end, one packet instead of two.
enum class AfterSend { MoreMayFollow, EndsConnection };

/// One non-blocking write, never raising a signal on a closed peer.
IoResult send_some(Socket& socket, std::string_view bytes, AfterSend after = AfterSend::MoreMayFollow);

/// A blocking TCP connection to `address`:`port` whose reads and writes give up after `timeout_ms`
/// (test clients and the benchmark speak to the server through it). A non-empty `source_address`
/// picks the local address the connection comes from (another loopback address, say).
Result<Socket> tcp_connect(std::string_view address, std::uint16_t port, int timeout_ms,
                           std::string_view source_address = {});

/// Ends our direction of the stream (the peer reads end of stream) while still reading theirs.
void shutdown_send(Socket& socket);

/// The local IPv4 address that the routing table would use to reach `probe_address`:`probe_port`,
/// found by connecting a UDP socket (no packet is sent). Nothing when the socket cannot be opened or connected.
std::optional<std::string> udp_route_local_address(std::string_view probe_address, std::uint16_t probe_port);

/// Waits for readiness on many sockets at once; `wake` interrupts a wait from another thread.
class Poller {
 public:
  struct Event {
    std::uint64_t token = 0;
    bool readable = false;
    bool writable = false;
    bool hangup = false;
  };

  static Result<Poller> create();
  ~Poller();
  Poller(Poller&& other) noexcept;
  Poller& operator=(Poller&& other) noexcept;
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  Statut watch(const Socket& socket, std::uint64_t token, bool want_read, bool want_write);
  Statut change(const Socket& socket, std::uint64_t token, bool want_read, bool want_write);
  void forget(const Socket& socket);

  /// Waits up to `timeout_ms` (negative: without limit). A wake-up yields no event.
  std::vector<Event> wait(int timeout_ms);
  /// The same into a vector kept by the caller, so that a busy loop allocates nothing per wait.
  void wait(int timeout_ms, std::vector<Event>& out);

  /// Thread-safe: ends the current or next wait.
  void wake();

 private:
  Poller(std::intptr_t poll_handle, std::intptr_t wake_handle) : poll_(poll_handle), wake_(wake_handle) {}
  std::intptr_t poll_ = -1;
  std::intptr_t wake_ = -1;
};

/// Fills `out` from the operating system's cryptographic random source.
Statut fill_random(std::span<std::byte> out);

}  // namespace ovelune::platform
