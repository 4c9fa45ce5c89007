// Small typed readers over untrusted JSON: a missing key or a value of another type gives the
// documented default, never an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace norvane::collab {

using Json = nlohmann::json;

// Deeper documents are refused: copying and writing JSON recurse, and a hostile body nested a
// million levels deep would overflow a connection thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parsed value, or nullopt when the text is not JSON or nests deeper than kMaxJsonDepth.
std::optional<Json> parse_json(std::string_view text);
// Request bodies: anything but a JSON object becomes an empty object.
Json parse_body_object(std::string_view text);
// The parser's message for a text that parse_json refuses.
std::string parse_error_message(std::string_view text);

// Compact, keys in ascending byte order; invalid UTF-8 replaced rather than thrown.
std::string dump(const Json& value);

std::string text_of(const Json& object, const char* key);           // "" unless a string
// The string value, or `fallback` when the key is missing or not a string.
std::string text_or(const Json& object, const char* key, std::string_view fallback);
bool is_true(const Json& object, const char* key);                   // only the JSON value true
std::optional<std::uint64_t> unsigned_of(const Json& object, const char* key);
std::optional<std::int64_t> integer_of(const Json& object, const char* key);  // any integer that fits

// YYYY-MM-DDTHH:MM:SS.mmmZ in UTC.
std::string iso_time(std::uint64_t ms_since_epoch);

// System clock in whole milliseconds since the epoch (0 before it).
std::uint64_t system_now_ms();

// The first `max_chars` Unicode characters of a UTF-8 text.
std::string utf8_prefix(std::string_view text, std::size_t max_chars);

std::string error_body(std::string_view message);

}  // namespace norvane::collab
