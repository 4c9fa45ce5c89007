/*
 * Builds the start-up context from the default settings: refuses to start unless the embedded UI
 * holds the window's start page, records how many files are embedded, and derives the web view's
 * data and cache paths.
 */
#include "src/main/app_context.h"

#include <stdexcept>

#include "host/assets/assets.h"
#include "host/platform/platform.h"

namespace norvane {

std::filesystem::path app_data_dir(const AppSettings& settings) {
  return platform::local_app_data_dir() / "ORVELA" / settings.package_id;
}

AppContext build_app_context() {
  AppContext context;
  if (!assets::find_exact(context.settings.window_page)) {
    throw std::runtime_error("la page " + context.settings.window_page + " manque dans l'interface intégrée");
  }
  context.embedded_file_count = assets::count();
  const auto base = app_data_dir(context.settings);
  // Both sit under one per-package base, e.g. <local app
  // data>/ORVELA/com.orvela.norvane/webview/data and .../webview/cache.
  context.webview_data_dir = base / "webview" / "data";
  context.webview_cache_dir = base / "webview" / "cache";
  return context;
}

}  // namespace norvane
