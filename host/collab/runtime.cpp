/*
 * Drives the collaboration server for the host commands. start locks and reads the state folder
 * and applies the owner's snapshot. It then opens an HTTP server whose request and head-check
 * callbacks both go to one CollabRouter over the shared CollabState, and records the LAN address
 * and port as the state's endpoint. stop closes the server and saves session activity, and the
 * destructor calls it. The other commands parse their JSON and forward it to the state.
 */
#include "host/collab/runtime.h"

#include "host/collab/lan_probe.h"
#include "host/platform/platform.h"

namespace norvane::collab {

std::shared_ptr<CollabState> make_default_state(StateOrigin origin) {
  CollabState::Options options;
  options.origin = std::move(origin);
  // No named folder, no state file: never one in whatever the working directory happens to be.
  options.app_data_root = platform::named_local_app_data_dir();
  return std::make_shared<CollabState>(std::move(options));
}

CollabRuntime::CollabRuntime(std::shared_ptr<CollabState> state, RuntimeOptions options)
    : state_(std::move(state)), options_(std::move(options)) {
  // Filled here so that start can always call lan_address(); a function given by the caller, as
  // tests do, is kept.
  if (!options_.lan_address) options_.lan_address = [] { return probe_lan_address(); };
}

CollabRuntime::~CollabRuntime() { stop(); }

Result<std::string> CollabRuntime::start(int port, const std::string& snapshot_json) {
  auto snapshot = parse_json(snapshot_json);
  if (!snapshot) return Failure{"Snapshot JSON invalide : " + parse_error_message(snapshot_json)};

  std::lock_guard control(control_);
  // The folder lock and the snapshot come before the server, so when another program holds the
  // state folder start fails with no port opened. A second start while running still applies the
  // new snapshot, then returns the status without restarting.
  if (auto loaded = state_->apply_snapshot_and_load(*snapshot); !loaded) return Failure{loaded.error()};
  if (server_.running()) return dump(state_->status(true));

  http::ServerOptions server_options;
  server_options.bind_address = options_.bind_address;
  // Example: port 0 becomes kDefaultPort, 47820; any other value is used as given.
  server_options.port = static_cast<std::uint16_t>(port == 0 ? kDefaultPort : port);
  server_options.port_attempts = kPortsTried;
  server_options.system_port_fallback = true;
  server_options.read_timeout_ms = options_.socket_timeout_ms;
  server_options.write_timeout_ms = options_.socket_timeout_ms;

  // Both callbacks capture the router's shared_ptr, so the router lives as long as the server
  // keeps them.
  auto router = std::make_shared<CollabRouter>(state_, options_.site, options_.extra_host);
  server_options.head_check = [router](const http::Request& request) { return router->check_head(request); };
  auto started = server_.start(server_options, [router](const http::Request& request) { return router->handle(request); });
  if (!started) {
    const std::string& why = started.error().system_message;
    switch (started.error().stage) {
      case http::StartError::Stage::bind:
        return Failure{"Impossible d'ouvrir le port Wi-Fi local : " + why};
      case http::StartError::Stage::local_address:
        return Failure{"Adresse locale indisponible : " + why};
      case http::StartError::Stage::nonblocking:
        return Failure{"Configuration socket impossible : " + why};
      case http::StartError::Stage::thread:
        return Failure{"Impossible de démarrer le serveur Wi-Fi local : " + why};
    }
  }
  // Recorded only after a successful start, with the port the server reports rather than the one
  // requested.
  state_->set_endpoint(options_.lan_address(), server_.port());
  return dump(state_->status(true));
}

void CollabRuntime::stop() {
  std::lock_guard control(control_);
  // The server stops before the save, so no request can move a session's activity after it is
  // written.
  server_.stop();
  state_->save_activity();
}

std::string CollabRuntime::status() { return dump(state_->status(server_.running())); }

Result<std::string> CollabRuntime::update_snapshot(const std::string& snapshot_json) {
  auto snapshot = parse_json(snapshot_json);
  if (!snapshot) return Failure{"Snapshot JSON invalide : " + parse_error_message(snapshot_json)};
  // The revision read under the same lock as the application: a mutation arriving in between
  // must not be reported as this snapshot's.
  const std::uint64_t revision = state_->apply_snapshot(*snapshot);
  return dump(Json{{"ok", true}, {"revision", revision}});
}

Result<std::string> CollabRuntime::update_patch(const std::string& patch_json) {
  auto patch = parse_json(patch_json);
  if (!patch) return Failure{"Modifications JSON invalides : " + parse_error_message(patch_json)};
  // Only an object reaches the state; a JSON array or number is refused here under the same French
  // prefix.
  if (!patch->is_object()) return Failure{"Modifications JSON invalides : un objet est attendu."};
  const std::optional<std::uint64_t> revision = state_->apply_patch(*patch);
  if (!revision) return dump(Json{{"ok", false}, {"republier", true}});
  return dump(Json{{"ok", true}, {"revision", *revision}});
}

std::string CollabRuntime::pull(const std::vector<std::string>& confirmed, std::optional<std::uint64_t> maj_confirmee) {
  return dump(state_->pull(confirmed, maj_confirmee));
}

void CollabRuntime::revoke(const std::string& token) { state_->revoke(token); }

}  // namespace norvane::collab
