// What phones read: the whole snapshot, or what changed since the revision a phone last saw
// (nothing at all when it is the current one). Answers are shared between phones and compressed
// once; only the reader's own account is put in per reader.
#include <algorithm>
#include <vector>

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

}  // namespace

// ---- answers ---------------------------------------------------------------------------------

void CollabState::forget_answers_locked() {
  snapshot_text_.reset();
  delta_answers_.clear();
}

std::shared_ptr<const std::string> CollabState::shared_snapshot_text() {
  std::lock_guard lock(mutex_);
  if (!snapshot_text_) return nullptr;
  return snapshot_text_->tail();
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
Reply CollabState::snapshot(const std::string& token, std::optional<std::uint64_t> depuis, bool gzip) {
  std::shared_ptr<const SharedAnswer> answer;
  Json account;
  {
    std::lock_guard lock(mutex_);
    SessionCheck check = check_session_locked(token);
    if (check.refused) return refuse(*check.refused, check.message);
    const bool delta = depuis && history_.covers(*depuis, revision_);
    if (delta && *depuis == revision_) return ok(Json{{"inchange", true}, {"revision", revision_}});
    int& answers = snapshot_answers_[token];
    if (answers >= kSnapshotAnswersPerSession) return refuse(Refusal::unavailable, kTooManySnapshotAnswers);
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
  Document document;
  document.parts = answer->parts_for(dump(account_projection(account)), gzip, document.gzip);
  return document;
}

}  // namespace norvane::collab
