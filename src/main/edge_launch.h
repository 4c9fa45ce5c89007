// The window on Windows without a web view SDK: Microsoft Edge in app mode (one window, no
// browser bars) on browser mode's address, with a profile of its own under the application's
// data folder, so that its IndexedDB is the application's alone and stays from run to run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/main/app_context.h"
#include "src/main/browser_mode.h"

namespace norvane {

// <local app data>/ORVELA/<package>/edge
std::filesystem::path edge_profile_dir(const AppSettings& settings);

// The secrets of one run of the Edge window: all three drawn anew and kept nowhere, exactly as in
// browser mode, so that a cookie Edge's profile kept from an earlier run opens nothing; the launch
// code opens the window once.
BrowserModeKeys edge_window_keys();

// Edge's arguments for the app window on `address` with the profile in `profile_dir` (UTF-8).
std::vector<std::string> edge_app_arguments(std::string_view address, std::string_view profile_dir,
                                            const AppSettings& settings);

}  // namespace norvane
