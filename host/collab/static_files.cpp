/*
 * Serves the web client: serve routes each request path either to the start page or to a named
 * file, find resolves a name from the embedded lookup first and the fallback folder second, and
 * every answer passes through with_policy to gain the Content-Security-Policy header. The start
 * page is index.html with marker_meta inserted by inject_marker.
 */
#include "host/collab/static_files.h"


#include "host/assets/content_types.h"
#include "host/common/text.h"
#include "host/http/request_reader.h"
#include "host/platform/platform.h"

namespace norvane::http {
// The search runs over `page`, not over `out`, so a meta text that itself contains "</head>" is
// never found again; a page with two "</head>" gets the meta twice.
std::string inject_marker(std::string_view html, std::string_view meta) {
  std::string page = text::sanitize_utf8(html);
  constexpr std::string_view kHeadEnd = "</head>";
  std::string out;
  out.reserve(page.size() + meta.size() + 8);
  std::size_t from = 0, at;
  bool found = false;
  while ((at = page.find(kHeadEnd, from)) != std::string::npos) {
    out.append(page, from, at - from);
    out += meta;
    out += kHeadEnd;
    from = at + kHeadEnd.size();
    found = true;
  }
  out.append(page, from, std::string::npos);
  if (!found) out += meta;
  return out;
}

// Leading slashes are stripped, so "//app.js" and "/app.js" both become "app.js"; an embedded hit
// wins, and the folder's answer takes its type from the name alone.
std::optional<Asset> StaticSite::find(std::string_view decoded_path) const {
  std::size_t start = decoded_path.find_first_not_of('/');
  std::string name = start == std::string_view::npos ? std::string() : std::string(decoded_path.substr(start));
  if (!text::is_safe_asset_name(name)) return std::nullopt;
  if (embedded) {
    if (auto asset = embedded(name)) return asset;
  }
  if (!fallback_dir.empty() && !name.empty()) {
    if (auto bytes = platform::read_whole_file(fallback_dir / name)) return Asset{std::move(*bytes), std::string(assets::content_type_for(name))};
  }
  return std::nullopt;
}

Response StaticSite::with_policy(Response response) const {
  if (!page_policy.empty()) response.extra_headers.emplace_back("Content-Security-Policy", page_policy);
  return response;
}

Response StaticSite::start_page() const {
  auto index = find("index.html");
  // Even this 404 carries the page policy.
  if (!index) return with_policy(text_response(404, "index.html introuvable"));
  return with_policy(Response{200, "text/html; charset=utf-8", inject_marker(index->body, marker_meta), {}, {}});
}

Response StaticSite::serve(const Request& request, const std::vector<std::string>& start_page_prefixes) const {
  const std::string& path = request.path;
  if (path == "/") return start_page();
  for (const auto& prefix : start_page_prefixes) {
    // A prefix "/join" matches "/join" and "/join/x" but not "/joinx".
    if (path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                           path[prefix.size()] == '/')) {
      return start_page();
    }
  }
  std::size_t slash = path.rfind('/');
  std::string_view last = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // Only the last segment counts: "/v1.2/caisse" has no dot after its last "/" and gets the start
  // page.
  if (last.find('.') == std::string_view::npos) return start_page();  // single-page application address
  auto file = find(path);
  if (!file) return with_policy(text_response(404, "Not Found"));
  return with_policy(Response{200, std::move(file->content_type), std::move(file->body), {}, {}});
}

}  // namespace norvane::http
