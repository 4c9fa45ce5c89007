// Changes from phones: checked against the mirror, applied to it, queued for the principal device
// and journaled. The phone is answered 200 only once the journal line is on the disk; when it
// cannot be written (full disk, I/O error, a journal that could not be opened) the change is taken
// back from the mirror and the queue, the phone is answered 503 and keeps it, and the owner sees
// the disk's trouble in the server's status.
#include <algorithm>

#include "host/collab/state.h"
#include "host/collab/state_parts.h"

namespace norvane::collab {
namespace {

using namespace parts;

}  // namespace

Reply CollabState::mutate(const std::string& token, const Json& body) {
  std::optional<Reply> outcome;
  std::uint64_t wait_for = 0;
  std::string accepted_op;
  {
    std::lock_guard lock(mutex_);
    SessionCheck check = check_session_locked(token);
    if (check.refused) return refuse(*check.refused, check.message);
    std::string user = text_of(sessions_[check.session_index], "identifiant");
    if (user.empty()) user = "collab";
    outcome = mutate_locked(check.account, user, body, wait_for, accepted_op);
  }
  if (wait_for == 0) return std::move(*outcome);
  // Answered only once the change is on the disk; changes arriving together share one flush.
  const bool durable = journal_.wait_durable(wait_for);
  std::lock_guard lock(mutex_);
  if (!accepted_op.empty()) settle_locked(accepted_op, wait_for, durable);
  if (!durable) return refuse(Refusal::unavailable, kDiskFullAnswer);
  return std::move(*outcome);
}

bool CollabState::op_known_locked(const std::string& op_uuid) const {
  return applied_index_.count(op_uuid) > 0 || pending_ops_.count(op_uuid) > 0;
}

std::uint64_t CollabState::unsettled_seq_locked(const std::string& op_uuid) const {
  if (!pending_ops_.count(op_uuid)) return 0;
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    if (!it->durable && text_of(it->record, "op_uuid") == op_uuid) return it->seq;
  }
  return 0;
}

void CollabState::remember_applied_locked(const std::string& op_uuid) {
  if (!applied_index_.insert(op_uuid).second) return;
  applied_ops_.push_back(op_uuid);
  while (applied_ops_.size() > kAppliedOpsKept) {
    applied_index_.erase(applied_ops_.front());
    applied_ops_.pop_front();
  }
}

void CollabState::forget_applied_locked(const std::string& op_uuid) {
  if (!applied_index_.erase(op_uuid)) return;
  auto it = std::find(applied_ops_.rbegin(), applied_ops_.rend(), op_uuid);
  if (it != applied_ops_.rend()) applied_ops_.erase(std::next(it).base());
}

void CollabState::add_pending_locked(Json record, std::size_t bytes) {
  pending_ops_.insert(text_of(record, "op_uuid"));
  pending_bytes_ += bytes;
  PendingEntry entry;
  entry.record = std::move(record);
  entry.bytes = bytes;
  pending_.push_back(std::move(entry));
}

// An applied change: remembered, queued for the principal device, journaled. Until its line is on
// the disk it keeps what it replaced, and the principal device does not see it.
void CollabState::accept_locked(const std::string& op_uuid, Json mutation_record, std::optional<Undo> undo, std::uint64_t& wait_for) {
  remember_applied_locked(op_uuid);
  std::string text = dump(mutation_record);
  add_pending_locked(std::move(mutation_record), text.size());
  PendingEntry& entry = pending_.back();
  entry.durable = false;
  entry.undo = std::move(undo);
  entry.file_writes = state_file_writes_;
  ++revision_;
  forget_answers_locked();
  const auto [table, id] = mutation_key(entry.record);
  history_.record(table, id, revision_);
  if (text_of(entry.record, "type") == "delete") history_.marker(table, id, revision_);
  // The line may start a compaction that writes the state file with this entry: `entry` is
  // looked up again afterwards.
  const std::uint64_t seq = journal_locked("\"mutation\":" + text + ",\"revision\":" + std::to_string(revision_));
  PendingEntry& queued = pending_.back();
  queued.seq = seq;
  if (seq == 0) {  // no state folder: the change lives in memory by design
    queued.durable = true;
    queued.undo.reset();
  }
  wait_for = seq;
}

// The journal said whether the line of `op_uuid` reached the disk.
void CollabState::settle_locked(const std::string& op_uuid, std::uint64_t seq, bool durable) {
  std::size_t index = pending_.size();
  for (std::size_t i = pending_.size(); i-- > 0;) {
    if (!pending_[i].durable && pending_[i].seq == seq && text_of(pending_[i].record, "op_uuid") == op_uuid) {
      index = i;
      break;
    }
  }
  if (index == pending_.size()) return;
  if (durable) {
    pending_[index].durable = true;
    pending_[index].undo.reset();
    if (journal_.active()) disk_error_.clear();
    return;
  }
  const bool on_file = pending_[index].file_writes != state_file_writes_;
  const auto [table, id] = mutation_key(pending_[index].record);
  take_back_locked(index);
  ++revision_;
  forget_answers_locked();
  // Phones saw the change: what the mirror shows again is a change of its own.
  history_.record(table, id, revision_);
  if (find_tombstone(tombstones_, table, id)) history_.marker(table, id, revision_);
  note_disk_failure_locked(journal_.last_failure());
  // A state file written since holds the change: written again without it (if the disk lets it).
  if (on_file) save_state_file_locked();
}

// Takes a change back out of the queue and the mirror, as if it had never come.
void CollabState::take_back_locked(std::size_t index) {
  PendingEntry entry = std::move(pending_[index]);
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  const std::string op = text_of(entry.record, "op_uuid");
  pending_ops_.erase(op);
  pending_bytes_ -= entry.bytes;
  forget_applied_locked(op);
  if (!entry.undo) return;
  const Undo& undo = *entry.undo;

  const auto key = mutation_key(entry.record);
  const std::string& table = key.first;
  const std::string& id = key.second;
  // A later change of the same record is what the mirror shows: it stays. If it is still on its
  // way to the disk too, taking it back later must restore what this one replaced.
  for (std::size_t i = index; i < pending_.size(); ++i) {
    if (mutation_key(pending_[i].record) != key) continue;
    if (!pending_[i].durable && pending_[i].undo) {
      Undo& later = *pending_[i].undo;
      later.had_row = undo.had_row;
      later.row = undo.row;
      later.tombstone = undo.tombstone;
      later.restore_tombstone = later.restore_tombstone && undo.restore_tombstone;
    }
    return;
  }
  const bool deletion = text_of(entry.record, "type") == "delete";
  if (tables_.is_list(table)) {
    const Json* found = tables_.find(table, id);
    // Only while the row is still this change's own: a snapshot may have put the owner's there.
    const bool shows_change = deletion ? found == nullptr : found != nullptr && text_of(*found, "op_uuid") == op;
    if (shows_change) {
      if (undo.had_row) tables_.put(table, undo.row);
      else if (found) tables_.erase(table, id);
    }
  } else if (undo.had_row) {
    tables_.set(table, Json::array({undo.row}));
  }
  if (undo.restore_tombstone) {
    const Json* marker = find_tombstone(tombstones_, table, id);
    const bool ours = deletion ? marker && undo.added_tombstone && *marker == *undo.added_tombstone : marker == nullptr;
    if (ours) {
      remove_tombstone(tombstones_, table, id);
      if (undo.tombstone) tombstones_.push_back(*undo.tombstone);
    }
  }
}

// Whether a change can be journaled now. After a failed write, the state file is written again
// (which starts the journal afresh) at most every kDiskRetryMs, so that a full disk is not
// hammered by every phone's retry.
bool CollabState::journal_ready_locked() {
  ensure_loaded_locked();
  if (!state_path_ || journal_.active()) return true;
  const std::uint64_t t = now();
  if (t < disk_retry_at_) return false;
  disk_retry_at_ = t + kDiskRetryMs;
  return save_state_file_locked() && journal_.active();
}

void CollabState::note_disk_failure_locked(const std::string& why) {
  disk_error_ = "Enregistrement impossible sur le disque de cet ordinateur";
  if (!why.empty()) disk_error_ += " (" + why + ")";
  disk_error_ += " : les modifications envoyées par les téléphones sont refusées jusqu'à ce que de la place soit libérée.";
}

Reply CollabState::mutate_locked(const Json& account, const std::string& user, const Json& body, std::uint64_t& wait_for,
                                   std::string& accepted_op) {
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

  if (role == "lecteur") return refuse(Refusal::forbidden, "Rôle Lecteur : accès strictement en lecture seule.");
  if (type == "delete" && role == "operateur") {
    return refuse(Refusal::forbidden, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (table.empty() || op_uuid.empty()) return refuse(Refusal::invalid, "Paramètres de mutation incomplets (table/op_uuid).");
  if (!is_module_table(table)) return refuse(Refusal::invalid, "Table inconnue : seules les fiches des modules peuvent être modifiées.");
  if (op_known_locked(op_uuid)) {
    // The first request may still be on its way to the disk: this answer waits for it, and is
    // refused like it if the disk fails.
    wait_for = unsettled_seq_locked(op_uuid);
    return ok(Json{{"idempotent", true}, {"revision", revision_}});
  }
  if (type != "upsert" && type != "delete") return refuse(Refusal::invalid, "Type de mutation inconnu.");
  const bool queue_full = pending_.size() >= kPendingMaxEntries || pending_bytes_ >= kPendingMaxBytes;
  const char* kQueueFull =
      "File d'attente pleine : l'appareil principal n'a pas encore enregistré les modifications précédentes. "
      "Réessayez dans quelques instants.";
  const std::uint64_t t = now();
  const std::string now_iso = iso_time(t);

  if (type == "delete") {
    const std::string id = text_of(body, "id");
    if (id.empty()) return refuse(Refusal::invalid, "Identifiant à supprimer manquant.");
    if (queue_full) return refuse(Refusal::unavailable, kQueueFull);
    if (!journal_ready_locked()) return refuse(Refusal::unavailable, kDiskFullAnswer);
    Undo undo;
    if (const Json* found = tables_.find(table, id)) {
      undo.had_row = true;
      undo.row = *found;
      (void)tables_.erase(table, id);
    }
    if (const Json* marker = find_tombstone(tombstones_, table, id)) undo.tombstone = *marker;
    remove_tombstone(tombstones_, table, id);
    Json marker{{"table", table}, {"id", id}, {"deleted_at", now_iso}, {"deleted_by", user}};
    undo.added_tombstone = marker;
    tombstones_.push_back(std::move(marker));
    keep_newest(tombstones_, kTombstonesKept);
    accept_locked(op_uuid, queued(Json{{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", user}}),
                  std::move(undo), wait_for);
    accepted_op = op_uuid;
    return ok(Json{{"revision", revision_}});
  }

  auto record_it = body.find("record");
  if (record_it == body.end() || !record_it->is_object()) return refuse(Refusal::invalid, "Enregistrement manquant.");
  Json record = *record_it;
  const std::string id = text_of(record, "id");
  if (id.empty()) return refuse(Refusal::invalid, "Identifiant d'enregistrement manquant.");

  tables_.make_list(table);
  const Json* found = tables_.find(table, id);

  std::uint64_t version = 1;
  std::string created = now_iso;
  if (found != nullptr) {
    const std::uint64_t stored = unsigned_of(*found, "version_enregistrement").value_or(1);
    if (base_version && !force && *base_version < stored) {
      return Refused{Refusal::conflict, dump(Json{{"ok", false},
                             {"conflit", true},
                             {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                             {"current", *found},
                             {"revision", revision_}})};
    }
    std::uint64_t base = std::max(stored, base_version.value_or(0));
    version = base == UINT64_MAX ? base : base + 1;
    auto c = found->find("cree_le");
    if (c != found->end() && c->is_string()) created = c->get<std::string>();
  } else if (base_version && !force && find_tombstone(tombstones_, table, id)) {
    // An edit of a record deleted meanwhile would bring it back behind the deleter's back.
    return Refused{Refusal::conflict, dump(Json{{"ok", false},
                           {"conflit", true},
                           {"supprime", true},
                           {"erreur", "Conflit : cette fiche a été supprimée sur l'ordinateur principal."},
                           {"current", nullptr},
                           {"revision", revision_}})};
  }
  if (queue_full) return refuse(Refusal::unavailable, kQueueFull);
  if (!journal_ready_locked()) return refuse(Refusal::unavailable, kDiskFullAnswer);
  Undo undo;
  if (found != nullptr) {
    undo.had_row = true;
    undo.row = *found;
  }
  if (const Json* marker = find_tombstone(tombstones_, table, id)) undo.tombstone = *marker;
  // The envelope is the server's. A phone may clear the sample flag (an edited sample becomes a
  // real record) but never set it: a record flagged as a sample can be swept by the owner's
  // "remove the samples" action.
  auto phone_sample = record.find("est_exemple");
  const bool phone_clears = phone_sample != record.end() && phone_sample->is_boolean() && !phone_sample->get<bool>();
  const bool sample = found != nullptr && is_true(*found, "est_exemple") && !phone_clears;
  record["version_enregistrement"] = version;
  record["op_uuid"] = op_uuid;
  record["cree_le"] = created;
  record["modifie_le"] = now_iso;
  record["est_exemple"] = sample;
  record["est_formation"] = false;
  tables_.put(table, record);

  remove_tombstone(tombstones_, table, id);
  accept_locked(op_uuid, queued(Json{{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", table}, {"record", record}, {"utilisateur", user}}),
                std::move(undo), wait_for);
  accepted_op = op_uuid;
  return ok(Json{{"record", std::move(record)}, {"revision", revision_}});
}

// ---- the queue ---------------------------------------------------------------------------------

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

}  // namespace norvane::collab
