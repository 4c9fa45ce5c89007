#include "host/collab/state.h"

#include <algorithm>
#include <cstdio>

#include "host/common/text.h"
#include "host/http/request_reader.h"
#include "host/platform/platform.h"

namespace norvane::collab {
namespace {

using text::constant_time_equal;
using text::to_lower_ascii;
using http::trim;

Outcome ok(Json body, int status = 200) {
  body["ok"] = true;
  return {status, dump(body)};
}

Outcome refuse(int status, std::string_view message) { return {status, error_body(message)}; }

// The account as collaborator devices see it: without salt and digests.
Json account_projection(const Json& account) {
  Json out = account.is_object() ? account : Json::object();
  out.erase("sel_hex");
  out.erase("pin_hash_hex");
  out.erase("mot_de_passe_hash_hex");
  return out;
}

bool has_text(const Json& object, const char* key) { return !text_of(object, key).empty(); }

// Idle time of a session: now minus its last activity, 0 when in the future, all of now when unknown.
std::uint64_t idle_ms(const Json& session, std::uint64_t now) {
  auto last = integer_of(session, "derniere_activite_ms");
  if (!last) return now;
  return static_cast<std::int64_t>(now) > *last ? now - static_cast<std::uint64_t>(*last) : 0;
}

// Marks a session revoked; true when it was not already.
bool mark_session_ended(Json& session) {
  if (is_true(session, "revoquee")) return false;
  session["revoquee"] = true;
  return true;
}

bool same_id(const Json& element, const std::string& id) {
  return element.is_object() && text_of(element, "id") == id && element.contains("id") && element["id"].is_string();
}

// The newest `kept` elements of a list, in order.
void keep_newest(Json& list, std::size_t kept) {
  if (!list.is_array() || list.size() <= kept) return;
  auto& items = list.get_ref<Json::array_t&>();
  items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(kept));
}

// Up to 2000 markers scanned per change: compared in place, nothing copied.
bool is_tombstone_of(const Json& t, const std::string& table, const std::string& id) {
  auto is_text = [&](const char* key, const std::string& value) {
    auto it = t.find(key);
    return it != t.end() && it->is_string() && it->get_ref<const std::string&>() == value;
  };
  return t.is_object() && is_text("id", id) && is_text("table", table);
}

void remove_tombstone(Json& tombstones, const std::string& table, const std::string& id) {
  if (!tombstones.is_array()) {
    tombstones = Json::array();
    return;
  }
  std::erase_if(tombstones.get_ref<Json::array_t&>(), [&](const Json& t) { return is_tombstone_of(t, table, id); });
}

bool has_tombstone(const Json& tombstones, const std::string& table, const std::string& id) {
  if (!tombstones.is_array()) return false;
  return std::any_of(tombstones.begin(), tombstones.end(), [&](const Json& t) { return is_tombstone_of(t, table, id); });
}

// The elements that are objects; anything else in a published list is dropped.
Json objects_of(const Json& list) {
  Json out = Json::array();
  for (const Json& element : list) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

}  // namespace

bool is_module_table(std::string_view table) {
  for (std::string_view known : {"chambres_hotel", "sejours_passages", "reservations_hotel", "menage_chambres", "caisse_reception"}) {
    if (table == known) return true;
  }
  return false;
}

std::string effective_role(const Json& account) {
  std::string role = text_of(account, "role");
  for (std::string_view known : {"proprietaire", "gestionnaire", "operateur"}) {
    if (role == known) return role;
  }
  return "lecteur";
}

CollabState::CollabState() : CollabState(Options{}) {}

CollabState::CollabState(Options options)
    : clock_(options.clock ? std::move(options.clock) : Clock(system_now_ms)), app_data_root_(std::move(options.app_data_root)) {}

// ---- snapshot ------------------------------------------------------------------------------

std::uint64_t CollabState::apply_snapshot(const Json& snapshot) {
  std::uint64_t revision = 0, wait_for = 0;
  {
    std::lock_guard lock(mutex_);
    apply_snapshot_locked(snapshot);
    revision = revision_;
    // The revision never moves backwards across runs, even when only snapshots raised it.
    wait_for = journal_locked("\"revision\":" + std::to_string(revision_));
  }
  journal_.wait_durable(wait_for);
  return revision;
}

void CollabState::apply_snapshot_and_load(const Json& snapshot) { (void)apply_snapshot(snapshot); }

void CollabState::apply_snapshot_locked(const Json& snapshot) {
  if (!snapshot.is_object()) {
    ensure_loaded_locked();
    ++revision_;
    return;
  }
  auto replace_text = [&](const char* key, std::string& target) {
    auto it = snapshot.find(key);
    if (it != snapshot.end() && it->is_string()) target = it->get<std::string>();
  };
  replace_text("app_nom", app_nom_);
  replace_text("app_version", app_version_);
  replace_text("identifiant_paquet", identifiant_paquet_);
  // The package identifier names the state file's folder: read the file before anything else.
  ensure_loaded_locked();
  if (auto it = snapshot.find("structure"); it != snapshot.end() && it->is_object()) structure_ = *it;
  // Phones show the desk's past day closes read-only; a snapshot without the list keeps the last one.
  if (auto it = snapshot.find("clotures_caisse"); it != snapshot.end() && it->is_array()) clotures_caisse_ = objects_of(*it);

  // While the server holds account changes not yet pulled, they win over the published mirror.
  if (auto it = snapshot.find("comptes"); !comptes_changed_ && it != snapshot.end() && it->is_array()) {
    comptes_ = *it;
    bool ended = false;
    for (auto& session : sessions_) {
      if (!session.is_object()) continue;
      std::string compte_id = text_of(session, "compte_id");
      auto account = std::find_if(comptes_.begin(), comptes_.end(), [&](const Json& a) { return same_id(a, compte_id); });
      if (account == comptes_.end() || !is_true(*account, "actif")) ended |= mark_session_ended(session);
    }
    if (ended) save_state_file_locked();
  }
  if (auto it = snapshot.find("invitations"); !invitations_changed_ && it != snapshot.end() && it->is_array()) {
    invitations_ = *it;
  }
  if (auto it = snapshot.find("tables"); it != snapshot.end() && it->is_object()) {
    Json tables = *it;
    replay_pending_locked(tables);
    tables_ = std::move(tables);
  }
  if (auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) {
    tombstones_ = *it;
    keep_newest(tombstones_, kTombstonesKept);
  }
  texts_valid_ = false;
  ++revision_;
}

// Collaborators keep seeing their own changes until the principal device has confirmed them.
void CollabState::replay_pending_locked(Json& tables) const {
  for (const PendingEntry& entry : pending_) {
    const Json& mutation = entry.record;
    std::string type = text_of(mutation, "type");
    std::string table = text_of(mutation, "table");
    if ((type != "upsert" && type != "delete") || table.empty()) continue;
    auto slot = tables.find(table);
    if (slot == tables.end()) slot = tables.emplace(table, Json::array()).first;
    Json& list = *slot;
    if (!list.is_array()) continue;
    auto& items = list.get_ref<Json::array_t&>();
    if (type == "delete") {
      std::string id = text_of(mutation, "id");
      std::erase_if(items, [&](const Json& r) { return same_id(r, id); });
    } else {
      auto record = mutation.find("record");
      if (record == mutation.end()) continue;
      std::string id = text_of(*record, "id");
      auto found = std::find_if(items.begin(), items.end(), [&](const Json& r) { return same_id(r, id); });
      if (found != items.end()) *found = *record;
      else items.push_back(*record);
    }
  }
}

// ---- endpoint, status, pull ------------------------------------------------------------------

void CollabState::set_endpoint(const std::string& address, std::uint16_t port) {
  std::lock_guard lock(mutex_);
  address_ = address;
  port_ = port;
}

std::uint64_t CollabState::revision() {
  std::lock_guard lock(mutex_);
  return revision_;
}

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

Json CollabState::status(bool running) {
  std::lock_guard lock(mutex_);
  return Json{{"actif", running},
              {"ip", address_},
              {"port", port_},
              {"url_base", running ? "http://" + address_ + ":" + std::to_string(port_) : std::string()},
              {"sessions", active_sessions_locked()},
              {"revision", revision_}};
}

Json CollabState::pull(const std::vector<std::string>& confirmed, std::optional<std::uint64_t> maj_confirmee) {
  std::lock_guard lock(mutex_);
  bool dirty = false;
  if (!confirmed.empty() && !pending_.empty()) {
    std::unordered_set<std::string> done(confirmed.begin(), confirmed.end());
    const std::size_t before = pending_.size();
    std::erase_if(pending_, [&](const PendingEntry& entry) {
      std::string op = text_of(entry.record, "op_uuid");
      if (!done.count(op)) return false;
      pending_ops_.erase(op);
      pending_bytes_ -= entry.bytes;
      return true;
    });
    dirty = pending_.size() != before;
  }
  // The copies stay flagged until the principal device confirms the sequence it stored; a
  // change made since that pull has a higher sequence and keeps them flagged.
  if (maj_confirmee && *maj_confirmee == maj_sequence_ && (comptes_changed_ || invitations_changed_)) {
    comptes_changed_ = false;
    invitations_changed_ = false;
    dirty = true;  // the copies leave the state file too
  }
  if (dirty) save_state_file_locked();
  Json mutations = Json::array();
  for (const PendingEntry& entry : pending_) mutations.push_back(entry.record);
  Json doc = Json::object();
  doc["mutations"] = std::move(mutations);
  doc["comptes_maj"] = comptes_changed_ ? comptes_ : Json(nullptr);
  doc["invitations_maj"] = invitations_changed_ ? invitations_ : Json(nullptr);
  if (comptes_changed_ || invitations_changed_) doc["maj_sequence"] = maj_sequence_;
  doc["sessions"] = active_sessions_locked();
  doc["revision"] = revision_;
  return doc;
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

Json CollabState::inspect() {
  std::lock_guard lock(mutex_);
  Json pending_json = Json::array();
  for (const PendingEntry& entry : pending_) pending_json.push_back(entry.record);
  return Json{{"app_nom", app_nom_},
              {"app_version", app_version_},
              {"clotures_caisse", clotures_caisse_},
              {"identifiant_paquet", identifiant_paquet_},
              {"structure", structure_},
              {"comptes", comptes_},
              {"invitations", invitations_},
              {"tables", tables_},
              {"tombstones", tombstones_},
              {"sessions", sessions_},
              {"pending", pending_json},
              {"applied_op_uuids", applied_ops_},
              {"address", address_},
              {"port", port_},
              {"revision", revision_},
              {"comptes_changed", comptes_changed_},
              {"invitations_changed", invitations_changed_},
              {"maj_sequence", maj_sequence_}};
}

// ---- public endpoints ------------------------------------------------------------------------

Outcome CollabState::info() {
  std::lock_guard lock(mutex_);
  auto name = structure_.find("nomOrganisme");
  return ok(Json{{"mode_principal", true},
                 {"app_nom", app_nom_},
                 {"app_version", app_version_},
                 {"structure_nom", name != structure_.end() && name->is_string() ? name->get<std::string>() : "Mon Entreprise"},
                 {"revision", revision_}});
}

Json* CollabState::find_account_by_identifier_locked(const std::string& identifier_lower) {
  for (Json& account : comptes_) {
    if (to_lower_ascii(text_of(account, "identifiant")) == identifier_lower) return &account;
  }
  return nullptr;
}

Outcome CollabState::salt(std::string_view query) {
  std::string wanted;
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    std::string_view pair = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == "identifiant") {
      wanted = eq == std::string_view::npos ? std::string() : to_lower_ascii(trim(http::url_decode(pair.substr(eq + 1))));
      break;
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  std::lock_guard lock(mutex_);
  const Json* account = find_account_by_identifier_locked(wanted);
  if (!account) return refuse(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  if (!is_true(*account, "actif")) return refuse(403, "Ce compte a été révoqué par le Propriétaire.");
  return ok(Json{{"sel_hex", text_of(*account, "sel_hex")},
                 {"a_mot_de_passe", has_text(*account, "mot_de_passe_hash_hex")},
                 {"premier_acces", is_true(*account, "premier_acces")}});
}

Outcome CollabState::reserve_invitation(const Json& body) {
  std::string code = trim(text_of(body, "code"));
  std::lock_guard lock(mutex_);
  Json* invitation = nullptr;
  for (Json& candidate : invitations_) {
    if (candidate.is_object() && candidate.contains("code") && candidate["code"].is_string() &&
        candidate["code"].get_ref<const std::string&>() == code) {
      invitation = &candidate;
      break;
    }
  }
  if (!invitation) return refuse(404, "Code d'invitation introuvable sur l'appareil maître.");
  std::string statut = text_of(*invitation, "statut");
  if (statut == "consommee") return refuse(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return refuse(400, "Cette invitation a été annulée.");
  auto expires = integer_of(*invitation, "expire_le_ms");
  if (expires && *expires != 0 && *expires < static_cast<std::int64_t>(now())) {
    set_invitation_status_locked(*invitation, "expiree");
    return refuse(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }
  std::string collaborateur_id = text_of(*invitation, "collaborateur_id");
  std::string identifiant = to_lower_ascii(text_of(*invitation, "identifiant"));
  const Json* account = nullptr;
  for (const Json& candidate : comptes_) {
    if (same_id(candidate, collaborateur_id) || to_lower_ascii(text_of(candidate, "identifiant")) == identifiant) {
      account = &candidate;
      break;
    }
  }
  if (!account) return refuse(404, "Compte collaborateur associé introuvable.");
  if (!is_true(*account, "actif")) return refuse(403, "Ce compte collaborateur a été révoqué.");
  set_invitation_status_locked(*invitation, "reservee");
  return ok(Json{{"identifiant", text_of(*account, "identifiant")},
                 {"nom_complet", text_of(*account, "nom_complet")},
                 {"role", text_or(*account, "role", "operateur")},
                 {"premier_acces", is_true(*account, "premier_acces")},
                 {"a_mot_de_passe", has_text(*account, "mot_de_passe_hash_hex")},
                 {"sel_hex", text_of(*account, "sel_hex")}});
}

// ---- sign-in, sessions -----------------------------------------------------------------------

std::string CollabState::new_token() { return platform::secure_random_hex(32); }

Outcome CollabState::sign_in(const Json& body, const std::string& client_address) {
  std::lock_guard lock(mutex_);
  return sign_in_locked(body, client_address);
}

Outcome CollabState::sign_in_locked(const Json& body, const std::string& client_address) {
  const std::uint64_t t = now();
  const std::string identifiant = to_lower_ascii(trim(text_of(body, "identifiant")));
  if (std::uint64_t wait = throttle_.wait_ms(identifiant, client_address, t); wait > 0) {
    std::uint64_t minutes = (wait + 59'999) / 60'000;
    return refuse(429, "Trop de tentatives de connexion. Réessayez dans " + std::to_string(minutes) + " minute(s).");
  }
  Json* account = find_account_by_identifier_locked(identifiant);
  if (!account) {
    throttle_.other_failure(client_address, t);
    return refuse(401, "Identifiant introuvable sur l'appareil maître.");
  }
  if (!is_true(*account, "actif")) {
    throttle_.other_failure(client_address, t);
    return refuse(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
  }
  const std::string pin = text_of(body, "pin_hash_hex");
  if (pin.empty() || !constant_time_equal(pin, text_of(*account, "pin_hash_hex"))) {
    throttle_.credential_failure(identifiant, client_address, t);
    return refuse(401, "Code PIN incorrect.");
  }
  const std::string stored_password = text_of(*account, "mot_de_passe_hash_hex");
  if (!stored_password.empty() && !constant_time_equal(text_of(body, "mot_de_passe_hash_hex"), stored_password)) {
    throttle_.credential_failure(identifiant, client_address, t);
    return refuse(401, "Mot de passe incorrect.");
  }
  if (is_true(*account, "premier_acces")) {
    std::string sel = text_of(body, "nouveau_sel_hex");
    std::string new_pin = text_of(body, "nouveau_pin_hash_hex");
    std::string new_password = text_of(body, "nouveau_mdp_hash_hex");
    if (sel.empty() || new_pin.empty() || new_password.empty()) {
      throttle_.other_failure(client_address, t);
      return refuse(400,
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
  if (std::string code = trim(text_of(body, "code_invite")); !code.empty()) {
    bool changed = false;
    for (Json& invitation : invitations_) {
      if (invitation.is_object() && invitation.contains("code") && invitation["code"].is_string() &&
          invitation["code"].get_ref<const std::string&>() == code) {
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
  return ok(Json{{"token", token}, {"compte", account_projection(*account)}, {"structure", structure_}, {"revision", revision_}});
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
  if (token.empty()) return {401, "Jeton de session manquant.", 0, {}};
  ensure_loaded_locked();  // an ended session may be saved below: the file's sessions first
  const std::uint64_t t = now();
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    Json& session = sessions_[i];
    if (!constant_time_equal(text_of(session, "token"), token)) continue;
    if (is_true(session, "revoquee")) return {401, "Session révoquée par le Propriétaire.", i, {}};
    if (integer_of(session, "expire_le_ms").value_or(0) < static_cast<std::int64_t>(t)) {
      end_session_locked(session);
      return {401, "Session expirée (durée maximale de 24 heures atteinte).", i, {}};
    }
    if (idle_ms(session, t) > kSessionIdleLimitMs) {
      end_session_locked(session);
      return {401, "Session expirée après 5 minutes d'inactivité.", i, {}};
    }
    std::string compte_id = text_of(session, "compte_id");
    auto account = std::find_if(comptes_.begin(), comptes_.end(), [&](const Json& a) { return same_id(a, compte_id); });
    if (account == comptes_.end()) return {401, "Compte collaborateur introuvable.", i, {}};
    if (!is_true(*account, "actif")) {
      end_session_locked(session);
      return {401, "Ce compte a été révoqué par le Propriétaire.", i, {}};
    }
    session["derniere_activite_ms"] = t;
    // What the owner sees follows the account; what the session may do is decided from the
    // account at each request (effective_role), never from the role held at sign-in.
    session["role"] = text_or(*account, "role", "operateur");
    return {200, {}, i, *account};
  }
  return {401, "Session inconnue ou expirée.", 0, {}};
}

// A session the server's own checks end is kept like one the owner revoked, in the state file
// too: after a restart it must neither work again (its account may be active again by then) nor
// be listed as connected.
void CollabState::end_session_locked(Json& session) {
  if (mark_session_ended(session)) save_state_file_locked();
}

void CollabState::revoke_locked(const std::string& token) {
  if (!token.empty()) {
    for (Json& session : sessions_) {
      if (session.is_object() && constant_time_equal(text_of(session, "token"), token)) session["revoquee"] = true;
    }
  }
  save_state_file_locked();
}

Outcome CollabState::sign_out(const std::string& token) {
  std::lock_guard lock(mutex_);
  revoke_locked(token);
  return ok(Json::object());
}

void CollabState::revoke(const std::string& token) {
  std::lock_guard lock(mutex_);
  revoke_locked(token);
}

void CollabState::save_activity() {
  std::lock_guard lock(mutex_);
  if (loaded_) save_state_file_locked();
}

Outcome CollabState::snapshot(const std::string& token) {
  std::lock_guard lock(mutex_);
  SessionCheck check = check_session_locked(token);
  if (check.status != 200) return refuse(check.status, check.message);
  // Written by hand, keys in byte order, so that the tables are never copied.
  if (!texts_valid_) {
    tables_text_ = dump(tables_);
    tombstones_text_ = dump(tombstones_);
    clotures_text_ = dump(clotures_caisse_);
    texts_valid_ = true;
  }
  std::string body = "{\"clotures_caisse\":";
  body += clotures_text_;
  body += ",\"compte\":";
  body += dump(account_projection(check.account));
  body += ",\"ok\":true,\"revision\":";
  body += std::to_string(revision_);
  body += ",\"structure\":";
  body += dump(structure_);
  body += ",\"tables\":";
  body += tables_text_;
  body += ",\"tombstones\":";
  body += tombstones_text_;
  body += '}';
  return {200, std::move(body)};
}

// ---- mutations -------------------------------------------------------------------------------

Outcome CollabState::mutate(const std::string& token, const Json& body) {
  Outcome outcome;
  std::uint64_t wait_for = 0;
  {
    std::lock_guard lock(mutex_);
    SessionCheck check = check_session_locked(token);
    if (check.status != 200) return refuse(check.status, check.message);
    std::string user = text_of(sessions_[check.session_index], "identifiant");
    if (user.empty()) user = "collab";
    outcome = mutate_locked(check.account, user, body, wait_for);
  }
  // Answered only once the change is on the disk; changes arriving together share one flush.
  journal_.wait_durable(wait_for);
  return outcome;
}

bool CollabState::op_known_locked(const std::string& op_uuid) const {
  return applied_index_.count(op_uuid) > 0 || pending_ops_.count(op_uuid) > 0;
}

void CollabState::remember_applied_locked(const std::string& op_uuid) {
  if (!applied_index_.insert(op_uuid).second) return;
  applied_ops_.push_back(op_uuid);
  while (applied_ops_.size() > kAppliedOpsKept) {
    applied_index_.erase(applied_ops_.front());
    applied_ops_.pop_front();
  }
}

void CollabState::add_pending_locked(Json record, std::size_t bytes) {
  pending_ops_.insert(text_of(record, "op_uuid"));
  pending_bytes_ += bytes;
  pending_.push_back(PendingEntry{std::move(record), bytes});
}

// An applied change: remembered, queued for the principal device, journaled.
void CollabState::accept_locked(const std::string& op_uuid, Json mutation_record, std::uint64_t& wait_for) {
  remember_applied_locked(op_uuid);
  std::string text = dump(mutation_record);
  add_pending_locked(std::move(mutation_record), text.size());
  ++revision_;
  texts_valid_ = false;
  wait_for = journal_locked("\"mutation\":" + text + ",\"revision\":" + std::to_string(revision_));
}

Outcome CollabState::mutate_locked(const Json& account, const std::string& user, const Json& body, std::uint64_t& wait_for) {
  const std::string role = effective_role(account);
  const std::string type = text_of(body, "type");
  const std::string table = text_of(body, "table");
  const std::string op_uuid = text_of(body, "op_uuid");
  const bool force = is_true(body, "force");
  // The version the phone's edit started from travels with the queued change, so that the
  // principal device can hold its own copy against it (an owner that ignores the key loses nothing).
  const std::optional<std::uint64_t> base_version = unsigned_of(body, "base_version");
  auto queued = [&](Json mutation) {
    if (base_version) mutation["base_version"] = *base_version;
    return mutation;
  };

  if (role == "lecteur") return refuse(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (type == "delete" && role == "operateur") {
    return refuse(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (table.empty() || op_uuid.empty()) return refuse(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (!is_module_table(table)) return refuse(400, "Table inconnue : seules les fiches des modules peuvent être modifiées.");
  if (op_known_locked(op_uuid)) {
    wait_for = seq_;  // the first answer may still be on its way to the disk
    return ok(Json{{"idempotent", true}, {"revision", revision_}});
  }
  if (type != "upsert" && type != "delete") return refuse(400, "Type de mutation inconnu.");
  const bool queue_full = pending_.size() >= kPendingMaxEntries || pending_bytes_ >= kPendingMaxBytes;
  const char* kQueueFull =
      "File d'attente pleine : l'appareil principal n'a pas encore enregistré les modifications précédentes. "
      "Réessayez dans quelques instants.";
  const std::uint64_t t = now();
  const std::string now_iso = iso_time(t);

  if (type == "delete") {
    const std::string id = text_of(body, "id");
    if (id.empty()) return refuse(400, "Identifiant à supprimer manquant.");
    if (queue_full) return refuse(503, kQueueFull);
    if (auto it = tables_.find(table); it != tables_.end() && it->is_array()) {
      std::erase_if(it->get_ref<Json::array_t&>(), [&](const Json& r) { return same_id(r, id); });
    }
    remove_tombstone(tombstones_, table, id);
    tombstones_.push_back(Json{{"table", table}, {"id", id}, {"deleted_at", now_iso}, {"deleted_by", user}});
    keep_newest(tombstones_, kTombstonesKept);
    accept_locked(op_uuid, queued(Json{{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", user}}),
                  wait_for);
    return ok(Json{{"revision", revision_}});
  }

  auto record_it = body.find("record");
  if (record_it == body.end() || !record_it->is_object()) return refuse(400, "Enregistrement manquant.");
  Json record = *record_it;
  const std::string id = text_of(record, "id");
  if (id.empty()) return refuse(400, "Identifiant d'enregistrement manquant.");

  Json& list = tables_[table];
  if (!list.is_array()) list = Json::array();
  auto& items = list.get_ref<Json::array_t&>();
  auto found = std::find_if(items.begin(), items.end(), [&](const Json& r) { return same_id(r, id); });

  std::uint64_t version = 1;
  std::string created = now_iso;
  if (found != items.end()) {
    const std::uint64_t stored = unsigned_of(*found, "version_enregistrement").value_or(1);
    if (base_version && !force && *base_version < stored) {
      return {409, dump(Json{{"ok", false},
                             {"conflit", true},
                             {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                             {"current", *found},
                             {"revision", revision_}})};
    }
    std::uint64_t base = std::max(stored, base_version.value_or(0));
    version = base == UINT64_MAX ? base : base + 1;
    auto c = found->find("cree_le");
    if (c != found->end() && c->is_string()) created = c->get<std::string>();
  } else if (base_version && !force && has_tombstone(tombstones_, table, id)) {
    // An edit of a record deleted meanwhile would bring it back behind the deleter's back.
    return {409, dump(Json{{"ok", false},
                           {"conflit", true},
                           {"supprime", true},
                           {"erreur", "Conflit : cette fiche a été supprimée sur l'ordinateur principal."},
                           {"current", nullptr},
                           {"revision", revision_}})};
  }
  if (queue_full) return refuse(503, kQueueFull);
  // The envelope is the server's. A phone may clear the sample flag (an edited sample becomes a
  // real record) but never set it: a record flagged as a sample can be swept by the owner's
  // "remove the samples" action.
  auto phone_sample = record.find("est_exemple");
  const bool phone_clears = phone_sample != record.end() && phone_sample->is_boolean() && !phone_sample->get<bool>();
  const bool sample = found != items.end() && is_true(*found, "est_exemple") && !phone_clears;
  record["version_enregistrement"] = version;
  record["op_uuid"] = op_uuid;
  record["cree_le"] = created;
  record["modifie_le"] = now_iso;
  record["est_exemple"] = sample;
  record["est_formation"] = false;
  if (found != items.end()) *found = record;
  else items.push_back(record);

  remove_tombstone(tombstones_, table, id);
  accept_locked(op_uuid, queued(Json{{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", table}, {"record", record}, {"utilisateur", user}}),
                wait_for);
  return ok(Json{{"record", std::move(record)}, {"revision", revision_}});
}

}  // namespace norvane::collab
