// The built user interface (dist/), compiled into the program. The table is generated at build
// time from the dist folder; nothing is read from disk at run time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "host/assets/content_types.h"

namespace norvane::assets {

struct EmbeddedFile {
  std::string_view name;          // relative to dist/, "/" separated, e.g. "assets/index-ab12.js"
  std::string_view bytes;
  std::string_view content_type;
};

// Exactly this name (no leading "/"), or nullopt.
std::optional<EmbeddedFile> find_exact(std::string_view name);

// The lookup the window and the servers use: the name, then name + ".html", then
// name + "/index.html", then "index.html". nullopt only when even "index.html" is missing.
std::optional<EmbeddedFile> find(std::string_view name);

// Every embedded file, sorted by name.
std::size_t count();
EmbeddedFile at(std::size_t index);

}  // namespace norvane::assets
