// The published module tables as the collaboration server holds them, with the position of each
// record by id, so that a phone's change, a patch or an answer "since R" costs what it touches,
// not the size of the table (three years of a hotel: 60 000 cash movements).
//
// The tables stay one JSON object of arrays, in the order published: the whole answer is written
// from it as is. A table's index is built at its first look-up after the table was replaced
// whole; every change made through this class keeps it right. An id listed twice in a table is
// found at its first place.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "host/collab/json_access.h"

namespace norvane::collab {

// The record's id when it has a non-empty text one (records without are kept, never looked up).
const std::string* record_id(const Json& record);

class TableMirror {
 public:
  TableMirror() = default;
  // A published `tables` object; anything in it that is not an array is kept as it is.
  explicit TableMirror(Json tables);

  const Json& json() const { return tables_; }

  // Whether `table` is present and is an array.
  bool is_list(const std::string& table) const;
  bool contains(const std::string& table) const { return tables_.contains(table); }
  // Where the record `id` of `table` stands; nullopt when the table holds none (or is no array).
  std::optional<std::size_t> position(const std::string& table, const std::string& id) const;
  // The record itself, or nullptr.
  const Json* find(const std::string& table, const std::string& id) const;

  // Replaces the record of the same id in place, or appends it; a table that is absent or not an
  // array becomes one. The record must have an id.
  void put(const std::string& table, Json record);
  // Makes `table` an (empty) array when it is absent or not an array.
  void make_list(const std::string& table);
  // Removes every record of `table` whose id is one of `ids`, keeping the order of the others;
  // how many went.
  std::size_t erase(const std::string& table, const std::set<std::string>& ids);
  std::size_t erase(const std::string& table, const std::string& id) { return erase(table, std::set<std::string>{id}); }
  // Replaces a whole table.
  void set(const std::string& table, Json list);

 private:
  using Positions = std::unordered_map<std::string, std::size_t>;
  Positions& positions_of(const std::string& table, const Json::array_t& items) const;

  Json tables_ = Json::object();
  // Per table, built at its first look-up; dropped when the table is replaced whole.
  mutable std::map<std::string, Positions, std::less<>> index_;
};

}  // namespace norvane::collab
