// Small text helpers shared by the window, browser mode, the HTTP server and the collaboration
// state: one copy each, so that they cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::text {

// Length of the well-formed UTF-8 sequence starting at text[i] (overlongs, surrogates and code
// points above U+10FFFF are not well-formed), or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Every byte that does not start or continue a well-formed UTF-8 sequence becomes U+FFFD.
std::string sanitize_utf8(std::string_view text);

// "%XX" → that byte; any other "%" and every other byte kept as is. No UTF-8 check.
std::string percent_decode(std::string_view text);

// "A"–"Z" → "a"–"z"; every other byte unchanged (whatever the locale).
std::string to_lower_ascii(std::string_view text);

// Compares every byte whatever the first difference; different lengths are unequal.
bool constant_time_equal(std::string_view a, std::string_view b);

// Lower-case hexadecimal, two digits per byte.
std::string hex_encode(const std::uint8_t* bytes, std::size_t count);

// One path component from outside input: every character other than ASCII letters, digits,
// space, "_", "-" and "." becomes "_" (one per well-formed UTF-8 character, one per byte of
// malformed UTF-8); spaces then dots are trimmed at both ends; an empty result or one still
// containing ".." gives `fallback`.
std::string sanitize_folder_name(std::string_view input, std::string_view fallback);

// Whether a relative name (leading "/" already removed) may be looked up among the embedded or
// served files: no "..", and no backslash, drive colon or NUL, which could leave the folder on
// some systems or truncate the name.
bool is_safe_asset_name(std::string_view name);

}  // namespace norvane::text
