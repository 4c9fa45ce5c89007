// Phones at scale: the owner publishes what changed (a patch) rather than everything, each change
// is recorded with its revision, and a phone asking "since R" gets only what changed since —
// nothing at all when R is the current revision. Answers are shared between phones and
// compressed once.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "host/collab/state.h"
#include "host/collab/state_parts.h"

namespace norvane::collab {
namespace {

using namespace parts;

constexpr const char* kTooManySnapshotAnswers =
    "Trop de demandes de données simultanées pour cet appareil : réessayez dans un instant.";

// The account as collaborator devices see it: without salt and digests.
Json account_projection(const Json& account) {
  Json out = account.is_object() ? account : Json::object();
  out.erase("sel_hex");
  out.erase("pin_hash_hex");
  out.erase("mot_de_passe_hash_hex");
  return out;
}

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

// ---- publication -----------------------------------------------------------------------------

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

// ---- answers ---------------------------------------------------------------------------------

void CollabState::forget_answers_locked() {
  snapshot_text_.reset();
  delta_answers_.clear();
}

std::shared_ptr<const std::string> CollabState::shared_snapshot_text() {
  std::lock_guard lock(mutex_);
  if (!snapshot_text_) return nullptr;
  return std::shared_ptr<const std::string>(snapshot_text_, &snapshot_text_->text());
}

// Written by hand, keys in byte order, so that the tables are never copied into a document.
std::shared_ptr<const SharedAnswer> CollabState::full_answer_locked() {
  if (snapshot_text_) return snapshot_text_;
  std::string body = "{\"clotures_caisse\":";
  body += dump(clotures_caisse_);
  body += ',';
  const std::size_t compte_at = body.size();
  if (!journee_hotel_.is_null()) {
    body += "\"journee_hotel\":";
    body += dump(journee_hotel_);
    body += ',';
  }
  body += "\"ok\":true,\"revision\":";
  body += std::to_string(revision_);
  body += ",\"structure\":";
  body += dump(structure_);
  body += ",\"tables\":";
  body += dump(tables_.json());
  body += ",\"tombstones\":";
  body += dump(tombstones_);
  body += '}';
  snapshot_text_ = std::make_shared<const SharedAnswer>(std::move(body), compte_at);
  return snapshot_text_;
}

// The records changed since `since` as they are now (gone ones by id only), the markers added
// since, and the structure, the day closes and the hotel day only when they changed. Kept for the other phones
// asking the same until the revision moves.
std::shared_ptr<const SharedAnswer> CollabState::delta_answer_locked(std::uint64_t since) {
  if (auto cached = delta_answers_.find(since); cached != delta_answers_.end()) return cached->second;
  std::string body = "{";
  if (clotures_revision_ > since) {
    body += "\"clotures_caisse\":";
    body += dump(clotures_caisse_);
    body += ',';
  }
  const std::size_t compte_at = body.size();
  body += "\"delta\":true,\"depuis\":";
  body += std::to_string(since);
  if (journee_revision_ > since) {
    body += ",\"journee_hotel\":";
    body += dump(journee_hotel_);
  }
  body += ",\"ok\":true,\"revision\":";
  body += std::to_string(revision_);
  body += ',';
  if (structure_revision_ > since) {
    body += "\"structure\":";
    body += dump(structure_);
    body += ',';
  }
  Json tables = Json::object();
  for (const auto& [table, ids] : history_.changed_since(since)) {
    // Each changed record looked up by its id, sent in the table's order: the cost is what
    // changed, never the table's size.
    std::vector<std::pair<std::size_t, const std::string*>> present;
    Json supprimes = Json::array();
    for (const std::string& id : ids) {
      if (auto at = tables_.position(table, id)) present.emplace_back(*at, &id);
      else supprimes.push_back(id);
    }
    std::sort(present.begin(), present.end());
    Json upserts = Json::array();
    for (const auto& [at, id] : present) upserts.push_back(*tables_.find(table, *id));
    tables[table] = Json{{"supprimes", std::move(supprimes)}, {"upserts", std::move(upserts)}};
  }
  body += "\"tables\":";
  body += dump(tables);
  Json markers = Json::array();
  for (const Json& marker : tombstones_) {
    if (marker.is_object() && history_.marker_revision(text_of(marker, "table"), text_of(marker, "id")) > since) markers.push_back(marker);
  }
  body += ",\"tombstones\":";
  body += dump(markers);
  body += '}';
  auto answer = std::make_shared<const SharedAnswer>(std::move(body), compte_at);
  delta_answers_.emplace(since, answer);
  if (delta_answers_.size() > kDeltaAnswersKept) delta_answers_.erase(delta_answers_.begin());
  return answer;
}

// Every reader of a revision shares one text, built once; only the reader's own account is put
// in, outside the lock. A session has at most kSnapshotAnswersPerSession answers being made at
// once (a phone that asks again and again without waiting cannot pile up copies); "nothing
// changed" is built from the revision alone and counts against nothing.
Outcome CollabState::snapshot(const std::string& token, std::optional<std::uint64_t> depuis, bool gzip) {
  std::shared_ptr<const SharedAnswer> answer;
  Json account;
  {
    std::lock_guard lock(mutex_);
    SessionCheck check = check_session_locked(token);
    if (check.status != 200) return refuse(check.status, check.message);
    const bool delta = depuis && history_.covers(*depuis, revision_);
    if (delta && *depuis == revision_) return ok(Json{{"inchange", true}, {"revision", revision_}});
    int& answers = snapshot_answers_[token];
    if (answers >= kSnapshotAnswersPerSession) return refuse(503, kTooManySnapshotAnswers);
    ++answers;
    answer = delta ? delta_answer_locked(*depuis) : full_answer_locked();
    account = std::move(check.account);
  }
  struct Slot {
    CollabState& state;
    const std::string& token;
    ~Slot() {
      std::lock_guard lock(state.mutex_);
      auto it = state.snapshot_answers_.find(token);
      if (it != state.snapshot_answers_.end() && --it->second <= 0) state.snapshot_answers_.erase(it);
    }
  } slot{*this, token};
  if (on_snapshot_answer_) on_snapshot_answer_();
  Outcome outcome;
  outcome.body = answer->body_for(dump(account_projection(account)), gzip, outcome.gzip);
  return outcome;
}

}  // namespace norvane::collab
