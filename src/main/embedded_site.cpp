/*
 * Adapts the compiled-in asset table to the HTTP servers' lookup callback, copying each found
 * file's bytes and content type into an http::Asset.
 */
#include "src/main/embedded_site.h"

#include "host/assets/assets.h"

namespace norvane {

http::AssetLookup embedded_asset_lookup() {
  return [](const std::string& name) -> std::optional<http::Asset> {
    auto file = assets::find(name);
    if (!file) return std::nullopt;
    return http::Asset{std::string(file->bytes), std::string(file->content_type)};
  };
}

}  // namespace norvane
