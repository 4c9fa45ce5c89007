// How a browser gets into browser mode: the printed address carries a one-time launch code; the
// first page load that presents it gets a cookie (HttpOnly, SameSite=Strict) that opens later
// loads. Another local user who reaches the port gets neither the page nor the bridge token.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

inline constexpr const char* kLaunchQueryKey = "lancement";
// The cookie secret, under the local application-data folder, readable by its owner only. It
// outlives the run, so that a bookmark keeps working.
inline constexpr const char* kBrowserSecretFile = "ORVELA/com.orvela.norvane/browser_mode_key";
inline constexpr int kBrowserCookieMaxAgeSeconds = 400 * 24 * 3600;  // browsers keep no cookie longer

// The cookie's name carries the port: cookies are shared by every port of 127.0.0.1.
std::string browser_cookie_name(std::uint16_t port);

// The secret stored under `app_data_root` (created on first use, 64 hex characters). Without a
// folder, or when it cannot be written, a fresh one that lasts for this run only.
std::string load_or_create_browser_secret(const std::optional<std::filesystem::path>& app_data_root);

// The value of cookie `name` in a Cookie header, or "" when absent.
std::string cookie_value(std::string_view header, std::string_view name);

// The raw value of the first `key=value` pair of a query, or "" when absent.
std::string query_value(std::string_view query, std::string_view key);

}  // namespace norvane
