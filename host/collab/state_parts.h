// Helpers shared by the files of CollabState: state.cpp (construction and status), state_sessions.cpp
// (sign-in and sessions), state_mutate.cpp (phones' changes and the queue), state_publish.cpp (the
// owner's publications and the revision), state_answers.cpp (what phones read), state_file.cpp (the
// state folder); not for use outside them.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <string_view>

#include "host/collab/json_access.h"
#include "host/collab/state.h"

namespace norvane::collab::parts {

inline Document ok(Json body) {
  body["ok"] = true;
  return {dump(body), false, {}};
}

inline Refused refuse(Refusal why, std::string_view message) { return {why, error_body(message)}; }

inline bool has_text(const Json& object, const char* key) { return !text_of(object, key).empty(); }

inline bool same_id(const Json& element, const std::string& id) {
  return element.is_object() && element.contains("id") && element["id"].is_string() && element["id"].get_ref<const std::string&>() == id;
}

// Up to 2000 markers scanned per change: compared in place, nothing copied.
inline bool is_tombstone_of(const Json& t, const std::string& table, const std::string& id) {
  auto is_text = [&](const char* key, const std::string& value) {
    auto it = t.find(key);
    return it != t.end() && it->is_string() && it->get_ref<const std::string&>() == value;
  };
  return t.is_object() && is_text("id", id) && is_text("table", table);
}

inline void remove_tombstone(Json& tombstones, const std::string& table, const std::string& id) {
  if (!tombstones.is_array()) {
    tombstones = Json::array();
    return;
  }
  std::erase_if(tombstones.get_ref<Json::array_t&>(), [&](const Json& t) { return is_tombstone_of(t, table, id); });
}

// The marker of a record, if any.
inline const Json* find_tombstone(const Json& tombstones, const std::string& table, const std::string& id) {
  if (!tombstones.is_array()) return nullptr;
  auto it = std::find_if(tombstones.begin(), tombstones.end(), [&](const Json& t) { return is_tombstone_of(t, table, id); });
  return it == tombstones.end() ? nullptr : &*it;
}

// The table and id a mutation record changes.
inline std::pair<std::string, std::string> mutation_key(const Json& mutation) {
  const std::string table = text_of(mutation, "table");
  if (text_of(mutation, "type") == "delete") return {table, text_of(mutation, "id")};
  auto record = mutation.find("record");
  return {table, record == mutation.end() ? std::string() : text_of(*record, "id")};
}

// Idle time of a session: now minus its last activity, 0 when in the future, all of now when unknown.
inline std::uint64_t idle_ms(const Json& session, std::uint64_t now) {
  auto last = integer_of(session, "derniere_activite_ms");
  if (!last) return now;
  return static_cast<std::int64_t>(now) > *last ? now - static_cast<std::uint64_t>(*last) : 0;
}

// Marks a session revoked; true when it was not already.
inline bool mark_session_ended(Json& session) {
  if (is_true(session, "revoquee")) return false;
  session["revoquee"] = true;
  return true;
}

// The elements that are objects; anything else in a published list is dropped.
inline Json objects_of(const Json& list) {
  Json out = Json::array();
  for (const Json& element : list) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

// The newest `kept` elements of a list, in order.
inline void keep_newest(Json& list, std::size_t kept) {
  if (!list.is_array() || list.size() <= kept) return;
  auto& items = list.get_ref<Json::array_t&>();
  items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(kept));
}

}  // namespace norvane::collab::parts
