#include "src/main/edge_launch.h"

namespace norvane {

std::filesystem::path edge_profile_dir(const AppSettings& settings) { return app_data_dir(settings) / "edge"; }

BrowserModeKeys edge_window_keys() { return new_browser_mode_keys(); }

std::vector<std::string> edge_app_arguments(std::string_view address, std::string_view profile_dir,
                                            const AppSettings& settings) {
  return {
      "--app=" + std::string(address),
      "--user-data-dir=" + std::string(profile_dir),
      "--window-size=" + std::to_string(settings.window_width) + "," + std::to_string(settings.window_height),
      // A profile of its own starts as a new browser would: no welcome pages over the application.
      "--no-first-run",
      "--no-default-browser-check",
  };
}

}  // namespace norvane
