// Browser mode: no window; the embedded UI and the host bridge served to a browser on this
// computer only (127.0.0.1), so a machine without a screen still runs the application.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/http/http_server.h"
#include "host/collab/static_files.h"
#include "src/main/commands.h"

namespace norvane {

// The port of installations whose browser data already lives there (they ran browser mode before
// ports were drawn: a kBrowserSecretFile of theirs exists); the Edge window's port.
inline constexpr std::uint16_t kBrowserModeDefaultPort = 47821;
// A new installation draws its own port in this range, once, and keeps it in kBrowserPortFile
// (under the local application-data folder): the browser's data belongs to that exact origin, and
// another program on this computer cannot know the port in advance.
inline constexpr std::uint16_t kBrowserPortFirst = 20000;
inline constexpr std::uint16_t kBrowserPortLast = 60000;
inline constexpr const char* kBrowserPortFile = "ORVELA/com.orvela.norvane/browser_mode_port";
inline constexpr const char* kHostInvokePath = "/__host/invoke";
inline constexpr const char* kHostTokenHeader = "x-orvela-host-token";
// Pages of the Edge window say every kPresenceIntervalSeconds that they are still open.
inline constexpr const char* kHostPresencePath = "/__host/presence";
inline constexpr int kPresenceIntervalSeconds = 15;
// The bridge carries whole files as Base64 (a PDF, a backup), so browser mode reads far larger
// bodies than the collaboration server; it listens on 127.0.0.1 only and checks Host, Origin and
// its token from the head, before reading a command's body.
inline constexpr std::size_t kBrowserModeMaxBodyBytes = std::size_t{64} << 20;
// Two whole calls at once; every client is this computer, so one address holds them all.
inline constexpr std::size_t kBrowserModeMaxBufferedBytes = 2 * kBrowserModeMaxBodyBytes;


// The secrets of one run: the bridge token, the one-time launch code and the cookie secret. Browser
// mode draws all three anew each run, so a cookie of an earlier run opens nothing.
struct BrowserModeKeys {
  std::string token;
  std::string launch_code;
  std::string cookie_secret;
};

// Three fresh secrets from the system's secure source (64, 32 and 64 hex characters).
BrowserModeKeys new_browser_mode_keys();

// Answers every request of browser mode. Only requests addressed to 127.0.0.1:<port> or
// localhost:<port> are served (a page elsewhere cannot reach the bridge through DNS
// rebinding). Pages of the application need this run's cookie, or the launch code once (and no
// longer once the cookie has opened a page); the bridge needs the token of such a page and, when
// the browser sends one, this server's own Origin.
class BrowserModeSite {
 public:
  // `announce_presence`: pages also call kHostPresencePath regularly, so that the host can tell
  // when none is open any more (the Edge window when Edge handed it to a running instance).
  BrowserModeSite(const CommandTable& commands, std::uint16_t port, BrowserModeKeys keys, bool announce_presence = false);
  http::Response handle(const http::Request& request) const;
  // For the server's head check: every request but an authorised bridge call is answered from
  // its head, so that no one else makes the server read a large body.
  std::optional<http::Response> check_head(const http::Request& request) const;
  const std::string& token() const { return keys_.token; }
  // http://127.0.0.1:<port>/?lancement=<code>: the address to open, printed at start.
  std::string launch_address() const;
  // Steady-clock milliseconds of the last authorised call or presence of a page; 0 before any.
  std::int64_t last_page_call_ms() const { return last_page_call_ms_.load(); }

 private:
  http::Response page(const http::Request& request) const;
  http::Response invoke(const http::Request& request) const;
  http::Response presence(const http::Request& request) const;
  void page_called() const;
  std::optional<http::Response> refuse_call(const http::Request& request) const;
  bool own_host(const std::string& host) const;
  bool own_origin(const std::string& origin) const;

  const CommandTable& commands_;
  std::uint16_t port_;
  BrowserModeKeys keys_;
  std::string cookie_name_;
  mutable std::atomic<bool> launch_code_used_{false};
  mutable std::atomic<std::int64_t> last_page_call_ms_{0};
  http::StaticSite site_;
};

// The listening options of browser mode: 127.0.0.1, exactly `port`, the larger body cap, the
// site's head check.
http::ServerOptions browser_mode_server_options(const BrowserModeSite& site, std::uint16_t port);

// The port of this installation's browser mode: the one kept in kBrowserPortFile under
// `app_data_root`; else kBrowserModeDefaultPort for an installation that already has browser data
// there; else one drawn by `draw` until `is_free` says it is, then kept. Without a folder,
// kBrowserModeDefaultPort. A port that could not be kept serves this run (reported on stderr).
std::uint16_t installation_browser_port(const std::optional<std::filesystem::path>& app_data_root,
                                        const std::function<bool(std::uint16_t)>& is_free,
                                        const std::function<std::uint16_t()>& draw);
// The same with the local application-data folder, a port free on 127.0.0.1, a secure draw.
std::uint16_t installation_browser_port();

// Runs browser mode on `port` until Ctrl+C or a termination request. Returns the process exit code.
int run_browser_mode(const CommandTable& commands, std::uint16_t port);

}  // namespace norvane
