// Static files for both servers: lookup in the embedded asset set, then in a fallback folder,
// and the start page with a marker injected before </head>.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/http/http_server.h"

namespace norvane::http {

struct Asset {
  std::string body;
  std::string content_type;
};

// The embedded asset set: a name without leading "/" → bytes and type (its own fallbacks included).
using AssetLookup = std::function<std::optional<Asset>(const std::string& name)>;

// Replaces every "</head>" with meta + "</head>", or appends meta when there is none.
// Invalid UTF-8 in the page is replaced first.
std::string inject_marker(std::string_view html, std::string_view meta);

// The policy of the pages served to phones: their own origin only, never inside another site's
// frame. No 'unsafe-eval': nothing in the UI evaluates text as code; 'wasm-unsafe-eval' lets the
// sign-in digest compile its WebAssembly (a phone's page has no WebCrypto).
inline constexpr const char* kPagePolicy =
    "default-src 'self' 'unsafe-inline' 'wasm-unsafe-eval' data: blob:; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self'; frame-ancestors 'none'";

struct StaticSite {
  AssetLookup embedded;                  // may be empty
  std::filesystem::path fallback_dir;    // may be empty; "../dist" during development
  std::string marker_meta;               // e.g. <meta name="orvela-wifi-host" content="1" />
  std::string page_policy = kPagePolicy;  // Content-Security-Policy of every answer; "" for none

  // Leading "/" removed; names with "..", NUL, "\\" or ":" are never found (no path escapes).
  std::optional<Asset> find(std::string_view decoded_path) const;

  // GET/HEAD routing: "/", the join path and extension-less paths → start page with the marker;
  // a last segment with "." → that file or 404 "Not Found"; missing index.html → 404
  // "index.html introuvable". `start_page_prefixes` are extra paths answered with the start page
  // (with their sub-paths after "/").
  Response serve(const Request& request, const std::vector<std::string>& start_page_prefixes = {}) const;
  Response start_page() const;

 private:
  Response with_policy(Response response) const;
};

}  // namespace norvane::http
