#include "host/collab/state.h"

#include <algorithm>
#include <cstdio>

#include "host/collab/state_parts.h"
#include "host/common/text.h"
#include "host/platform/platform.h"

namespace norvane::collab {
namespace {

using namespace parts;
using text::constant_time_equal;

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
    : clock_(options.clock ? std::move(options.clock) : Clock(system_now_ms)),
      app_data_root_(std::move(options.app_data_root)),
      origin_(std::move(options.origin)),
      write_file_(options.write_file ? std::move(options.write_file) : FileWriter(platform::write_file_durably)),
      on_snapshot_answer_(std::move(options.on_snapshot_answer)),
      salt_rate_(options.limits.salt_per_address),
      join_rate_(options.limits.join_per_address),
      login_rate_(options.limits.login_per_address),
      account_signins_(options.limits.signins_per_account),
      journal_(options.journal_file ? options.journal_file() : disk_journal_file()) {}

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
  (void)journal_.wait_durable(wait_for);  // a revision line lost costs nothing but a lower revision after a restart
  return revision;
}

Status CollabState::apply_snapshot_and_load(const Json& snapshot) {
  std::uint64_t wait_for = 0;
  {
    std::lock_guard lock(mutex_);
    if (snapshot.is_object()) take_identity_locked(snapshot);
    ensure_loaded_locked();
    if (!loaded_) return Failure{kStateFolderBusy};
    apply_snapshot_locked(snapshot);
    wait_for = journal_locked("\"revision\":" + std::to_string(revision_));
  }
  (void)journal_.wait_durable(wait_for);
  return {};
}

void CollabState::take_identity_locked(const Json& snapshot) {
  auto replace_text = [&](const char* key, std::string& target) {
    auto it = snapshot.find(key);
    if (it != snapshot.end() && it->is_string()) target = it->get<std::string>();
  };
  replace_text("app_nom", app_nom_);
  replace_text("app_version", app_version_);
  replace_text("identifiant_paquet", identifiant_paquet_);
}

void CollabState::apply_snapshot_locked(const Json& snapshot) {
  if (!snapshot.is_object()) {
    ensure_loaded_locked();
    ++revision_;
    forget_answers_locked();
    return;
  }
  // The package identifier names the state folder: read it before anything else.
  take_identity_locked(snapshot);
  ensure_loaded_locked();
  // What differs from the copy held is recorded as this revision's change, so that phones keep
  // getting only what changed across a whole publication too.
  const std::uint64_t next = revision_ + 1;
  take_small_members_locked(snapshot, next);
  if (auto it = snapshot.find("comptes"); it != snapshot.end() && it->is_array()) take_accounts_locked(*it);
  if (auto it = snapshot.find("invitations"); !invitations_changed_ && it != snapshot.end() && it->is_array()) {
    invitations_ = *it;
  }
  if (auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) take_markers_locked(*it, next);
  if (auto it = snapshot.find("tables"); it != snapshot.end() && it->is_object()) {
    TableMirror tables(*it);
    replay_pending_locked(tables);
    note_table_changes_locked(tables_.json(), tables.json(), next);
    tables_ = std::move(tables);
  }
  ++revision_;
  forget_answers_locked();
  if (!has_snapshot_) {
    has_snapshot_ = true;
    history_.start(revision_);
  }
}

// The identity, the desk's day closes and the hotel day's settings: each replaced whole when the
// document carries it with the right type (a document without it keeps the last one), and given
// the revision `next_revision` when it changed, so that deltas carry it only then.
void CollabState::take_small_members_locked(const Json& document, std::uint64_t next_revision) {
  auto take = [&](Json value, Json& held, std::uint64_t& changed_at) {
    if (value != held) changed_at = next_revision;
    held = std::move(value);
  };
  if (auto it = document.find("structure"); it != document.end() && it->is_object()) take(*it, structure_, structure_revision_);
  // Phones show the desk's past day closes read-only.
  if (auto it = document.find("clotures_caisse"); it != document.end() && it->is_array()) {
    take(objects_of(*it), clotures_caisse_, clotures_revision_);
  }
  // Phones date their screens by the owner's day change hour and day close, not by their own.
  if (auto it = document.find("journee_hotel"); it != document.end() && it->is_object()) {
    take(*it, journee_hotel_, journee_revision_);
  }
}

// While the server holds account changes not yet pulled, they win over the published mirror.
void CollabState::take_accounts_locked(const Json& list) {
  if (comptes_changed_) return;
  comptes_ = list;
  bool ended = false;
  for (auto& session : sessions_) {
    if (!session.is_object()) continue;
    std::string compte_id = text_of(session, "compte_id");
    auto account = std::find_if(comptes_.begin(), comptes_.end(), [&](const Json& a) { return same_id(a, compte_id); });
    if (account == comptes_.end() || !is_true(*account, "actif")) ended |= mark_session_ended(session);
  }
  if (ended) save_state_file_locked();
}

// Collaborators keep seeing their own changes until the principal device has confirmed them.
void CollabState::replay_pending_locked(TableMirror& tables) {
  for (PendingEntry& entry : pending_) replay_one_locked(entry, tables);
}

// A change still on its way to the disk now replaces what the published tables hold: that is
// what taking it back must restore.
void CollabState::replay_one_locked(PendingEntry& entry, TableMirror& tables) {
  const Json& mutation = entry.record;
  std::string type = text_of(mutation, "type");
  std::string table = text_of(mutation, "table");
  if ((type != "upsert" && type != "delete") || table.empty()) return;
  if (!tables.contains(table)) tables.make_list(table);
  if (!tables.is_list(table)) return;
  const bool upsert = type == "upsert";
  auto record = mutation.find("record");
  if (upsert && (record == mutation.end() || !record->is_object())) return;
  const std::string id = upsert ? text_of(*record, "id") : text_of(mutation, "id");
  const Json* found = tables.find(table, id);
  if (entry.undo) {
    entry.undo->had_row = found != nullptr;
    entry.undo->row = found ? *found : Json();
  }
  if (upsert) tables.put(table, *record);
  else tables.erase(table, id);
}

// ---- endpoint, status, pull ------------------------------------------------------------------

void CollabState::set_endpoint(const std::string& address, std::uint16_t port) {
  std::lock_guard lock(endpoint_mutex_);
  address_ = address;
  port_ = port;
}

std::pair<std::string, std::uint16_t> CollabState::endpoint() {
  std::lock_guard lock(endpoint_mutex_);
  return {address_, port_};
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
  std::lock_guard endpoint_lock(endpoint_mutex_);
  Json doc{{"actif", running},
           {"ip", address_},
           {"port", port_},
           {"url_base", running ? "http://" + address_ + ":" + std::to_string(port_) : std::string()},
           {"sessions", active_sessions_locked()},
           {"revision", revision_}};
  if (!disk_error_.empty()) doc["erreur_disque"] = disk_error_;
  return doc;
}

Json CollabState::pull(const std::vector<std::string>& confirmed, std::optional<std::uint64_t> maj_confirmee) {
  std::lock_guard lock(mutex_);
  bool dirty = false;
  if (!confirmed.empty() && !pending_.empty()) {
    std::unordered_set<std::string> done(confirmed.begin(), confirmed.end());
    const std::size_t before = pending_.size();
    std::erase_if(pending_, [&](const PendingEntry& entry) {
      std::string op = text_of(entry.record, "op_uuid");
      if (!entry.durable || !done.count(op)) return false;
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
  for (const PendingEntry& entry : pending_) {
    // Not on the disk yet, it may still be taken back: the next pull brings it.
    if (entry.durable) mutations.push_back(entry.record);
  }
  Json doc = Json::object();
  doc["mutations"] = std::move(mutations);
  doc["comptes_maj"] = comptes_changed_ ? comptes_ : Json(nullptr);
  doc["invitations_maj"] = invitations_changed_ ? invitations_ : Json(nullptr);
  if (comptes_changed_ || invitations_changed_) doc["maj_sequence"] = maj_sequence_;
  doc["sessions"] = active_sessions_locked();
  doc["revision"] = revision_;
  if (!disk_error_.empty()) doc["erreur_disque"] = disk_error_;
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
  std::lock_guard endpoint_lock(endpoint_mutex_);
  Json pending_json = Json::array();
  for (const PendingEntry& entry : pending_) pending_json.push_back(entry.record);
  return Json{{"app_nom", app_nom_},
              {"app_version", app_version_},
              {"clotures_caisse", clotures_caisse_},
              {"identifiant_paquet", identifiant_paquet_},
              {"journee_hotel", journee_hotel_},
              {"structure", structure_},
              {"comptes", comptes_},
              {"invitations", invitations_},
              {"tables", tables_.json()},
              {"tombstones", tombstones_},
              {"sessions", sessions_},
              {"pending", pending_json},
              {"applied_op_uuids", applied_ops_},
              {"address", address_},
              {"port", port_},
              {"revision", revision_},
              {"comptes_changed", comptes_changed_},
              {"invitations_changed", invitations_changed_},
              {"maj_sequence", maj_sequence_},
              {"erreur_disque", disk_error_}};
}

std::uint64_t CollabState::state_file_writes() {
  std::lock_guard lock(mutex_);
  return state_file_writes_;
}

Outcome CollabState::info() {
  std::lock_guard lock(mutex_);
  auto name = structure_.find("nomOrganisme");
  return ok(Json{{"mode_principal", true},
                 {"app_nom", app_nom_},
                 {"app_version", app_version_},
                 {"structure_nom", name != structure_.end() && name->is_string() ? name->get<std::string>() : "Mon Entreprise"},
                 {"revision", revision_}});
}

// ---- sessions --------------------------------------------------------------------------------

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
    activity_unsaved_ = true;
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

Outcome CollabState::sign_out(const std::string& token) {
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
