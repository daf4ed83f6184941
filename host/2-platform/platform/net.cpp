#include <utility>

#include "platform/net.hpp"

// Moving a socket or a poller is the same everywhere; only closing them names the system (in
// <os>/net.cpp).
namespace ovelune::platform {

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// The moved-to poller's handles go to the moved-from one, which closes them when it ends.
Poller::Poller(Poller&& other) noexcept
    : poll_(std::exchange(other.poll_, -1)), wake_(std::exchange(other.wake_, -1)) {}

Poller& Poller::operator=(Poller&& other) noexcept {
  if (this != &other) {
    std::swap(poll_, other.poll_);
    std::swap(wake_, other.wake_);
  }
  return *this;
}

}  // namespace ovelune::platform
