// The sign-in side of the collaboration state: salts and nonces, invitation codes, sign-in, and the
// sessions it opens (checked at every request, ended by revocation, expiry or idleness).
//
// A phone never sends a credential digest itself: it asks /salt for a one-time nonce and sends
// HMAC-SHA-256(key = the digest's hexadecimal text, message = the nonce), so that a sign-in seen
// on the Wi-Fi cannot be played again. Whether an identifier exists is never told before the
// credentials are right: an unknown one gets a salt of its own (stable, keyed by the server's
// secret) and the same refusal as a wrong PIN or password.
#include <algorithm>

#include "host/collab/sha256.h"
#include "host/collab/state.h"
#include "host/collab/state_parts.h"
#include "host/common/text.h"
#include "host/http/request_reader.h"
#include "host/platform/platform.h"

namespace norvane::collab {
namespace {

using namespace parts;
using http::trim;
using text::constant_time_equal;
using text::to_lower_ascii;

constexpr const char* kExpiredAttempt = "Demande de connexion expirée : réessayez.";

Refused too_many_requests(std::uint64_t wait_ms) {
  const std::uint64_t seconds = std::max<std::uint64_t>(1, (wait_ms + 999) / 1000);
  return refuse(Refusal::too_many_attempts, "Trop de demandes depuis cet appareil. Réessayez dans " + std::to_string(seconds) + " seconde(s).");
}

Refused locked_out(std::uint64_t wait_ms) {
  const std::uint64_t minutes = (wait_ms + 59'999) / 60'000;
  return refuse(Refusal::too_many_attempts, "Trop de tentatives de connexion. Réessayez dans " + std::to_string(minutes) + " minute(s).");
}

// Whether `invitation` was made for `account` (by its id, or by its identifier in any case).
bool invites(const Json& invitation, const Json& account) {
  const std::string compte_id = text_of(account, "id");
  if (!compte_id.empty() && text_of(invitation, "collaborateur_id") == compte_id) return true;
  const std::string identifiant = to_lower_ascii(text_of(account, "identifiant"));
  return !identifiant.empty() && to_lower_ascii(text_of(invitation, "identifiant")) == identifiant;
}

// The proof a phone sends for a stored digest; an empty digest has no proof.
bool proves(const std::string& proof, const std::string& stored_digest, const std::string& nonce) {
  const std::string expected = hmac_sha256_hex(stored_digest, nonce);
  return constant_time_equal(proof, expected) && !stored_digest.empty();
}

}  // namespace

std::string CollabState::new_token() { return platform::secure_random_hex(32); }

Json* CollabState::find_account_by_identifier_locked(const std::string& identifier_lower) {
  if (identifier_lower.empty()) return nullptr;
  for (Json& account : comptes_) {
    if (to_lower_ascii(text_of(account, "identifiant")) == identifier_lower) return &account;
  }
  return nullptr;
}

std::string CollabState::fake_salt_locked(const std::string& identifier_lower) {
  if (secret_.empty()) secret_ = platform::secure_random_hex(32);  // no state folder: this run's own
  return hmac_sha256_hex(secret_, "sel:" + identifier_lower).substr(0, 32);
}

Reply CollabState::salt(const std::string& identifiant, const std::string& client_address) {
  const std::string wanted = to_lower_ascii(trim(identifiant));
  std::lock_guard lock(mutex_);
  const std::uint64_t t = now();
  if (!salt_rate_.take(client_address, t)) return too_many_requests(salt_rate_.wait_ms(client_address, t));
  std::string nonce = nonces_.issue(wanted, t);
  // An inactive account answers like an active one: it is told so only with the right credentials.
  if (const Json* account = find_account_by_identifier_locked(wanted)) {
    return ok(Json{{"sel_hex", text_of(*account, "sel_hex")},
                   {"a_mot_de_passe", has_text(*account, "mot_de_passe_hash_hex")},
                   {"premier_acces", is_true(*account, "premier_acces")},
                   {"nonce", std::move(nonce)}});
  }
  return ok(Json{{"sel_hex", fake_salt_locked(wanted)}, {"a_mot_de_passe", true}, {"premier_acces", false}, {"nonce", std::move(nonce)}});
}

Reply CollabState::reserve_invitation(const Json& body, const std::string& client_address) {
  const std::string code = trim(text_of(body, "code"));
  std::lock_guard lock(mutex_);
  const std::uint64_t t = now();
  if (std::uint64_t wait = throttle_.address_wait_ms(client_address, t); wait > 0) return locked_out(wait);
  if (!join_rate_.take(client_address, t)) return too_many_requests(join_rate_.wait_ms(client_address, t));
  const char* kUnknownCode = "Code d'invitation introuvable sur l'appareil maître.";
  // Every code compared, each in constant time: the answer's delay says nothing about the codes.
  // Two invitations may carry the same six digits: one still usable is taken before a spent one.
  Json* invitation = nullptr;
  Json* usable = nullptr;
  for (Json& candidate : invitations_) {
    if (!candidate.is_object()) continue;
    const bool same = constant_time_equal(text_of(candidate, "code"), code) && !code.empty();
    const std::string statut = text_of(candidate, "statut");
    if (same && !invitation) invitation = &candidate;
    if (same && !usable && statut != "consommee" && statut != "annulee") usable = &candidate;
  }
  if (usable) invitation = usable;
  if (!invitation) {
    throttle_.other_failure(client_address, t);
    return refuse(Refusal::not_found, kUnknownCode);
  }
  std::string statut = text_of(*invitation, "statut");
  if (statut == "consommee") {
    throttle_.other_failure(client_address, t);
    return refuse(Refusal::invalid, "Cette invitation a déjà été utilisée.");
  }
  if (statut == "annulee") {
    throttle_.other_failure(client_address, t);
    return refuse(Refusal::invalid, "Cette invitation a été annulée.");
  }
  auto expires = integer_of(*invitation, "expire_le_ms");
  if (expires && *expires != 0 && *expires < static_cast<std::int64_t>(t)) {
    throttle_.other_failure(client_address, t);
    set_invitation_status_locked(*invitation, "expiree");
    return refuse(Refusal::invalid, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }
  const Json* account = nullptr;
  for (const Json& candidate : comptes_) {
    if (candidate.is_object() && invites(*invitation, candidate)) {
      account = &candidate;
      break;
    }
  }
  if (!account) {
    throttle_.other_failure(client_address, t);
    return refuse(Refusal::not_found, kUnknownCode);
  }
  if (!is_true(*account, "actif")) return refuse(Refusal::forbidden, "Ce compte collaborateur a été révoqué.");
  set_invitation_status_locked(*invitation, "reservee");
  return ok(Json{{"identifiant", text_of(*account, "identifiant")},
                 {"nom_complet", text_of(*account, "nom_complet")},
                 {"role", text_or(*account, "role", "operateur")},
                 {"premier_acces", is_true(*account, "premier_acces")},
                 {"a_mot_de_passe", has_text(*account, "mot_de_passe_hash_hex")},
                 {"sel_hex", text_of(*account, "sel_hex")}});
}

Reply CollabState::sign_in(const Json& body, const std::string& client_address) {
  std::lock_guard lock(mutex_);
  return sign_in_locked(body, client_address);
}

Reply CollabState::sign_in_locked(const Json& body, const std::string& client_address) {
  const std::uint64_t t = now();
  const std::string identifiant = to_lower_ascii(trim(text_of(body, "identifiant")));
  if (!login_rate_.take(client_address, t)) return too_many_requests(login_rate_.wait_ms(client_address, t));
  if (std::uint64_t wait = throttle_.wait_ms(identifiant, client_address, t); wait > 0) return locked_out(wait);
  const std::string nonce = text_of(body, "nonce");
  // A page from before the nonces sends the digests themselves: it must be loaded again.
  if (nonce.empty()) return refuse(Refusal::invalid, kPageOutdated);
  if (!nonces_.spend(nonce, identifiant, t)) {
    throttle_.other_failure(client_address, t);
    return refuse(Refusal::not_signed_in, kExpiredAttempt);
  }
  ensure_loaded_locked();  // the session below is saved: the file's sessions first
  Json* account = find_account_by_identifier_locked(identifiant);
  const std::string pin_proof = text_of(body, "pin_preuve_hex");
  const std::string password_proof = text_of(body, "mot_de_passe_preuve_hex");
  bool proven = false;
  if (account) {
    const bool pin = proves(pin_proof, text_of(*account, "pin_hash_hex"), nonce);
    const std::string stored_password = text_of(*account, "mot_de_passe_hash_hex");
    const bool password = stored_password.empty() || proves(password_proof, stored_password, nonce);
    proven = pin && password;
  } else {
    (void)proves(pin_proof, fake_salt_locked(identifiant), nonce);  // the same work as for an account
  }
  if (!proven) {
    throttle_.credential_failure(identifiant, client_address, t);
    return refuse(Refusal::not_signed_in, kWrongCredentials);
  }
  if (!is_true(*account, "actif")) {
    throttle_.other_failure(client_address, t);
    return refuse(Refusal::forbidden, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  }
  // Each sign-in writes the state file: the right credentials alone do not let a device loop on it.
  if (!account_signins_.take(identifiant, t)) {
    const std::uint64_t seconds = std::max<std::uint64_t>(1, (account_signins_.wait_ms(identifiant, t) + 999) / 1000);
    return refuse(Refusal::too_many_attempts, "Trop de connexions à ce compte. Réessayez dans " + std::to_string(seconds) + " seconde(s).");
  }
  if (is_true(*account, "premier_acces")) {
    std::string sel = text_of(body, "nouveau_sel_hex");
    std::string new_pin = text_of(body, "nouveau_pin_hash_hex");
    std::string new_password = text_of(body, "nouveau_mdp_hash_hex");
    if (sel.empty() || new_pin.empty() || new_password.empty()) {
      throttle_.other_failure(client_address, t);
      return refuse(Refusal::invalid,
                    "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
                    "nouveau PIN à 6 chiffres.");
    }
    (*account)["sel_hex"] = sel;
    (*account)["pin_hash_hex"] = new_pin;
    (*account)["mot_de_passe_hash_hex"] = new_password;
    (*account)["premier_acces"] = false;
    comptes_changed_ = true;
    ++maj_sequence_;
  }
  // The code is spent for this account only: another collaborator's invitation that happens to
  // carry the same six digits stays valid.
  if (std::string code = trim(text_of(body, "code_invite")); !code.empty()) {
    bool changed = false;
    for (Json& invitation : invitations_) {
      if (!invitation.is_object()) continue;
      const bool same = constant_time_equal(text_of(invitation, "code"), code);
      if (same && invites(invitation, *account) && text_of(invitation, "statut") != "consommee") {
        invitation["statut"] = "consommee";
        changed = true;
      }
    }
    if (changed) mark_invitations_changed_locked();
  }
  throttle_.success(identifiant, client_address);

  auto label_it = body.find("device_label");
  std::string label = label_it != body.end() && label_it->is_string() ? utf8_prefix(label_it->get<std::string>(), kDeviceLabelMaxChars)
                                                                      : std::string("Appareil collaborateur");
  Json session{{"token", new_token()},
               {"compte_id", text_of(*account, "id")},
               {"identifiant", text_of(*account, "identifiant")},
               {"nom_complet", text_of(*account, "nom_complet")},
               {"role", text_or(*account, "role", "operateur")},
               {"device_label", label},
               {"cree_le_ms", t},
               {"derniere_activite_ms", t},
               {"expire_le_ms", t + kSessionLifetimeMs},
               {"revoquee", false}};
  std::string token = session["token"];
  prune_sessions_locked();
  sessions_.push_back(std::move(session));
  save_state_file_locked();
  Json compte = *account;
  compte.erase("sel_hex");
  compte.erase("pin_hash_hex");
  compte.erase("mot_de_passe_hash_hex");
  return ok(Json{{"token", token}, {"compte", std::move(compte)}, {"structure", structure_}, {"revision", revision_}});
}

// ---- sessions ----------------------------------------------------------------------------------

Json CollabState::active_sessions_locked() {
  std::uint64_t t = now();
  Json out = Json::array();
  for (const Json& session : sessions_) {
    if (is_true(session, "revoquee")) continue;
    auto expires = integer_of(session, "expire_le_ms");
    if (!expires || *expires <= static_cast<std::int64_t>(t)) continue;
    if (idle_ms(session, t) > kSessionIdleLimitMs) continue;
    out.push_back(session);
  }
  return out;
}

void CollabState::mark_invitations_changed_locked() {
  invitations_changed_ = true;
  ++maj_sequence_;
}

// A status the principal device has not seen yet: on the disk before the phone is answered, so
// that it reaches the owner's next pull even across a restart. A status already held (a code
// redeemed again) changes nothing.
void CollabState::set_invitation_status_locked(Json& invitation, const char* statut) {
  if (text_of(invitation, "statut") == statut) return;
  invitation["statut"] = statut;
  mark_invitations_changed_locked();
  save_state_file_locked();
}

// Ended sessions leave the list at the next sign-in, except revoked ones: a revoked device keeps
// being told so (not "unknown session") until the session's own 24 hours are over. The list never
// exceeds kSessionsKept: revoked sessions give way first, then the least recently active.
void CollabState::prune_sessions_locked() {
  const std::uint64_t t = now();
  auto& list = sessions_.get_ref<Json::array_t&>();
  std::erase_if(list, [&](const Json& session) {
    if (!session.is_object() || integer_of(session, "expire_le_ms").value_or(0) < static_cast<std::int64_t>(t)) return true;
    return !is_true(session, "revoquee") && idle_ms(session, t) > kSessionIdleLimitMs;
  });
  cap_sessions_locked(kSessionsKept - 1);  // room for the one being added
}

void CollabState::cap_sessions_locked(std::size_t kept) {
  auto& list = sessions_.get_ref<Json::array_t&>();
  while (list.size() > kept) {
    auto oldest = std::min_element(list.begin(), list.end(), [](const Json& a, const Json& b) {
      const bool ra = is_true(a, "revoquee");
      const bool rb = is_true(b, "revoquee");
      if (ra != rb) return ra;
      return integer_of(a, "derniere_activite_ms").value_or(0) < integer_of(b, "derniere_activite_ms").value_or(0);
    });
    list.erase(oldest);
  }
}

CollabState::SessionCheck CollabState::check_session_locked(const std::string& token) {
  if (token.empty()) return {Refusal::not_signed_in, "Jeton de session manquant.", 0, {}};
  ensure_loaded_locked();  // an ended session may be saved below: the file's sessions first
  const std::uint64_t t = now();
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    Json& session = sessions_[i];
    if (!constant_time_equal(text_of(session, "token"), token)) continue;
    if (is_true(session, "revoquee")) return {Refusal::not_signed_in, "Session révoquée par le Propriétaire.", i, {}};
    if (integer_of(session, "expire_le_ms").value_or(0) < static_cast<std::int64_t>(t)) {
      end_session_locked(session);
      return {Refusal::not_signed_in, "Session expirée (durée maximale de 24 heures atteinte).", i, {}};
    }
    if (idle_ms(session, t) > kSessionIdleLimitMs) {
      end_session_locked(session);
      return {Refusal::not_signed_in, "Session expirée après 5 minutes d'inactivité.", i, {}};
    }
    std::string compte_id = text_of(session, "compte_id");
    auto account = std::find_if(comptes_.begin(), comptes_.end(), [&](const Json& a) { return same_id(a, compte_id); });
    if (account == comptes_.end()) return {Refusal::not_signed_in, "Compte collaborateur introuvable.", i, {}};
    if (!is_true(*account, "actif")) {
      end_session_locked(session);
      return {Refusal::not_signed_in, "Ce compte a été révoqué par le Propriétaire.", i, {}};
    }
    session["derniere_activite_ms"] = t;
    activity_unsaved_ = true;
    // What the owner sees follows the account; what the session may do is decided from the
    // account at each request (effective_role), never from the role held at sign-in.
    session["role"] = text_or(*account, "role", "operateur");
    return {std::nullopt, {}, i, *account};
  }
  return {Refusal::not_signed_in, "Session inconnue ou expirée.", 0, {}};
}

// A session the server's own checks end is kept like one the owner revoked, in the state file
// too: after a restart it must neither work again (its account may be active again by then) nor
// be listed as connected.
void CollabState::end_session_locked(Json& session) {
  if (mark_session_ended(session)) save_state_file_locked();
}

// True when a live session ended; only then is the state file written (a sign-out with an unknown
// token, sent by anyone, costs no disk write).
bool CollabState::revoke_locked(const std::string& token) {
  if (token.empty()) return false;
  bool ended = false;
  for (Json& session : sessions_) {
    if (session.is_object() && constant_time_equal(text_of(session, "token"), token)) ended |= mark_session_ended(session);
  }
  if (ended) save_state_file_locked();
  return ended;
}

Reply CollabState::sign_out(const std::string& token) {
  std::lock_guard lock(mutex_);
  ensure_loaded_locked();
  (void)revoke_locked(token);
  return ok(Json::object());
}

void CollabState::revoke(const std::string& token) {
  std::lock_guard lock(mutex_);
  ensure_loaded_locked();
  (void)revoke_locked(token);
}

void CollabState::save_activity() {
  std::lock_guard lock(mutex_);
  if (loaded_ && activity_unsaved_) save_state_file_locked();
}

}  // namespace norvane::collab
