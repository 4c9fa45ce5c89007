// The application's fixed settings and where the window keeps its web data.
#pragma once

#include <filesystem>
#include <string>

namespace norvane {

struct AppSettings {
  std::string product_name = "ORVELA Norvane";
  std::string package_id = "com.orvela.norvane";
  std::string version = "1.0.1";
  std::string window_label = "main";
  std::string window_page = "index.html";
  std::string window_title = "ORVELA Norvane";
  int window_width = 1200;
  int window_height = 800;
  int min_width = 360;
  int min_height = 560;
};

struct AppContext {
  AppSettings settings;
  std::size_t embedded_file_count = 0;
  // Persistent web view storage (IndexedDB, localStorage) and its cache.
  std::filesystem::path webview_data_dir;
  std::filesystem::path webview_cache_dir;
};

// Reads the settings and the embedded file table and prepares the web view folders.
// Throws std::runtime_error (French text) when the embedded UI has no start page.
AppContext build_app_context();

// Folder of this application under the local application-data folder.
std::filesystem::path app_data_dir(const AppSettings& settings);

}  // namespace norvane
