#include <utility>

#include "platform/net.hpp"

// Moving a socket is the same everywhere; only closing it names the system (in <os>/net.cpp).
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

}  // namespace ovelune::platform
