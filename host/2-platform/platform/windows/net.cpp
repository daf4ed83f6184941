/*
 * Wraps Winsock and the system random generator behind the platform's IPv4 socket, poller and
 * random-byte calls. Listening, connecting and probing sockets come from new_socket, which starts
 * Winsock once through winsock_ready and makes handles that child processes do not inherit. A
 * Poller keeps its PollerState behind its integer handle: a map from socket to token and wanted
 * events, plus a loopback UDP pair that lets wake end a WSAPoll early. Every poller is listed in
 * g_pollers under g_pollers_mutex, so Socket::close can take a closing socket out of each map
 * before releasing its handle. watch, change, forget and wait take the same mutex around the maps.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After the Winsock headers:
#include <bcrypt.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/net.hpp"
#include "platform/windows/win_text.hpp"

namespace ovelune::platform {
namespace {

using windows_detail::error_text;

// Read right after the failing call, before any other Winsock call can overwrite the thread's
// error code.
std::string last_socket_error() { return error_text(static_cast<DWORD>(::WSAGetLastError())); }

// Winsock is started once for the whole process, before the first socket, and left running.
bool winsock_ready() {
  // As a function-local static, the lambda runs once even with several threads. A failed
  // WSAStartup is remembered, so every later call also reports failure without trying again.
  static const bool ready = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// Socket keeps the handle as a signed intptr_t, where a negative value means closed (see close);
// this casts it back to Winsock's SOCKET.
SOCKET sock_of(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

Result<Socket> new_socket(int type, int protocol) {
  if (!winsock_ready()) return echec(last_socket_error());
  // Not inherited: a program the host starts (a viewer) must not keep the LAN port open.
  const SOCKET s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return echec(last_socket_error());
  return Socket(static_cast<std::intptr_t>(s));
}

std::string dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

// These codes mean "try later", not a broken socket: WSAEWOULDBLOCK from a nonblocking call,
// WSAEINTR from an interrupted blocking call, and WSAEINPROGRESS while another blocking call runs.
bool would_block(int code) { return code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAEINPROGRESS; }

// address is already in network byte order (from htonl or inet_pton), while port is in host order
// and converted below.
Result<Socket> listen_on(std::uint32_t address, std::uint16_t port) {
  Result<Socket> made = new_socket(SOCK_STREAM, IPPROTO_TCP);
  if (!made) return made;
  Socket socket = std::move(made).value();
  // Windows' SO_REUSEADDR would let another program bind the same port and take our connections;
  // the exclusive use forbids that, and a restarted server still takes its port back.
  const BOOL yes = TRUE;
  ::setsockopt(sock_of(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),  // NOLINT
               sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = ::htons(port);
  addr.sin_addr.s_addr = address;
  if (::bind(sock_of(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {  // NOLINT: sockets API
    return echec(last_socket_error());
  }
  // SOMAXCONN lets the system choose the backlog length.
  if (::listen(sock_of(socket), SOMAXCONN) != 0) return echec(last_socket_error());
  return socket;
}

// The poller's state. Every poller is known to Socket::close(), which takes a closing socket out of each
// of them: Windows hands the same handle value to the next socket, which would otherwise inherit the
// closed one's token.
struct PollerState {
  // The receiver is bound to a free loopback port and the sender is connected to it. Both stay
  // INVALID_SOCKET until create makes them, which close_wake_pair relies on.
  SOCKET wake_receiver = INVALID_SOCKET;
  SOCKET wake_sender = INVALID_SOCKET;
  struct Watched {
    std::uint64_t token;
    SHORT events;
  };
  // Keyed by socket, so a socket has at most one token per poller; watch's try_emplace refuses a
  // second entry.
  std::unordered_map<SOCKET, Watched> watched;  // guarded by g_pollers_mutex
  // Rebuilt on each wait. Index 0 is always the wake receiver and the rest copy the map, so
  // results are matched back through the map, not by position.
  std::vector<WSAPOLLFD> fds;                   // the wait's own array, used by the waiting thread only
};

std::mutex g_pollers_mutex;
std::vector<PollerState*> g_pollers;  // guarded by g_pollers_mutex

SHORT poll_events(bool want_read, bool want_write) {
  // With neither, WSAPoll still reports errors and hang-ups.
  SHORT events = 0;
  if (want_read) events |= POLLRDNORM;
  if (want_write) events |= POLLWRNORM;
  return events;
}

// The poller's integer handle is the PollerState pointer made in Poller::create; it stays valid
// until the destructor deletes it.
PollerState* state_of(std::intptr_t handle) { return reinterpret_cast<PollerState*>(handle); }  // NOLINT

// Closes only what was made, so it serves both a half-built state from a failed create and the
// destructor.
void close_wake_pair(PollerState& state) {
  if (state.wake_receiver != INVALID_SOCKET) ::closesocket(state.wake_receiver);
  if (state.wake_sender != INVALID_SOCKET) ::closesocket(state.wake_sender);
}

}  // namespace

// A negative handle means already closed, so a second close does nothing. The erase runs under the
// mutex before closesocket, so a wait that finishes later finds no entry even if the system hands
// the handle value to a new socket at once.
void Socket::close() {
  if (handle_ < 0) return;
  const auto s = static_cast<SOCKET>(handle_);
  {
    const std::lock_guard lock(g_pollers_mutex);
    for (PollerState* state : g_pollers) state->watched.erase(s);
  }
  ::closesocket(s);
  handle_ = -1;
}

Result<Socket> tcp_listen_any(std::uint16_t port) { return listen_on(::htonl(INADDR_ANY), port); }

// Winsock must be up before inet_pton. The text is copied because inet_pton needs a NUL-terminated
// string and a string_view need not end with one.
Result<Socket> tcp_listen(std::string_view address, std::uint16_t port) {
  if (!winsock_ready()) return echec(last_socket_error());
  in_addr parsed{};
  const std::string text(address);
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return echec("adresse IPv4 invalide");
  return listen_on(parsed.s_addr, port);
}

// Useful after listening on port 0, where the system picks the port; ntohs brings it back to host
// order.
Result<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_in addr{};
  int size = sizeof addr;
  if (::getsockname(sock_of(socket), reinterpret_cast<sockaddr*>(&addr), &size) != 0) {  // NOLINT: sockets API
    return echec(last_socket_error());
  }
  return static_cast<std::uint16_t>(::ntohs(addr.sin_port));
}

Statut set_nonblocking(Socket& socket) {
  u_long on = 1;
  if (::ioctlsocket(sock_of(socket), FIONBIO, &on) != 0) return echec(last_socket_error());
  return Rien{};
}

// On a nonblocking listener an empty backlog gives WouldBlock, not Failed. accept has no
// no-inherit flag, so inheritance is cleared afterwards; that call's result is not checked. A
// connection that cannot be made nonblocking is closed and reported Failed, so callers never get a
// blocking one.
Accepted accept_connection(Socket& listener) {
  sockaddr_in addr{};
  int size = sizeof addr;
  const SOCKET s = ::accept(sock_of(listener), reinterpret_cast<sockaddr*>(&addr), &size);  // NOLINT: sockets API
  Accepted out;
  if (s == INVALID_SOCKET) {
    out.status = would_block(::WSAGetLastError()) ? AcceptStatus::WouldBlock : AcceptStatus::Failed;
    return out;
  }
  out.socket = Socket(static_cast<std::intptr_t>(s));
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);  // NOLINT: a socket is a handle
  if (!set_nonblocking(out.socket)) {
    out.socket.close();
    out.status = AcceptStatus::Failed;
    return out;
  }
  out.status = AcceptStatus::Accepted;
  // When the peer is not IPv4, "?" stands in for the address.
  out.peer_address = addr.sin_family == AF_INET ? dotted(addr) : std::string("?");
  return out;
}

IoResult receive_some(Socket& socket, std::span<char> buffer) {
  // recv takes an int length, so a read is capped at 2^30 bytes. A larger buffer just gets a
  // partial read, which the Transferred count reports.
  const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1U << 30U));
  const int n = ::recv(sock_of(socket), buffer.data(), wanted, 0);
  if (n > 0) return {IoStatus::Transferred, static_cast<std::size_t>(n)};
  // Zero from recv on a stream means the peer has shut down its sending side.
  if (n == 0) return {IoStatus::Closed, 0};
  if (would_block(::WSAGetLastError())) return {IoStatus::WouldBlock, 0};
  return {IoStatus::Failed, 0};
}

IoResult send_some(Socket& socket, std::string_view bytes, AfterSend /*after*/) {
  // Windows raises no signal on a closed peer, and has no MSG_MORE: the segments leave as they are.
  const int wanted = static_cast<int>(std::min<std::size_t>(bytes.size(), 1U << 30U));
  const int n = ::send(sock_of(socket), bytes.data(), wanted, 0);
  // Zero sent still counts as Transferred, for example with empty bytes. A short count leaves the
  // rest for a later call.
  if (n >= 0) return {IoStatus::Transferred, static_cast<std::size_t>(n)};
  if (would_block(::WSAGetLastError())) return {IoStatus::WouldBlock, 0};
  return {IoStatus::Failed, 0};
}

Result<Socket> tcp_connect(std::string_view address, std::uint16_t port, int timeout_ms,
                           std::string_view source_address) {
  Result<Socket> made = new_socket(SOCK_STREAM, IPPROTO_TCP);
  if (!made) return made;
  Socket socket = std::move(made).value();
  const DWORD timeout = static_cast<DWORD>(timeout_ms);
  ::setsockopt(sock_of(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),  // NOLINT
               sizeof timeout);
  ::setsockopt(sock_of(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),  // NOLINT
               sizeof timeout);
  // A non-empty source binds the local end to that IPv4 address on port 0 (any port) before
  // connecting, which picks the interface the connection leaves from.
  if (!source_address.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::string source(source_address);
    if (::inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1) return echec("adresse IPv4 invalide");
    if (::bind(sock_of(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {  // NOLINT
      return echec(last_socket_error());
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = ::htons(port);
  const std::string text(address);
  // The destination text is checked only after any source bind, so a bad destination is reported
  // after the socket was already bound.
  if (::inet_pton(AF_INET, text.c_str(), &addr.sin_addr) != 1) return echec("adresse IPv4 invalide");
  if (::connect(sock_of(socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {  // NOLINT
    return echec(last_socket_error());
  }
  return socket;
}

// Half-close: the peer's recv then sees 0 (Closed), while this side can still receive.
void shutdown_send(Socket& socket) { ::shutdown(sock_of(socket), SD_SEND); }

// connect on a UDP socket sends nothing. It only makes the system pick a route and a local
// address, which getsockname then reads; probing a LAN address gives the address of the interface
// that reaches it.
std::optional<std::string> udp_route_local_address(std::string_view probe_address, std::uint16_t probe_port) {
  Result<Socket> made = new_socket(SOCK_DGRAM, IPPROTO_UDP);
  if (!made) return std::nullopt;
  const Socket socket = std::move(made).value();
  sockaddr_in probe{};
  probe.sin_family = AF_INET;
  probe.sin_port = ::htons(probe_port);
  const std::string text(probe_address);
  if (::inet_pton(AF_INET, text.c_str(), &probe.sin_addr) != 1) return std::nullopt;
  if (::connect(sock_of(socket), reinterpret_cast<const sockaddr*>(&probe), sizeof probe) != 0) {  // NOLINT
    return std::nullopt;
  }
  sockaddr_in local{};
  int size = sizeof local;
  if (::getsockname(sock_of(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;  // NOLINT
  // A zero address means no route was chosen. That, like a non-IPv4 answer, gives nullopt.
  if (local.sin_family != AF_INET || local.sin_addr.s_addr == 0) return std::nullopt;
  return dotted(local);
}

// Windows has no eventfd: the wake-up is a byte sent to a UDP socket on loopback that the wait watches.
Result<Poller> Poller::create() {
  if (!winsock_ready()) return echec(last_socket_error());
  auto state = std::make_unique<PollerState>();
  const auto udp = [] {
    return ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  };
  state->wake_receiver = udp();
  state->wake_sender = udp();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int size = sizeof addr;
  u_long on = 1;
  // The && chain stops at the first failing step, whose code last_socket_error then reads. bind on
  // port 0 takes a free loopback port, getsockname writes it back into addr, and connect aims the
  // sender at it. Both ends are nonblocking: wake never stalls, and the drain loop in wait ends
  // once the receiver is empty.
  const bool made =
      state->wake_receiver != INVALID_SOCKET && state->wake_sender != INVALID_SOCKET &&
      ::bind(state->wake_receiver, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&   // NOLINT
      ::getsockname(state->wake_receiver, reinterpret_cast<sockaddr*>(&addr), &size) == 0 &&        // NOLINT
      ::connect(state->wake_sender, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&  // NOLINT
      ::ioctlsocket(state->wake_receiver, FIONBIO, &on) == 0 && ::ioctlsocket(state->wake_sender, FIONBIO, &on) == 0;
  if (!made) {
    const std::string reason = last_socket_error();
    close_wake_pair(*state);
    return echec(reason);
  }
  {
    const std::lock_guard lock(g_pollers_mutex);
    // Registered before the handle is returned, so any Socket::close from then on also clears this
    // poller's map.
    g_pollers.push_back(state.get());
  }
  PollerState* raw = state.release();
  return Poller(reinterpret_cast<std::intptr_t>(raw), 0);  // NOLINT: the state rides in the handle
}

// Unregisters under the mutex before deleting, so a Socket::close running concurrently never walks
// into freed state.
Poller::~Poller() {
  if (poll_ < 0) return;
  PollerState* state = state_of(poll_);
  {
    const std::lock_guard lock(g_pollers_mutex);
    std::erase(g_pollers, state);
  }
  close_wake_pair(*state);
  delete state;  // NOLINT(cppcoreguidelines-owning-memory): created in create()
}

// An already watched socket gets an error, not an overwrite; change is the call that replaces its
// token or events.
Statut Poller::watch(const Socket& socket, std::uint64_t token, bool want_read, bool want_write) {
  const std::lock_guard lock(g_pollers_mutex);
  if (!state_of(poll_)
           ->watched.try_emplace(sock_of(socket), PollerState::Watched{token, poll_events(want_read, want_write)})
           .second) {
    return echec("socket déjà surveillée");
  }
  return Rien{};
}

Statut Poller::change(const Socket& socket, std::uint64_t token, bool want_read, bool want_write) {
  const std::lock_guard lock(g_pollers_mutex);
  const auto it = state_of(poll_)->watched.find(sock_of(socket));
  if (it == state_of(poll_)->watched.end()) return echec("socket non surveillée");
  it->second = {token, poll_events(want_read, want_write)};
  return Rien{};
}

// Forgetting a socket that is not watched does nothing.
void Poller::forget(const Socket& socket) {
  const std::lock_guard lock(g_pollers_mutex);
  state_of(poll_)->watched.erase(sock_of(socket));
}

std::vector<Poller::Event> Poller::wait(int timeout_ms) {
  std::vector<Event> out;
  wait(timeout_ms, out);
  return out;
}

// The mutex is held only while fds is built and while results are mapped back, not across WSAPoll.
// watch, forget and close can therefore run on other threads during the wait. A negative timeout
// waits without limit; zero checks once.
void Poller::wait(int timeout_ms, std::vector<Event>& out) {
  PollerState& state = *state_of(poll_);
  out.clear();
  state.fds.clear();
  state.fds.push_back({state.wake_receiver, POLLRDNORM, 0});
  {
    const std::lock_guard lock(g_pollers_mutex);
    for (const auto& [s, watched] : state.watched) state.fds.push_back({s, watched.events, 0});
  }
  const int n = ::WSAPoll(state.fds.data(), static_cast<ULONG>(state.fds.size()), timeout_ms < 0 ? -1 : timeout_ms);
  // Zero means a timeout and a negative value an error; both return with out empty.
  if (n <= 0) return;
  // The receiver is drained until recv fails, so several wake calls collapse into one wake-up and
  // the next wait does not return at once.
  if (state.fds[0].revents != 0) {
    char drained[64];
    while (::recv(state.wake_receiver, drained, sizeof drained, 0) > 0) {
    }
  }
  const std::lock_guard lock(g_pollers_mutex);
  for (std::size_t i = 1; i < state.fds.size(); ++i) {
    const WSAPOLLFD& fd = state.fds[i];
    if (fd.revents == 0) continue;
    // Forgotten (or closed) while the wait ran: its handle may already be another socket's.
    const auto it = state.watched.find(fd.fd);
    if (it == state.watched.end()) continue;
    // A socket may report several flags at once. Read covers normal and priority data; hang-up,
    // error and invalid handle all set the last flag.
    out.push_back({it->second.token, (fd.revents & (POLLRDNORM | POLLRDBAND)) != 0, (fd.revents & POLLWRNORM) != 0,
                   (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0});
  }
}

// Only the byte's arrival matters, not its value; the send result is ignored.
void Poller::wake() {
  const char one = 1;
  ::send(state_of(poll_)->wake_sender, &one, 1, 0);
}

// Fills in chunks of at most 2^30 bytes because BCryptGenRandom takes a ULONG length. A request of
// 2.5 × 2^30 bytes runs as 2^30, 2^30 and 0.5 × 2^30. An empty span skips the loop and succeeds.
// On failure, the bytes already filled stay, and the NTSTATUS goes into the message.
Statut fill_random(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1U << 30U));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), chunk,  // NOLINT
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return echec("générateur aléatoire indisponible (" + std::to_string(status) + ")");
    done += chunk;
  }
  return Rien{};
}

}  // namespace ovelune::platform
