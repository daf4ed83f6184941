/*
 * Wraps Linux IPv4 TCP and UDP sockets and epoll behind the platform interface, turning errno into
 * statuses or failure texts. A server listens with tcp_listen or tcp_listen_any, makes the
 * listener non-blocking, registers sockets with a Poller under caller tokens, then reacts to
 * wait() by accepting, receiving and sending until each call reports WouldBlock. Poller holds an
 * epoll descriptor and an eventfd; the eventfd is registered under the all-ones token, so callers
 * must never use that token. tcp_connect is the blocking client side, bounded by timeouts, and
 * fill_random feeds the temporary-file names elsewhere.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/net.hpp"

namespace ovelune::platform {
namespace {

std::string system_error(int code) { return std::strerror(code); }  // NOLINT(concurrency-mt-unsafe)

int fd_of(const Socket& socket) { return static_cast<int>(socket.handle()); }

std::string dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

// `address` is already in network byte order; port 0 lets the kernel pick a free port, which
// local_port reads back.
Result<Socket> listen_on(in_addr_t address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return echec(system_error(errno));
  Socket socket(fd);
  // Lets a restarted server take its port back while old connections linger in TIME_WAIT;
  // on Linux it never lets two live listeners share a port.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {  // NOLINT: sockets API
    return echec(system_error(errno));
  }
  if (::listen(fd, SOMAXCONN) != 0) return echec(system_error(errno));
  return socket;
}

// Example: want_read only gives EPOLLIN | EPOLLRDHUP; neither gives 0, and epoll still reports
// EPOLLERR and EPOLLHUP on its own.
std::uint32_t epoll_mask(bool want_read, bool want_write) {
  // With neither, only errors and a full hang-up are reported: a peer that merely ended its
  // side keeps quiet while its answer is prepared.
  std::uint32_t mask = want_read || want_write ? static_cast<std::uint32_t>(EPOLLRDHUP) : 0U;
  if (want_read) mask |= EPOLLIN;
  if (want_write) mask |= EPOLLOUT;
  return mask;
}

}  // namespace

void Socket::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<Socket> tcp_listen_any(std::uint16_t port) { return listen_on(htonl(INADDR_ANY), port); }

Result<Socket> tcp_listen(std::string_view address, std::uint16_t port) {
  in_addr parsed{};
  const std::string text(address);
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return echec("adresse IPv4 invalide");
  return listen_on(parsed.s_addr, port);
}

Result<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_in addr{};
  socklen_t size = sizeof addr;
  if (::getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&addr), &size) != 0) {  // NOLINT: sockets API
    return echec(system_error(errno));
  }
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

// Reads the flags first so that setting O_NONBLOCK keeps the others.
Statut set_nonblocking(Socket& socket) {
  const int flags = ::fcntl(fd_of(socket), F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd_of(socket), F_SETFL, flags | O_NONBLOCK) != 0) return echec(system_error(errno));
  return Rien{};
}

// accept4 makes the new socket non-blocking and close-on-exec in one step; WouldBlock means no
// connection is pending, so a caller can accept in a loop until it sees it.
Accepted accept_connection(Socket& listener) {
  sockaddr_in addr{};
  socklen_t size = sizeof addr;
  const int fd = ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&addr), &size,  // NOLINT: sockets API
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
  Accepted out;
  if (fd < 0) {
    out.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? AcceptStatus::WouldBlock : AcceptStatus::Failed;
    return out;
  }
  out.status = AcceptStatus::Accepted;
  out.socket = Socket(fd);
  out.peer_address = addr.sin_family == AF_INET ? dotted(addr) : std::string("?");
  return out;
}

// A return of 0 is the peer's orderly end of sending; EINTR is folded into WouldBlock so the
// caller retries on the next readiness. The buffer must not be empty, or recv returns 0 and it
// reads as Closed.
IoResult receive_some(Socket& socket, std::span<char> buffer) {
  const ssize_t n = ::recv(fd_of(socket), buffer.data(), buffer.size(), 0);
  if (n > 0) return {IoStatus::Transferred, static_cast<std::size_t>(n)};
  if (n == 0) return {IoStatus::Closed, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {IoStatus::WouldBlock, 0};
  return {IoStatus::Failed, 0};
}

// MSG_NOSIGNAL turns a write to a closed peer into EPIPE, reported as Failed, instead of SIGPIPE.
// The count may be less than bytes.size().
IoResult send_some(Socket& socket, std::string_view bytes, AfterSend after) {
  // MSG_MORE holds a partial last segment; the close or shutdown that follows adds the FIN to it
  // and sends it at once.
  const int flags = MSG_NOSIGNAL | (after == AfterSend::EndsConnection ? MSG_MORE : 0);
  const ssize_t n = ::send(fd_of(socket), bytes.data(), bytes.size(), flags);
  if (n >= 0) return {IoStatus::Transferred, static_cast<std::size_t>(n)};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {IoStatus::WouldBlock, 0};
  return {IoStatus::Failed, 0};
}

// A blocking connect: the receive and send timeouts bound each later recv and send, and on Linux
// the send timeout bounds connect as well. Example: 2500 ms gives tv_sec 2, tv_usec 500000; 0
// means no limit.
Result<Socket> tcp_connect(std::string_view address, std::uint16_t port, int timeout_ms,
                           std::string_view source_address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return echec(system_error(errno));
  Socket socket(fd);
  timeval timeout{};
  timeout.tv_sec = timeout_ms / 1000;
  timeout.tv_usec = (timeout_ms % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  // Binding a source address picks the outgoing interface; empty leaves the choice to the kernel.
  if (!source_address.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::string source(source_address);
    if (inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1) return echec("adresse IPv4 invalide");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {  // NOLINT: sockets API
      return echec(system_error(errno));
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  const std::string text(address);
  if (inet_pton(AF_INET, text.c_str(), &addr.sin_addr) != 1) return echec("adresse IPv4 invalide");
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {  // NOLINT: sockets API
    return echec(system_error(errno));
  }
  return socket;
}

void shutdown_send(Socket& socket) { ::shutdown(fd_of(socket), SHUT_WR); }

// Connecting a UDP socket sends nothing; it only chooses a route, so getsockname yields the local
// address the system would use to reach the probe. Any failure gives nothing.
std::optional<std::string> udp_route_local_address(std::string_view probe_address, std::uint16_t probe_port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const Socket owned(fd);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return std::nullopt;  // NOLINT
  sockaddr_in probe{};
  probe.sin_family = AF_INET;
  probe.sin_port = htons(probe_port);
  const std::string text(probe_address);
  if (inet_pton(AF_INET, text.c_str(), &probe.sin_addr) != 1) return std::nullopt;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&probe), sizeof probe) != 0) return std::nullopt;  // NOLINT
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;  // NOLINT
  if (local.sin_family != AF_INET) return std::nullopt;
  return dotted(local);
}

// The eventfd is closed by hand on failure because no Poller owns it yet; its all-ones token marks
// wake-ups in wait().
Result<Poller> Poller::create() {
  const int poll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (poll_fd < 0) return echec(system_error(errno));
  const int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    const int code = errno;
    ::close(poll_fd);
    return echec(system_error(code));
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = ~std::uint64_t{0};
  ::epoll_ctl(poll_fd, EPOLL_CTL_ADD, wake_fd, &event);
  return Poller(poll_fd, wake_fd);
}

Poller::~Poller() {
  if (poll_ >= 0) ::close(static_cast<int>(poll_));
  if (wake_ >= 0) ::close(static_cast<int>(wake_));
}

// Adding a socket twice fails with EEXIST; change() on an unwatched socket fails with ENOENT.
Statut Poller::watch(const Socket& socket, std::uint64_t token, bool want_read, bool want_write) {
  epoll_event event{};
  event.events = epoll_mask(want_read, want_write);
  event.data.u64 = token;
  if (::epoll_ctl(static_cast<int>(poll_), EPOLL_CTL_ADD, fd_of(socket), &event) != 0) {
    return echec(system_error(errno));
  }
  return Rien{};
}

Statut Poller::change(const Socket& socket, std::uint64_t token, bool want_read, bool want_write) {
  epoll_event event{};
  event.events = epoll_mask(want_read, want_write);
  event.data.u64 = token;
  if (::epoll_ctl(static_cast<int>(poll_), EPOLL_CTL_MOD, fd_of(socket), &event) != 0) {
    return echec(system_error(errno));
  }
  return Rien{};
}

// Failure is ignored: the socket may already be gone from the set.
void Poller::forget(const Socket& socket) {
  ::epoll_ctl(static_cast<int>(poll_), EPOLL_CTL_DEL, fd_of(socket), nullptr);
}

std::vector<Poller::Event> Poller::wait(int timeout_ms) {
  std::vector<Event> out;
  wait(timeout_ms, out);
  return out;
}

// Up to 256 events per call; the rest stay ready for the next call since the mask never sets
// EPOLLET. On error, EINTR included, `out` is left empty.
void Poller::wait(int timeout_ms, std::vector<Event>& out) {
  epoll_event events[256];
  const int n = ::epoll_wait(static_cast<int>(poll_), events, 256, timeout_ms);
  out.clear();
  for (int i = 0; i < n; ++i) {
    const epoll_event& e = events[i];  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
    // The counter is read out until the non-blocking read fails; otherwise the level-triggered
    // eventfd would report again on every wait.
    if (e.data.u64 == ~std::uint64_t{0}) {
      std::uint64_t drained = 0;
      while (::read(static_cast<int>(wake_), &drained, sizeof drained) > 0) {
      }
      continue;
    }
    // Errors, full hang-up and the peer's half-close all set the hang-up flag.
    out.push_back({e.data.u64, (e.events & EPOLLIN) != 0, (e.events & EPOLLOUT) != 0,
                   (e.events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0});
  }
}

// Adds 1 to the eventfd counter from any thread; a failed write can only mean the counter is near
// its limit, so a wake-up is already pending.
void Poller::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(wake_), &one, sizeof one);
}

// getrandom may return fewer bytes than asked, so it loops; EINTR is retried.
Statut fill_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return echec(system_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return Rien{};
}

}  // namespace ovelune::platform
