// How a browser gets into browser mode: the printed address carries a one-time launch code; the
// first page load that presents it gets a cookie (HttpOnly, SameSite=Strict) that opens later
// loads. Another local user who reaches the port gets neither the page nor the bridge token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/http/query.h"

namespace norvane {

inline constexpr const char* kLaunchQueryKey = "lancement";
// Where earlier versions kept a cookie secret from run to run (under the local application-data
// folder). Nothing reads it as a secret any more: every run draws its own. It only tells an
// installation whose browser data lives on the default port.
inline constexpr const char* kBrowserSecretFile = "ORVELA/com.orvela.norvane/browser_mode_key";

// The cookie's name carries the port: cookies are shared by every port of 127.0.0.1.
std::string browser_cookie_name(std::uint16_t port);

// The value of cookie `name` in a Cookie header, or "" when absent.
std::string cookie_value(std::string_view header, std::string_view name);

// The launch code's query is read by the servers' one parser.
using http::query_value;

}  // namespace norvane
