// The query string of a request target (`a=1&b=deux`): the one parser of both servers' routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvane::http {

// The value of the first pair named `key`, percent-decoded ('+' as a space, invalid UTF-8
// replaced); "" when there is none or it has no '='.
std::string query_value(std::string_view query, std::string_view key);

// The value of the first pair named `key` as an unsigned integer: nullopt when absent, empty, not
// only digits, or too long to be one (more than 19 digits).
std::optional<std::uint64_t> query_unsigned(std::string_view query, std::string_view key);

}  // namespace norvane::http
