/*
 * Holds tables as JSON arrays in tables_ beside index_, a per-table map from id to array position.
 * Every lookup goes through positions_of, which builds a table's map on first use; put, erase,
 * make_list and set either update that map or drop it so it never disagrees with the array. index_
 * is mutable, so const lookups may build it.
 */
#include "host/collab/table_mirror.h"

#include <algorithm>

namespace norvane::collab {

// An id that is absent, not text or empty gives nullptr; such records are skipped by the index and
// never removed by erase.
const std::string* record_id(const Json& record) {
  if (!record.is_object()) return nullptr;
  auto it = record.find("id");
  if (it == record.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

TableMirror::TableMirror(Json tables) : tables_(tables.is_object() ? std::move(tables) : Json::object()) {}

bool TableMirror::is_list(const std::string& table) const {
  auto it = tables_.find(table);
  return it != tables_.end() && it->is_array();
}

TableMirror::Positions& TableMirror::positions_of(const std::string& table, const Json::array_t& items) const {
  // try_emplace both finds and creates; only a new map is filled, and its own try_emplace keeps a
  // repeated id at its first place: ids a, b, a give a→0, b→1.
  auto [it, fresh] = index_.try_emplace(table);
  if (fresh) {
    it->second.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (const std::string* id = record_id(items[i])) it->second.try_emplace(*id, i);
    }
  }
  return it->second;
}

std::optional<std::size_t> TableMirror::position(const std::string& table, const std::string& id) const {
  auto list = tables_.find(table);
  if (list == tables_.end() || !list->is_array()) return std::nullopt;
  const Positions& positions = positions_of(table, list->get_ref<const Json::array_t&>());
  auto found = positions.find(id);
  if (found == positions.end()) return std::nullopt;
  return found->second;
}

const Json* TableMirror::find(const std::string& table, const std::string& id) const {
  auto at = position(table, id);
  return at ? &tables_.find(table)->get_ref<const Json::array_t&>()[*at] : nullptr;
}

// operator[] creates an absent table as null, which then becomes an array; any index left for the
// old value is dropped.
void TableMirror::make_list(const std::string& table) {
  Json& list = tables_[table];
  if (list.is_array()) return;
  list = Json::array();
  index_.erase(table);
}

void TableMirror::put(const std::string& table, Json record) {
  const std::string* id = record_id(record);
  if (!id) return;
  make_list(table);
  auto& items = tables_[table].get_ref<Json::array_t&>();
  Positions& positions = positions_of(table, items);
  // Replacing in place leaves every position unchanged.
  if (auto found = positions.find(*id); found != positions.end()) {
    items[found->second] = std::move(record);
    return;
  }
  // The new record's place is the size before the push.
  positions.emplace(*id, items.size());
  items.push_back(std::move(record));
}

// The records after the first one removed move up: only their positions are written again, so a
// deletion costs the part of the table behind it, as the array's own shift does.
std::size_t TableMirror::erase(const std::string& table, const std::set<std::string>& ids) {
  auto list = tables_.find(table);
  if (list == tables_.end() || !list->is_array() || ids.empty()) return 0;
  auto& items = list->get_ref<Json::array_t&>();
  Positions& positions = positions_of(table, items);
  // `first` is the lowest place of any id to remove; items.size() means none is present.
  std::size_t first = items.size();
  for (const std::string& id : ids) {
    if (auto found = positions.find(id); found != positions.end()) first = std::min(first, found->second);
  }
  if (first == items.size()) return 0;  // every copy of an id stands at or after its first place
  // Entries at or after `first` are about to shift, so they are dropped; entries before it stay
  // right.
  for (std::size_t i = first; i < items.size(); ++i) {
    const std::string* id = record_id(items[i]);
    if (!id) continue;
    if (auto found = positions.find(*id); found != positions.end() && found->second >= first) positions.erase(found);
  }
  // Starting at `first` is enough, since a matching record earlier would have given a lower
  // `first`.
  auto kept_end = std::remove_if(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(), [&](const Json& r) {
    const std::string* id = record_id(r);
    return id && ids.count(*id);
  });
  const std::size_t removed = static_cast<std::size_t>(items.end() - kept_end);
  items.erase(kept_end, items.end());
  // Rebuilt with try_emplace, so an id whose first copy stands before `first` keeps that entry.
  // Example: a, b, c, d erasing {b} gives first 1, leaves a, c, d, then c→1 and d→2.
  for (std::size_t i = first; i < items.size(); ++i) {
    if (const std::string* id = record_id(items[i])) positions.try_emplace(*id, i);
  }
  return removed;
}

void TableMirror::set(const std::string& table, Json list) {
  // The index is rebuilt at the next lookup.
  tables_[table] = std::move(list);
  index_.erase(table);
}

}  // namespace norvane::collab
