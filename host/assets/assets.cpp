/*
 * Serves the user interface files compiled into the program from a generated table kept sorted by
 * name. `find_exact` binary-searches that table. `find` tries several name variants and ends on
 * the start page. `count` and `at` walk the table in its stored order.
 */
#include "host/assets/assets.h"

#include <algorithm>
#include <string>

#include "host/assets/embedded_table.h"


namespace norvane::assets {

namespace {

EmbeddedFile to_file(const generated::Entry& e) { return {e.name, e.bytes, e.type}; }

}  // namespace

std::optional<EmbeddedFile> find_exact(std::string_view name) {
  const auto* begin = generated::kEntries;
  const auto* end = generated::kEntries + generated::kEntryCount;
  // `lower_bound` is only correct if `kEntries` is sorted ascending by the same bytewise
  // `string_view` comparison used here.
  const auto* it = std::lower_bound(begin, end, name, [](const generated::Entry& e, std::string_view n) { return e.name < n; });
  if (it == end || it->name != name) return std::nullopt;
  return to_file(*it);
}

std::optional<EmbeddedFile> find(std::string_view name) {
  if (auto f = find_exact(name)) return f;
  std::string base(name);
  if (auto f = find_exact(base + ".html")) return f;
  if (auto f = find_exact(base + "/index.html")) return f;
  // For "equipe" the lookups are "equipe", "equipe.html", "equipe/index.html" and then
  // "index.html", so any unknown path gets the start page.
  return find_exact("index.html");
}

std::size_t count() { return generated::kEntryCount; }

// `index` must be below `count()`.
EmbeddedFile at(std::size_t index) { return to_file(generated::kEntries[index]); }

}  // namespace norvane::assets
