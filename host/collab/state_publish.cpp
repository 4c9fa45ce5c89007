// What the owner publishes: the whole snapshot (maj_snapshot_wifi, and the server's start) and
// patches of what changed since (maj_patch_wifi). Each publication is one revision; what differs
// from the copy held is recorded in the history with it, so that phones keep getting only what
// changed (state_answers.cpp).
#include <algorithm>
#include <set>
#include <unordered_map>

#include "host/collab/state.h"
#include "host/collab/state_parts.h"

namespace norvane::collab {
namespace {

using namespace parts;

const std::string* id_of(const Json& record) { return record_id(record); }

// Records by id (those without one are not tracked).
std::unordered_map<std::string_view, const Json*> by_id(const Json& list) {
  std::unordered_map<std::string_view, const Json*> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const Json& record : list) {
    if (const std::string* id = id_of(record)) out.emplace(*id, &record);
  }
  return out;
}

}  // namespace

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

std::optional<std::uint64_t> CollabState::apply_patch(const Json& patch) {
  std::uint64_t revision = 0, wait_for = 0;
  {
    std::lock_guard lock(mutex_);
    if (!apply_patch_locked(patch)) return std::nullopt;
    revision = revision_;
    wait_for = journal_locked("\"revision\":" + std::to_string(revision_));
  }
  (void)journal_.wait_durable(wait_for);
  return revision;
}

// The same rules as a whole snapshot, for the members present: account and invitation copies not
// yet pulled win, phone changes not yet confirmed are replayed over the records the patch sets.
bool CollabState::apply_patch_locked(const Json& patch) {
  if (!has_snapshot_ || !patch.is_object()) return false;
  const std::uint64_t next = revision_ + 1;
  take_small_members_locked(patch, next);
  if (auto it = patch.find("comptes"); it != patch.end() && it->is_array()) take_accounts_locked(*it);
  if (auto it = patch.find("invitations"); !invitations_changed_ && it != patch.end() && it->is_array()) invitations_ = *it;

  std::set<ChangeHistory::Key> touched;
  if (auto it = patch.find("tombstones"); it != patch.end() && it->is_array()) {
    std::set<ChangeHistory::Key> marked;
    for (const Json& marker : *it) {
      if (!marker.is_object() || !has_text(marker, "table") || !has_text(marker, "id")) continue;
      ChangeHistory::Key key{text_of(marker, "table"), text_of(marker, "id")};
      remove_tombstone(tombstones_, key.first, key.second);
      tombstones_.push_back(marker);
      history_.marker(key.first, key.second, next);
      marked.insert(std::move(key));
    }
    // These markers are the owner's now: a change taken back later leaves them alone.
    for (PendingEntry& entry : pending_) {
      if (entry.undo && marked.count(mutation_key(entry.record))) entry.undo->restore_tombstone = false;
    }
    if (tombstones_.size() > kTombstonesKept) {
      keep_newest(tombstones_, kTombstonesKept);
      std::set<ChangeHistory::Key> kept;
      for (const Json& marker : tombstones_) kept.emplace(text_of(marker, "table"), text_of(marker, "id"));
      history_.keep_markers(kept);
    }
  }
  if (auto it = patch.find("tables"); it != patch.end() && it->is_object()) {
    for (const auto& item : it->items()) {
      const std::string& table = item.key();
      const Json& change = item.value();  // a plain reference: lambdas below capture it
      if (!change.is_object()) continue;
      static const Json kNone = Json::array();
      auto member = [&](const char* key) -> const Json& {
        auto m = change.find(key);
        return m != change.end() && m->is_array() ? *m : kNone;
      };
      const Json& upserts = member("upserts");
      const Json& supprimes = member("supprimes");
      if (upserts.empty() && supprimes.empty()) continue;
      tables_.make_list(table);
      for (const Json& record : upserts) {
        const std::string* id = id_of(record);
        if (!id) continue;
        history_.record(table, *id, next);
        touched.emplace(table, *id);
        tables_.put(table, record);
      }
      std::set<std::string> gone;
      for (const Json& id : supprimes) {
        if (!id.is_string() || id.get_ref<const std::string&>().empty()) continue;
        gone.insert(id.get<std::string>());
        history_.record(table, id.get<std::string>(), next);
        touched.emplace(table, id.get<std::string>());
      }
      tables_.erase(table, gone);
    }
  }
  for (PendingEntry& entry : pending_) {
    if (touched.count(mutation_key(entry.record))) replay_one_locked(entry, tables_);
  }
  ++revision_;
  forget_answers_locked();
  return true;
}

// A whole list of markers replaces the held one; those not held as they are come with this revision.
void CollabState::take_markers_locked(const Json& list, std::uint64_t next_revision) {
  Json before = std::move(tombstones_);
  tombstones_ = list;
  keep_newest(tombstones_, kTombstonesKept);
  // The markers are the owner's now: a change taken back later leaves them alone.
  for (PendingEntry& entry : pending_) {
    if (entry.undo) entry.undo->restore_tombstone = false;
  }
  if (!history_.live()) return;
  std::map<ChangeHistory::Key, const Json*> held;
  for (const Json& marker : before) {
    if (marker.is_object()) held.emplace(ChangeHistory::Key{text_of(marker, "table"), text_of(marker, "id")}, &marker);
  }
  std::set<ChangeHistory::Key> kept;
  for (const Json& marker : tombstones_) {
    if (!marker.is_object()) continue;
    ChangeHistory::Key key{text_of(marker, "table"), text_of(marker, "id")};
    auto found = held.find(key);
    if (found == held.end() || *found->second != marker) history_.marker(key.first, key.second, next_revision);
    kept.insert(std::move(key));
  }
  history_.keep_markers(kept);
}

// Every record that differs between two copies of the tables, as a change of `next_revision`.
void CollabState::note_table_changes_locked(const Json& before, const Json& after, std::uint64_t next_revision) {
  if (!history_.live()) return;
  static const Json kNone = Json::array();
  for (const auto& [table, list] : after.items()) {
    auto held_list = before.find(table);
    auto held = by_id(held_list == before.end() ? kNone : *held_list);
    if (list.is_array()) {
      for (const Json& record : list) {
        const std::string* id = id_of(record);
        if (!id) continue;
        auto found = held.find(*id);
        if (found == held.end() || *found->second != record) history_.record(table, *id, next_revision);
        if (found != held.end()) held.erase(found);
      }
    }
    for (const auto& [id, record] : held) history_.record(table, std::string(id), next_revision);
  }
  for (const auto& [table, list] : before.items()) {
    if (after.contains(table) || !list.is_array()) continue;
    for (const Json& record : list) {
      if (const std::string* id = id_of(record)) history_.record(table, *id, next_revision);
    }
  }
}

}  // namespace norvane::collab
