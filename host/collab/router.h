// The collaboration routes: the JSON API under /api/wifi/ and, for every other GET or HEAD,
// the user interface's files with the collaborator marker in the start page.
#pragma once

#include <memory>
#include <string>

#include "host/http/http_server.h"
#include "host/collab/state.h"
#include "host/collab/static_files.h"

namespace norvane::collab {

inline constexpr const char* kWifiHostMeta = R"(<meta name="orvela-wifi-host" content="1" />)";
inline constexpr const char* kJoinPath = "/rejoindre-equipe";

// The token of an "Authorization: Bearer <token>" header ("bearer" accepted too), or "".
std::string bearer_token(const http::Request& request);

class CollabRouter {
 public:
  CollabRouter(std::shared_ptr<CollabState> state, http::StaticSite site);
  http::Response handle(const http::Request& request) const;

 private:
  std::shared_ptr<CollabState> state_;
  http::StaticSite site_;
};

}  // namespace norvane::collab
