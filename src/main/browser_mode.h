// Browser mode: no window; the embedded UI and the host bridge served to a browser on this
// computer only (127.0.0.1), so a machine without a screen still runs the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/http/http_server.h"
#include "host/collab/static_files.h"
#include "src/main/commands.h"

namespace norvane {

inline constexpr std::uint16_t kBrowserModeDefaultPort = 47821;
inline constexpr const char* kHostInvokePath = "/__host/invoke";
inline constexpr const char* kHostTokenHeader = "x-orvela-host-token";
// The bridge carries whole files as Base64 (a PDF, a backup), so browser mode reads far larger
// bodies than the collaboration server; it listens on 127.0.0.1 only and checks Host, Origin and
// its token before reading a command.
inline constexpr std::size_t kBrowserModeMaxBodyBytes = std::size_t{64} << 20;

// The listening options of browser mode: 127.0.0.1, exactly `port`, the larger body cap.
http::ServerOptions browser_mode_server_options(std::uint16_t port);

// Answers every request of browser mode. Only requests addressed to 127.0.0.1:<port> or
// localhost:<port> are served (a page elsewhere cannot reach the bridge through DNS
// rebinding); the bridge also needs the per-run token of the start page and, when the browser
// sends one, this server's own Origin.
class BrowserModeSite {
 public:
  BrowserModeSite(const CommandTable& commands, std::uint16_t port, std::string token);
  http::Response handle(const http::Request& request) const;
  const std::string& token() const { return token_; }

 private:
  http::Response invoke(const http::Request& request) const;
  bool own_host(const std::string& host) const;
  bool own_origin(const std::string& origin) const;

  const CommandTable& commands_;
  std::uint16_t port_;
  std::string token_;
  http::StaticSite site_;
};

// Runs browser mode until Ctrl+C or a termination request. Returns the process exit code.
int run_browser_mode(const CommandTable& commands, std::uint16_t port);

// Equal texts, in a time that does not depend on where they differ.
bool constant_time_equal(const std::string& a, const std::string& b);

}  // namespace norvane
