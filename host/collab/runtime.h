// What the collaboration host commands drive: the server's running flag, its listener, and the
// shared collaboration state. Every method returns a result text (JSON) or a French error text.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/http/http_server.h"
#include "host/collab/router.h"
#include "host/collab/state.h"
#include "host/collab/static_files.h"

namespace norvane::collab {

inline constexpr int kPortsTried = 10;

struct RuntimeOptions {
  std::string bind_address = "0.0.0.0";           // all interfaces; tests use 127.0.0.1
  std::function<std::string()> lan_address;        // defaults to probe_lan_address()
  http::StaticSite site;                           // embedded UI files, fallback folder, marker
  int socket_timeout_ms = http::kSocketTimeoutMs;
  std::string extra_host;                          // one more name accepted in Host (end-to-end tests)
};

class CollabRuntime {
 public:
  CollabRuntime(std::shared_ptr<CollabState> state, RuntimeOptions options);
  ~CollabRuntime();

  // demarrer_serveur_wifi; refused while another program holds the state folder.
  Result<std::string> start(int port, const std::string& snapshot_json);
  void stop();                                                       // arreter_serveur_wifi
  std::string status();                                              // etat_serveur_wifi
  Result<std::string> update_snapshot(const std::string& snapshot_json);   // maj_snapshot_wifi
  // maj_patch_wifi: {"ok":true,"revision":N}, or {"ok":false,"republier":true} while the server
  // holds no snapshot of this run (the owner then publishes a whole one).
  Result<std::string> update_patch(const std::string& patch_json);
  // tirer_mutations_wifi: `confirmed` lists the op_uuids the principal device has written since
  // its previous pull; they leave the queue, every other entry is returned again.
  std::string pull(const std::vector<std::string>& confirmed = {}, std::optional<std::uint64_t> maj_confirmee = std::nullopt);
  void revoke(const std::string& token);                             // revoquer_session_wifi

  bool running() const { return server_.running(); }
  CollabState& state() { return *state_; }

 private:
  std::shared_ptr<CollabState> state_;
  RuntimeOptions options_;
  std::mutex control_;  // serialises start and stop; never held together with anything the server takes
  http::Server server_;
};

// The default wiring: the state folder of `origin` under the local application data folder.
std::shared_ptr<CollabState> make_default_state(StateOrigin origin = window_origin());

}  // namespace norvane::collab
