/*
 * JSON helpers for the collaboration server. Parsing first runs a cheap depth scan so deep
 * documents are refused before the recursive parser sees them. `parse_error_message` repeats the
 * same scan so that its message explains the same refusal. The typed readers return defaults
 * instead of throwing. Small formatters build ISO times, UTF-8 prefixes and error bodies.
 */
#include "host/collab/json_access.h"

#include <chrono>
#include <cstdio>

namespace norvane::collab {
namespace {

// Deepest nesting of arrays and objects, scanning outside strings; stops early past the limit.
bool nesting_within_limit(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  // Characters inside strings are skipped, and a backslash escape keeps `\"` from ending the
  // string, so `{"a":"[[["}` has depth 1. A stray closer never takes the depth below zero.
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      // Returns at the first opener past the limit, without reading the rest.
      if (++depth > kMaxJsonDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
  if (!nesting_within_limit(text)) return std::nullopt;
  // With exceptions disabled, malformed text yields a discarded value instead of throwing.
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Json parse_body_object(std::string_view text) {
  auto value = parse_json(text);
  // Arrays, scalars and unparsable text all become an empty object.
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

std::string parse_error_message(std::string_view text) {
  if (!nesting_within_limit(text)) return "imbrication supérieure à " + std::to_string(kMaxJsonDepth) + " niveaux";
  try {
    // Parses again with exceptions enabled only to get the parser's message. "document invalide"
    // is returned when the text actually parses.
    Json parsed = Json::parse(text.begin(), text.end());
    (void)parsed;
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "document invalide";
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string text_or(const Json& object, const char* key, std::string_view fallback) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

bool is_true(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::uint64_t> unsigned_of(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Negative integers and floating-point numbers give nullopt, so -1 is refused.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> integer_of(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    // Unsigned values above `INT64_MAX` are clamped to `INT64_MAX` rather than wrapped.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

std::string iso_time(std::uint64_t ms) {
  using namespace std::chrono;
  sys_days day{duration_cast<days>(milliseconds(static_cast<std::int64_t>(ms)))};
  year_month_day ymd{day};
  // For non-negative `ms`, the truncating cast is the day's midnight. 90061001 ms is 1970-01-02
  // with 3661001 ms into the day, which gives 01:01:01.001.
  std::uint64_t in_day = ms - static_cast<std::uint64_t>(duration_cast<milliseconds>(day.time_since_epoch()).count());
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(in_day / 3600000), static_cast<unsigned>(in_day / 60000 % 60),
                static_cast<unsigned>(in_day / 1000 % 60), static_cast<unsigned>(in_day % 1000));
  return out;
}

std::uint64_t system_now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before the epoch gives 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Only bytes that are not continuation bytes (10xxxxxx) start a character, so the cut falls on
    // a character boundary. "été" with `max_chars` 2 stops at byte 3 and gives "ét". `max_chars` 0
    // gives "".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) break;
      ++chars;
    }
  }
  return std::string(text.substr(0, i));
}

std::string error_body(std::string_view message) {
  // Gives `{"erreur":…,"ok":false}`.
  return dump(Json{{"ok", false}, {"erreur", std::string(message)}});
}

}  // namespace norvane::collab
