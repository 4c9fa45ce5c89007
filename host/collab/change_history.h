// Which records changed at which revision, so that a phone can be sent only what changed since
// the revision it last saw. Bounded: past kHistoryChanges entries the oldest go, and a revision
// older than what is left gets the whole snapshot again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace norvane::collab {

inline constexpr std::size_t kHistoryChanges = 100'000;  // (table, id) entries; about 10 MB at most

class ChangeHistory {
 public:
  using Key = std::pair<std::string, std::string>;  // table, id

  explicit ChangeHistory(std::size_t max_changes = kHistoryChanges) : max_changes_(max_changes) {}

  // The history begins at `revision`: deltas can be answered since it, never before.
  void start(std::uint64_t revision);
  bool live() const { return live_; }
  // Whether what changed since `since` is known, the current revision being `current`.
  bool covers(std::uint64_t since, std::uint64_t current) const { return live_ && since >= floor_ && since <= current; }
  std::uint64_t floor() const { return floor_; }

  // The record (or its deletion) changed at `revision`, which never goes below an earlier one.
  void record(const std::string& table, const std::string& id, std::uint64_t revision);
  // A deletion marker of this record was added at `revision`.
  void marker(const std::string& table, const std::string& id, std::uint64_t revision);
  // When the marker of the record was added, 0 when unknown.
  std::uint64_t marker_revision(const std::string& table, const std::string& id) const;
  // Keeps the markers' revisions of these records only (the markers still listed).
  void keep_markers(const std::set<Key>& kept);

  // Per table, the ids changed after `since`.
  std::map<std::string, std::set<std::string>> changed_since(std::uint64_t since) const;
  std::size_t entries() const { return log_.size(); }

 private:
  std::size_t max_changes_;
  bool live_ = false;
  std::uint64_t floor_ = 0;
  std::map<Key, std::uint64_t> last_;              // the revision of each record's last change
  std::deque<std::pair<std::uint64_t, Key>> log_;  // in revision order
  std::map<Key, std::uint64_t> markers_;
};

}  // namespace norvane::collab
