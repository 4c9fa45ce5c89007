// The window shell: one window whose content is the web view on the embedded UI, with the host
// bridge. One implementation per backend, chosen at build time: window_gtk.cpp (GTK + WebKitGTK)
// and window_edge.cpp (Windows: Edge in app mode over browser mode).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "src/main/app_context.h"
#include "src/main/commands.h"

namespace norvane {

// Origin of the embedded UI inside the window. Fixed, so the web view's storage (IndexedDB,
// localStorage) stays the same from run to run.
inline constexpr const char* kAppScheme = "orvela";
inline constexpr const char* kAppOrigin = "orvela://app";

// Security policy of every page served to the window.
std::string window_content_security_policy();

struct WindowOptions {
  // Development and test hook: a script added after the bridge (empty: none).
  std::string extra_script;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;
  // Runs the event loop until the window is closed (or the process is asked to stop).
  virtual void run() = 0;
};

// Throws std::runtime_error with the reason when the shell cannot start.
std::unique_ptr<WindowShell> create_window_shell(const AppContext& context, const CommandTable& commands,
                                                 const WindowOptions& options);

}  // namespace norvane
