// The window on Windows: browser mode on 127.0.0.1 and Microsoft Edge in app mode on its address
// (a web view SDK cannot be had for this build). Closing that window ends the host.
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "host/http/http_server.h"
#include "host/platform/platform.h"
#include "src/main/browser_mode.h"
#include "src/main/edge_launch.h"
#include "src/main/window.h"

namespace norvane {

namespace {

// An Edge that hands the window over to an instance already running on the same profile ends at
// once; one that ran longer than this was the window itself.
constexpr auto kHandOverWindow = std::chrono::seconds(20);
// Without a process to wait on, the host ends when no page has called it for this long: several
// missed presence calls (a hidden window's timers slow down to one a minute).
constexpr auto kNoPageLimit = std::chrono::minutes(3);

// The Wine test shortens the wait (NORVANE_TEST_NO_PAGE_SECONDS); never set in use.
std::chrono::milliseconds no_page_limit() {
  const auto value = platform::env("NORVANE_TEST_NO_PAGE_SECONDS");
  const int seconds = value ? std::atoi(value->c_str()) : 0;
  if (seconds > 0) return std::chrono::seconds(seconds);
  return kNoPageLimit;
}

std::chrono::milliseconds steady_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

class EdgeWindowShell final : public WindowShell {
 public:
  EdgeWindowShell(const AppContext& context, const CommandTable& commands)
      : context_(context),
        site_(commands, kBrowserModeDefaultPort, edge_window_keys(), true) {}

  ~EdgeWindowShell() override { server_.stop(); }

  void open() {
    auto started = server_.start(browser_mode_server_options(site_, kBrowserModeDefaultPort),
                                 [this](const http::Request& r) { return site_.handle(r); });
    if (!started) {
      throw std::runtime_error("le port 127.0.0.1:" + std::to_string(kBrowserModeDefaultPort) +
                               " est déjà utilisé (" + started.error().system_message +
                               "). L'application est peut-être déjà ouverte : fermez l'autre fenêtre puis réessayez.");
    }
  }

  void run() override {
    const std::string address = site_.launch_address();
    if (auto edge = platform::find_edge()) {
      std::error_code ec;
      const auto profile = edge_profile_dir(context_.settings);
      std::filesystem::create_directories(profile, ec);
      auto launched = platform::start_process(
          *edge, edge_app_arguments(address, platform::path_to_utf8(profile), context_.settings));
      if (launched) {
        const auto since = std::chrono::steady_clock::now();
        (void)launched->wait(-1);
        if (std::chrono::steady_clock::now() - since > kHandOverWindow) return;
        wait_until_no_page();
        return;
      }
    }
    // No Edge (or it would not start): the default browser, then the pages' presence.
    if (auto opened = platform::open_with_default_app(address); !opened) {
      throw std::runtime_error("impossible d'ouvrir le navigateur (" + opened.error() + ")");
    }
    wait_until_no_page();
  }

 private:
  void wait_until_no_page() {
    const auto since = steady_now();
    const auto limit = no_page_limit();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::chrono::milliseconds last(std::max<std::int64_t>(site_.last_page_call_ms(), since.count()));
      if (steady_now() - last > limit) return;
    }
  }

  const AppContext& context_;
  BrowserModeSite site_;
  http::Server server_;
};

}  // namespace

std::unique_ptr<WindowShell> create_window_shell(const AppContext& context, const CommandTable& commands,
                                                 const WindowOptions&) {
  auto shell = std::make_unique<EdgeWindowShell>(context, commands);
  shell->open();
  return shell;
}

}  // namespace norvane
