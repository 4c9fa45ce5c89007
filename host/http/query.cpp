/*
 * Looks up one name in a query string. raw_value scans the '&'-separated pairs in order and
 * returns the undecoded text of the first pair whose name matches exactly. query_value
 * percent-decodes that text through url_decode. query_unsigned accepts the decoded value only as
 * plain decimal digits.
 */
#include "host/http/query.h"

#include "host/http/request_reader.h"

namespace norvane::http {
namespace {

// The raw text after '=' of the first pair named `key`; nullopt when no pair is named so.
std::optional<std::string_view> raw_value(std::string_view query, std::string_view key) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    // Names are compared undecoded, so "a%62=1" never matches key "ab". A bare "flag" pair matches
    // key "flag" and yields an empty value.
    if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

std::string query_value(std::string_view query, std::string_view key) {
  auto raw = raw_value(query, key);
  return raw ? url_decode(*raw) : std::string();
}

std::optional<std::uint64_t> query_unsigned(std::string_view query, std::string_view key) {
  const std::string digits = query_value(query, key);
  // Nineteen nines is below 2^64, so the loop below cannot overflow. A 20-digit value is refused
  // even when it would fit.
  if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace norvane::http
