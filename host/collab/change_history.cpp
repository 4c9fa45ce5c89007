/*
 * Keeps a bounded, revision-ordered log of changed (table, id) pairs and each record's latest
 * revision, so deltas can be computed since a past revision. `start` must come first, because
 * `record` and `marker` do nothing until the history is live. Trimming old entries raises the
 * floor, below which `covers` refuses. Deletion-marker revisions are kept in a separate map.
 */
#include "host/collab/change_history.h"

#include <algorithm>

namespace norvane::collab {

void ChangeHistory::start(std::uint64_t revision) {
  live_ = true;
  floor_ = revision;
  last_.clear();
  log_.clear();
  markers_.clear();
}

void ChangeHistory::record(const std::string& table, const std::string& id, std::uint64_t revision) {
  if (!live_) return;
  Key key{table, id};
  // The first change of a record inserts it. A second change at the same revision is skipped, so
  // the record appears once per revision.
  auto [it, added] = last_.try_emplace(key, revision);
  if (!added) {
    if (it->second == revision) return;  // already listed at this revision
    it->second = revision;
  }
  log_.emplace_back(revision, std::move(key));
  // When the oldest entry is dropped, the record's latest revision is erased only if it still
  // points at that entry, because a later change of the same record sits further along the log.
  // With a limit of 2, recording A@5, B@6 and then A@7 drops (5, A), keeps A at 7, and sets the
  // floor to 5.
  while (log_.size() > max_changes_) {
    auto& [oldest, oldest_key] = log_.front();
    auto last = last_.find(oldest_key);
    if (last != last_.end() && last->second == oldest) last_.erase(last);
    floor_ = std::max(floor_, oldest);
    log_.pop_front();
  }
}

void ChangeHistory::marker(const std::string& table, const std::string& id, std::uint64_t revision) {
  if (live_) markers_[Key{table, id}] = revision;
}

std::uint64_t ChangeHistory::marker_revision(const std::string& table, const std::string& id) const {
  auto it = markers_.find(Key{table, id});
  return it == markers_.end() ? 0 : it->second;
}

void ChangeHistory::keep_markers(const std::set<Key>& kept) {
  std::erase_if(markers_, [&](const auto& entry) { return !kept.count(entry.first); });
}

std::map<std::string, std::set<std::string>> ChangeHistory::changed_since(std::uint64_t since) const {
  std::map<std::string, std::set<std::string>> out;
  // `partition_point` relies on the log being in non-decreasing revision order, which callers of
  // `record` must keep.
  auto first = std::partition_point(log_.begin(), log_.end(), [&](const auto& entry) { return entry.first <= since; });
  for (auto it = first; it != log_.end(); ++it) {
    auto last = last_.find(it->second);
    // A later entry of the same record says the same thing.
    if (last != last_.end() && last->second == it->first) out[it->second.first].insert(it->second.second);
  }
  return out;
}

}  // namespace norvane::collab
