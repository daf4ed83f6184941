#pragma once

#include <string>
#include <utility>
#include <variant>

namespace ovelune {

/// A failure carried as a value: the French message shown at the edge (bridge, console, LAN answer).
struct Erreur {
  std::string message;
};

/// Value or French failure message; crosses module boundaries instead of exceptions.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor): reads like a return value
  Result(Erreur erreur) : state_(std::move(erreur)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& erreur() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Erreur> state_;
};

/// Success without a value.
struct Rien {};
using Statut = Result<Rien>;

inline Erreur echec(std::string message) { return Erreur{std::move(message)}; }

}  // namespace ovelune
