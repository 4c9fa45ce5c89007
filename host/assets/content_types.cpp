/*
 * Maps a file name to an HTTP content type by checking its lower-cased ending against a fixed
 * extension table. The first matching entry wins. Unknown endings, and names shorter than 3
 * characters, get `application/octet-stream`.
 */
#include <array>
#include <string>
#include <utility>

#include "host/assets/content_types.h"
#include "host/common/text.h"

namespace norvane::assets {

std::string_view content_type_for(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> table{{
      {".html", "text/html; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".mjs", "application/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".json", "application/json; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
      // Types a browser insists on (WebAssembly streaming, fonts) or that name the file better
      // than octet-stream.
      {".wasm", "application/wasm"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  }};
  // Lower-casing first lets "LOGO.PNG" match ".png".
  const std::string lower = text::to_lower_ascii(name);
  if (lower.size() >= 3) {
    for (const auto& [ext, type] : table) {
      // This is a suffix test, so "app.JS" becomes "app.js" and ends with ".js". "data.json" does
      // not end with ".js", so it reaches the ".json" entry instead.
      if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace norvane::assets
