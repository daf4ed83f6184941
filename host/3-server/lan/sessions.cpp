// Collaborator sessions: their stored form, validity, revocation and pruning.
#include "lan/lan_state.hpp"

#include <algorithm>
#include <limits>

#include "core/text.hpp"
#include "lan/lan_state_detail.hpp"

namespace ovelune::lan {

using state_detail::find_account_by_id;

namespace {

// With no recorded activity the session counts as idle since time zero, so idle time equals
// now_ms. A last activity later than now gives 0 rather than wrapping around.
std::uint64_t idle_ms(const Session& session, std::uint64_t now_ms) {
  if (!session.derniere_activite_ms) return now_ms;
  return *session.derniere_activite_ms > now_ms ? 0 : now_ms - *session.derniere_activite_ms;
}

}  // namespace

// The optional timestamps are written only when set, so session_from_json reads them back as
// absent.
Json session_to_json(const Session& s) {
  Json out = {{"token", s.token},
              {"compte_id", s.compte_id},
              {"identifiant", s.identifiant},
              {"nom_complet", s.nom_complet},
              {"role", s.role},
              {"device_label", s.device_label},
              {"cree_le_ms", s.cree_le_ms},
              {"revoquee", s.revoquee}};
  if (s.derniere_activite_ms) out["derniere_activite_ms"] = *s.derniere_activite_ms;
  if (s.expire_le_ms) out["expire_le_ms"] = *s.expire_le_ms;
  return out;
}

Session session_from_json(const Json& value) {
  Session s;
  s.token = text_member(value, "token");
  s.compte_id = text_member(value, "compte_id");
  s.identifiant = text_member(value, "identifiant");
  s.nom_complet = text_member(value, "nom_complet");
  s.role = text_member(value, "role");
  s.device_label = text_member(value, "device_label");
  // A creation time that is missing or not an unsigned number reads as 0.
  s.cree_le_ms = uint_member(value, "cree_le_ms").value_or(0);
  s.derniere_activite_ms = uint_member(value, "derniere_activite_ms");
  s.expire_le_ms = uint_member(value, "expire_le_ms");
  const auto revoked = value.find("revoquee");
  // Only a boolean true revokes: a missing member, or one of any other type, leaves the session
  // unrevoked.
  s.revoquee = revoked != value.end() && revoked->is_boolean() && revoked->get<bool>();
  return s;
}

// A session with no expiry is never active. The expiry must be strictly after now, and the idle
// time may equal the limit.
bool is_active_session(const Session& session, std::uint64_t now_ms) {
  return !session.revoquee && session.expire_le_ms && *session.expire_le_ms > now_ms &&
         idle_ms(session, now_ms) <= k_session_idle_ms;
}

namespace state_detail {

Json active_sessions(const LanState& state, std::uint64_t now_ms) {
  Json out = Json::array();
  for (const Session& s : state.sessions) {
    if (is_active_session(s, now_ms)) out.push_back(session_to_json(s));
  }
  return out;
}

}  // namespace state_detail

bool revoke_token(LanState& state, std::string_view token) {
  bool changed = false;
  if (token.empty()) return false;
  // No early exit: every session carrying the token is revoked, and only sessions not already
  // revoked count as a change.
  for (Session& session : state.sessions) {
    if (text::constant_time_equal(session.token, token) && !session.revoquee) {
      session.revoquee = true;
      changed = true;
    }
  }
  return changed;
}

namespace {

// Clamps instead of wrapping, e.g. a = max − 5 and b = 10 give max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

/// Since when a session that is no longer active has been unusable.
std::uint64_t unusable_since(const Session& session) {
  // A revoked session is unusable from its last activity, or from its creation when it has none.
  // Otherwise the idle deadline applies, capped by the expiry: last 1000, limit 300000 and expiry
  // 50000 give 50000.
  const std::uint64_t last = session.derniere_activite_ms.value_or(session.cree_le_ms);
  if (session.revoquee) return last;
  std::uint64_t since = saturating_add(last, k_session_idle_ms);
  if (session.expire_le_ms) since = std::min(since, *session.expire_le_ms);
  return since;
}

}  // namespace

void prune_sessions(LanState& state, std::uint64_t now_ms) {
  // Only sessions that are inactive and whose unusable time plus the grace period has passed are
  // removed.
  std::erase_if(state.sessions, [now_ms](const Session& session) {
    return !is_active_session(session, now_ms) &&
           saturating_add(unusable_since(session), k_dead_session_grace_ms) <= now_ms;
  });
}

SessionCheck validate_session(LanState& state, std::string_view token, std::uint64_t now_ms) {
  SessionCheck check;
  // Each refusal is a 401 carrying its message.
  auto refuse = [&check](std::string message) {
    check.status = 401;
    check.erreur = std::move(message);
    return check;
  };
  if (token.empty()) return refuse("Jeton de session manquant.");
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < state.sessions.size(); ++i) {
    // Every session is compared, so the time taken does not tell which one matched.
    if (text::constant_time_equal(state.sessions[i].token, token) && !found) found = i;
  }
  if (!found) return refuse("Session inconnue ou expirée.");
  Session& session = state.sessions[*found];
  if (session.revoquee) return refuse("Session révoquée par le Propriétaire.");
  // An expiry equal to now still passes here.
  if (!session.expire_le_ms || *session.expire_le_ms < now_ms) {
    // Expiry, idleness and account revocation mark the session revoked, so later calls stop at the
    // revocation check.
    session.revoquee = true;
    return refuse("Session expirée (durée maximale de 24 heures atteinte).");
  }
  if (idle_ms(session, now_ms) > k_session_idle_ms) {
    session.revoquee = true;
    return refuse("Session expirée après 5 minutes d'inactivité.");
  }
  const Json* account = find_account_by_id(state.comptes, session.compte_id);
  // A missing account refuses without revoking the session.
  if (account == nullptr) return refuse("Compte collaborateur introuvable.");
  if (!is_active_account(*account)) {
    session.revoquee = true;
    return refuse("Ce compte a été révoqué par le Propriétaire.");
  }
  // Activity is refreshed only on success, which restarts the idle window.
  session.derniere_activite_ms = now_ms;
  check.session = *found;
  check.account = *account;
  return check;
}

}  // namespace ovelune::lan
