// The collaboration routes: the JSON API under /api/wifi/ and, for every other GET or HEAD,
// the user interface's files with the collaborator marker in the start page.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>

#include "host/http/http_server.h"
#include "host/collab/state.h"
#include "host/collab/static_files.h"

namespace norvane::collab {

inline constexpr const char* kWifiHostMeta = R"(<meta name="orvela-wifi-host" content="1" />)";
inline constexpr const char* kJoinPath = "/rejoindre-equipe";
inline constexpr const char* kOutsideNetwork =
    "Accès refusé : seuls les appareils du réseau local de l'hôtel peuvent joindre ce serveur.";
inline constexpr const char* kWrongHost =
    "Adresse refusée : ouvrez le serveur Wi-Fi par l'adresse affichée sur l'ordinateur principal.";

// The revision of "depuis=<R>" in a query; nullopt when absent or not an unsigned integer.
std::optional<std::uint64_t> depuis_of(std::string_view query);

// A reply as the routes send it: the HTTP status of its refusal (200 when accepted) and its body,
// gzip-compressed when `gzip`.
struct WireReply {
  int status = 200;
  std::string body;
  bool gzip = false;
};
// 400 invalid, 401 not signed in, 403 forbidden, 404 not found, 409 conflict, 429 too many
// attempts, 503 unavailable (the only refusal a phone keeps its change for and retries).
int http_status(Refusal why);
WireReply on_the_wire(Reply reply);

// The token of an "Authorization: Bearer <token>" header ("bearer" accepted too), or "".
std::string bearer_token(const http::Request& request);

class CollabRouter {
 public:
  // `extra_host`: one more host name accepted in Host besides the shown address, 127.0.0.1 and
  // localhost (end-to-end tests reach the server under a name of their own); "" for none.
  CollabRouter(std::shared_ptr<CollabState> state, http::StaticSite site, std::string extra_host = {});
  // Once the head is in, before any body is read: devices outside the local network, and requests
  // that name another host, are refused (403, French `erreur`).
  std::optional<http::Response> check_head(const http::Request& request) const;
  http::Response handle(const http::Request& request) const;

 private:
  std::shared_ptr<CollabState> state_;
  http::StaticSite site_;
  std::string extra_host_;
};

}  // namespace norvane::collab
