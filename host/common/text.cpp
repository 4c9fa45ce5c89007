/*
 * Byte-level text helpers with no state of their own. utf8_sequence_length is the shared core:
 * sanitize_utf8 uses it to choose between copying a byte sequence and replacing it, and
 * sanitize_folder_name uses it to step one character at a time.
 */
#include "host/common/text.h"

namespace norvane::text {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool kept_in_folder_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

// `text` without the leading and trailing `c`.
std::string_view strip(std::string_view text, char c) {
  std::size_t b = text.find_first_not_of(c);
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(c) - b + 1);
}

}  // namespace

// The caller must pass i < s.size(), because the lead byte is read without a bound check; the
// continuation bytes are checked against the end. lo and hi bound only the second byte. For
// example, E0 9F 80 is rejected because after E0 the second byte must be at least A0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 fall through to the else branch and give 0, since they could only start overlong
  // two-byte forms.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;   // overlong
    if (c == 0xED) hi = 0x9F;   // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;   // overlong
    if (c == 0xF4) hi = 0x8F;   // above U+10FFFF
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      // This appends the three-byte UTF-8 form of U+FFFD, once per bad byte. A truncated "E2 82"
      // therefore becomes two replacement characters, because each of its bytes fails alone.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it. "%2F" gives '/', while "%zz", or "%4"
    // at the end, is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The volatile accumulator makes every byte pair get folded in, so the loop does not end early
  // at the first difference.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  return diff == 0;
}

std::string hex_encode(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

std::string sanitize_folder_name(std::string_view input, std::string_view fallback) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    // Only the lead byte is tested, so a non-ASCII character becomes a single '_' while i skips
    // its whole sequence. For example, the two bytes of "é" give "_".
    out += kept_in_folder_name(input[i]) ? input[i] : '_';
    std::size_t len = utf8_sequence_length(input, i);
    i += len == 0 ? 1 : len;
  }
  // Spaces are stripped before dots. So " .x. " becomes ".x." and then "x", while " . " and ".."
  // strip down to empty.
  std::string_view kept = strip(strip(out, ' '), '.');
  // An inner "..", as in "a..b", survives the stripping and so gives the fallback.
  if (kept.empty() || kept.find("..") != std::string_view::npos) return std::string(fallback);
  return std::string(kept);
}

bool is_safe_asset_name(std::string_view name) {
  return name.find("..") == std::string_view::npos &&
         name.find_first_of(std::string_view("\\:\0", 3)) == std::string_view::npos;
}

}  // namespace norvane::text
