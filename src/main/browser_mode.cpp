#include "src/main/browser_mode.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include <nlohmann/json.hpp>

#include "host/platform/platform.h"
#include "src/main/embedded_site.h"
#include "src/main/window.h"

namespace norvane {

namespace {

http::Response json_error(int status, const std::string& message) {
  nlohmann::json body{{"ok", false}, {"erreur", message}};
  return http::json_response(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool constant_time_equal(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::string& probe = a.size() == b.size() ? b : a;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ probe[i]);
  return diff == 0;
}

BrowserModeSite::BrowserModeSite(const CommandTable& commands, std::uint16_t port, std::string token)
    : commands_(commands), port_(port), token_(std::move(token)) {
  site_.embedded = embedded_asset_lookup();
  site_.marker_meta = "<meta name=\"orvela-host-token\" content=\"" + token_ + "\" />";
}

bool BrowserModeSite::own_host(const std::string& host) const {
  const std::string h = lower(host);
  const std::string port = ":" + std::to_string(port_);
  return h == "127.0.0.1" + port || h == "localhost" + port;
}

bool BrowserModeSite::own_origin(const std::string& origin) const {
  const std::string o = lower(origin);
  return o.rfind("http://", 0) == 0 && own_host(o.substr(7));
}

http::Response BrowserModeSite::handle(const http::Request& request) const {
  if (!own_host(request.header("host"))) return http::text_response(403, "Forbidden");
  if (request.path == kHostInvokePath) return invoke(request);
  if (request.path.rfind("/__host/", 0) == 0) return json_error(404, "Ressource de l'hôte introuvable.");
  if (request.method != "GET" && request.method != "HEAD") return http::text_response(405, "Method Not Allowed");
  // Every address of the application gets the start page with this run's token, including
  // /index.html itself.
  http::Response response = request.path == "/index.html" ? site_.start_page() : site_.serve(request);
  response.extra_headers.emplace_back("Content-Security-Policy", window_content_security_policy());
  response.extra_headers.emplace_back("X-Content-Type-Options", "nosniff");
  return response;
}

http::Response BrowserModeSite::invoke(const http::Request& request) const {
  if (request.method != "POST") return json_error(405, "Méthode non autorisée.");
  const std::string& origin = request.header("origin");
  if (!origin.empty() && !own_origin(origin)) return json_error(403, "Origine refusée.");
  const std::string& token = request.header(kHostTokenHeader);
  if (token.empty() || !constant_time_equal(token, token_)) return json_error(401, "Jeton de l'hôte manquant ou invalide.");
  // The server reads at most kBrowserModeMaxBodyBytes: a longer call would arrive cut and fail to parse.
  const std::string& announced = request.header("content-length");
  if (!announced.empty() && announced.find_first_not_of("0123456789") == std::string::npos &&
      (announced.size() > 12 || std::stoull(announced) > request.body.size())) {
    return json_error(400, "Appel de l'hôte trop volumineux ou incomplet (" +
                               std::to_string(kBrowserModeMaxBodyBytes >> 20) + " Mio au plus en mode navigateur).");
  }
  nlohmann::json call = nlohmann::json::parse(request.body, nullptr, false);
  if (call.is_discarded() || !call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    return json_error(400, "Appel de l'hôte invalide.");
  }
  const std::string command = call["cmd"].get<std::string>();
  const nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
  CommandResult result = commands_.invoke(command, args);
  if (result.kind() == CommandResult::Kind::UnknownCommand) return json_error(404, result.error_text());
  if (!result.ok()) return json_error(400, result.error_text());
  auto value = result.value();
  nlohmann::json body{{"ok", true}, {"resultat", value ? nlohmann::json(*value) : nlohmann::json(nullptr)}};
  return http::json_response(200, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

http::ServerOptions browser_mode_server_options(std::uint16_t port) {
  http::ServerOptions options;
  options.bind_address = "127.0.0.1";
  options.port = port;
  // The port never changes silently: the browser's storage belongs to this exact origin.
  options.port_attempts = 1;
  options.system_port_fallback = false;
  options.max_body_bytes = kBrowserModeMaxBodyBytes;
  return options;
}

int run_browser_mode(const CommandTable& commands, std::uint16_t port) {
  platform::block_termination_signals();
  BrowserModeSite site(commands, port, platform::secure_random_hex(32));
  http::Server server;
  if (auto failure = server.start(browser_mode_server_options(port),
                                  [&site](const http::Request& r) { return site.handle(r); })) {
    std::cerr << "ORVELA Norvane : impossible d'écouter sur 127.0.0.1:" << port << " (" << failure->system_message
              << "). Le port est peut-être déjà utilisé : fermer l'autre instance ou choisir un autre port avec "
                 "--port N (les données du navigateur sont liées au port).\n";
    return 1;
  }
  std::cout << "ORVELA Norvane — mode navigateur : http://127.0.0.1:" << port << "/" << std::endl;
  std::cout << "Ouvrez cette adresse dans un navigateur de cet ordinateur. Ctrl+C pour arrêter." << std::endl;
  platform::wait_for_termination_signal();
  server.stop();
  return 0;
}

}  // namespace norvane
