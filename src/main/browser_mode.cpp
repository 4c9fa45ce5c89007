#include "src/main/browser_mode.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "host/collab/runtime.h"
#include "host/collab/state.h"
#include "host/common/text.h"
#include "host/http/request_reader.h"
#include "host/platform/net.h"
#include "host/platform/platform.h"
#include "src/main/bridge.h"
#include "src/main/browser_launch.h"
#include "src/main/embedded_site.h"
#include "src/main/window.h"

namespace norvane {

using text::constant_time_equal;

namespace {

http::Response json_error(int status, const std::string& message) {
  nlohmann::json body{{"ok", false}, {"erreur", message}};
  return http::json_response(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

constexpr const char* kUseThePrintedAddress =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\" /><title>ORVELA Norvane</title></head>"
    "<body><h1>ORVELA Norvane</h1><p>Pour ouvrir l'application dans ce navigateur, utilisez l'adresse complète "
    "affichée au lancement de « norvane --serve » : elle contient un code de lancement à usage unique.</p>"
    "<p>Chaque lancement affiche une nouvelle adresse : l'accès obtenu lors d'un lancement précédent, "
    "favoris compris, ne vaut plus.</p></body></html>";

// The addresses answered with the start page: "/", "/index.html" and every address of the
// application (no "." in its last segment).
bool is_page_path(const std::string& path) {
  if (path == "/index.html") return true;
  std::size_t slash = path.rfind('/');
  return path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
}

// Inline, after the token's meta tag: the page's own code knows nothing of the window it is in.
std::string presence_script() {
  return std::string("<script>(() => { const t = document.querySelector('meta[name=\"orvela-host-token\"]').content; "
                     "const say = () => fetch('") +
         kHostPresencePath + "', { method: 'POST', headers: { 'X-Orvela-Host-Token': t } }).catch(() => {}); say(); "
         "setInterval(say, " + std::to_string(kPresenceIntervalSeconds * 1000) + "); })();</script>";
}

}  // namespace

BrowserModeSite::BrowserModeSite(const CommandTable& commands, std::uint16_t port, BrowserModeKeys keys,
                                 bool announce_presence)
    : commands_(commands), port_(port), keys_(std::move(keys)), cookie_name_(browser_cookie_name(port)) {
  site_.embedded = embedded_asset_lookup();
  site_.marker_meta = "<meta name=\"orvela-host-token\" content=\"" + keys_.token + "\" />";
  if (announce_presence) site_.marker_meta += presence_script();
  site_.page_policy = window_content_security_policy();
}

std::string BrowserModeSite::launch_address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?" + kLaunchQueryKey + "=" + keys_.launch_code;
}

bool BrowserModeSite::own_host(const std::string& host) const {
  const std::string h = text::to_lower_ascii(host);
  const std::string port = ":" + std::to_string(port_);
  return h == "127.0.0.1" + port || h == "localhost" + port;
}

bool BrowserModeSite::own_origin(const std::string& origin) const {
  const std::string o = text::to_lower_ascii(origin);
  return o.rfind("http://", 0) == 0 && own_host(o.substr(7));
}

http::Response BrowserModeSite::handle(const http::Request& request) const {
  if (!own_host(request.header("host"))) return http::text_response(403, "Forbidden");
  if (request.path == kHostInvokePath) return invoke(request);
  if (request.path == kHostPresencePath) return presence(request);
  if (request.path.rfind("/__host/", 0) == 0) return json_error(404, "Ressource de l'hôte introuvable.");
  if (request.method != "GET" && request.method != "HEAD") return http::text_response(405, "Method Not Allowed");
  // The files besides the start page are the public UI; only the page carries the token.
  if (is_page_path(request.path)) return page(request);
  return site_.serve(request);
}

http::Response BrowserModeSite::page(const http::Request& request) const {
  const std::string cookie = cookie_value(request.header("cookie"), cookie_name_);
  if (!cookie.empty() && constant_time_equal(cookie, keys_.cookie_secret)) {
    // Signed in: the printed code, wherever else it was seen, opens nothing any more.
    launch_code_used_.store(true);
    return site_.start_page();
  }
  // The launch code opens one GET, once; that answer sets the cookie for the following ones. A
  // cookie of the session only: its secret dies with this run anyway.
  const std::string code = query_value(request.query, kLaunchQueryKey);
  if (request.method == "GET" && !code.empty() && constant_time_equal(code, keys_.launch_code) &&
      !launch_code_used_.exchange(true)) {
    http::Response response = site_.start_page();
    response.extra_headers.emplace_back("Set-Cookie",
                                        cookie_name_ + "=" + keys_.cookie_secret + "; Path=/; HttpOnly; SameSite=Strict");
    return response;
  }
  http::Response refused{403, "text/html; charset=utf-8", kUseThePrintedAddress, {}, {}};
  refused.extra_headers.emplace_back("Content-Security-Policy", site_.page_policy);
  return refused;
}

std::optional<http::Response> BrowserModeSite::refuse_call(const http::Request& request) const {
  if (request.method != "POST") return json_error(405, "Méthode non autorisée.");
  const std::string& origin = request.header("origin");
  if (!origin.empty() && !own_origin(origin)) return json_error(403, "Origine refusée.");
  const std::string& token = request.header(kHostTokenHeader);
  if (token.empty() || !constant_time_equal(token, keys_.token)) return json_error(401, "Jeton de l'hôte manquant ou invalide.");
  return std::nullopt;
}

std::optional<http::Response> BrowserModeSite::check_head(const http::Request& request) const {
  if (own_host(request.header("host")) && request.path == kHostInvokePath && !refuse_call(request)) return std::nullopt;
  return handle(request);  // answered without a body, exactly as with one
}

void BrowserModeSite::page_called() const {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  last_page_call_ms_.store(std::max<std::int64_t>(1, now.count()));
}

http::Response BrowserModeSite::presence(const http::Request& request) const {
  if (auto refused = refuse_call(request)) return *refused;
  page_called();
  return http::Response{204, "text/plain; charset=utf-8", "", {}, {}};
}

http::Response BrowserModeSite::invoke(const http::Request& request) const {
  if (auto refused = refuse_call(request)) return *refused;
  page_called();
  // The server hands over only whole calls: one past kBrowserModeMaxBodyBytes is answered 413
  // there, one cut short 408 or not at all.
  const CommandResult result = run_bridge_call(commands_, request.body);
  const int status = result.ok() ? 200 : result.kind() == CommandResult::Kind::UnknownCommand ? 404 : 400;
  return http::json_response(status, bridge_reply_json(result));
}

http::ServerOptions browser_mode_server_options(const BrowserModeSite& site, std::uint16_t port) {
  http::ServerOptions options;
  options.head_check = [&site](const http::Request& r) { return site.check_head(r); };
  options.bind_address = "127.0.0.1";
  options.port = port;
  // The port never changes silently: the browser's storage belongs to this exact origin.
  options.port_attempts = 1;
  options.system_port_fallback = false;
  options.max_body_bytes = kBrowserModeMaxBodyBytes;
  options.max_buffered_bytes = kBrowserModeMaxBufferedBytes;
  options.max_buffered_bytes_per_client = kBrowserModeMaxBufferedBytes;
  options.max_connections_per_client = options.max_connections;
  return options;
}

BrowserModeKeys new_browser_mode_keys() {
  return {platform::secure_random_hex(32), platform::secure_random_hex(16), platform::secure_random_hex(32)};
}

namespace {

std::optional<std::uint16_t> read_port(const std::filesystem::path& file) {
  const auto text = platform::read_whole_file(file);
  if (!text) return std::nullopt;
  const std::string digits = http::trim(*text);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The collaboration server's own ports: a browser-mode port there would push it off its usual one.
bool collab_port(std::uint16_t port) {
  return port >= collab::kDefaultPort && port < collab::kDefaultPort + collab::kPortsTried;
}

constexpr int kPortDraws = 64;

}  // namespace

std::uint16_t installation_browser_port(const std::optional<std::filesystem::path>& app_data_root,
                                        const std::function<bool(std::uint16_t)>& is_free,
                                        const std::function<std::uint16_t()>& draw) {
  if (!app_data_root || app_data_root->empty()) return kBrowserModeDefaultPort;
  const std::filesystem::path file = *app_data_root / kBrowserPortFile;
  if (auto kept = read_port(file)) return *kept;
  std::error_code ec;
  std::uint16_t port = kBrowserModeDefaultPort;
  if (!std::filesystem::exists(*app_data_root / kBrowserSecretFile, ec)) {
    std::optional<std::uint16_t> drawn;
    for (int i = 0; i < kPortDraws && !drawn; ++i) {
      const std::uint16_t candidate = draw();
      if (candidate >= kBrowserPortFirst && candidate <= kBrowserPortLast && !collab_port(candidate) && is_free(candidate)) {
        drawn = candidate;
      }
    }
    // Nothing free after all these draws: this run only, on the usual port; the next one draws again.
    if (!drawn) return kBrowserModeDefaultPort;
    port = *drawn;
  }
  const std::filesystem::path folder = file.parent_path();
  if (std::filesystem::create_directories(folder, ec)) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  if (auto kept = platform::write_file_durably(file, std::to_string(port) + "\n"); !kept) {
    std::cerr << "ORVELA Norvane : le port du mode navigateur n'a pas pu être enregistré (" << kept.error()
              << ") ; il servira pour ce lancement seulement.\n";
  }
  return port;
}

std::uint16_t installation_browser_port() {
  platform::net::ensure_initialised();
  return installation_browser_port(
      platform::named_local_app_data_dir(),
      [](std::uint16_t port) { return platform::net::listen_tcp4("127.0.0.1", port, 1).ok(); },
      [] {
        std::uint8_t bytes[4];
        platform::secure_random_bytes(bytes, sizeof bytes);
        const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        return static_cast<std::uint16_t>(kBrowserPortFirst + value % (kBrowserPortLast - kBrowserPortFirst + 1u));
      });
}

int run_browser_mode(const CommandTable& commands, std::uint16_t port) {
  platform::block_termination_signals();
  // Every secret new each run: a cookie of an earlier run opens nothing, the printed address is
  // the way in.
  auto site = std::make_shared<BrowserModeSite>(commands, port, new_browser_mode_keys());
  http::ServerOptions options = browser_mode_server_options(*site, port);
  // The server's threads share the site: a request still being served at Ctrl+C never finds it gone.
  options.head_check = [site](const http::Request& r) { return site->check_head(r); };
  http::Server server;
  auto started = server.start(options, [site](const http::Request& r) { return site->handle(r); });
  if (!started) {
    std::cerr << "ORVELA Norvane : impossible d'écouter sur 127.0.0.1:" << port << " (" << started.error().system_message
              << "). Le port est peut-être déjà utilisé : fermer l'autre instance ou choisir un autre port avec "
                 "--port N (les données du navigateur sont liées au port).\n";
    return 1;
  }
  // The address alone on standard output, for whoever launches the program (scripts, a host
  // that opens it); the explanation goes to the error stream.
  std::cerr << "ORVELA Norvane — mode navigateur. Ouvrez l'adresse ci-dessous dans un navigateur de cet ordinateur "
               "(son code ne sert qu'une fois ; ce navigateur garde l'accès jusqu'à l'arrêt, et chaque lancement "
               "affiche une nouvelle adresse). Ctrl+C pour arrêter."
            << std::endl;
  std::cout << site->launch_address() << std::endl;
  platform::wait_for_termination_signal();
  if (!server.stop()) {
    // A call still running after the wait uses the command table, which leaves with this
    // function: end the process here rather than under it.
    std::cerr << "ORVELA Norvane : un appel en cours n'a pas fini à temps ; arrêt sans l'attendre." << std::endl;
    std::_Exit(0);
  }
  return 0;
}

}  // namespace norvane
