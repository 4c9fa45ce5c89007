// The collaboration state: mirrors of the principal device's accounts, invitations, tables and
// tombstones; collaborator sessions; changes waiting to be pulled; the revision. One mutex guards
// all of it and every public operation holds it for its whole duration, state file write included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/collab/json_access.h"
#include "host/collab/throttle.h"

namespace norvane::collab {

inline constexpr std::uint16_t kDefaultPort = 47820;
inline constexpr std::uint64_t kSessionLifetimeMs = 86'400'000;
inline constexpr std::uint64_t kSessionIdleLimitMs = 300'000;
inline constexpr std::size_t kAppliedOpsKept = 1000;
inline constexpr std::size_t kDeviceLabelMaxChars = 80;

// An HTTP-shaped result: the status and the compact JSON body.
struct Outcome {
  int status = 200;
  std::string body;
};

// Folder-name rule shared with saved files: anything but ASCII letters, digits, space, "_", "-"
// and "." becomes "_"; trimmed of spaces then dots; empty or containing ".." → the default.
std::string sanitize_folder_name(std::string_view name, std::string_view fallback);

class CollabState {
 public:
  using Clock = std::function<std::uint64_t()>;

  struct Options {
    Clock clock;  // defaults to the system clock
    // Local application data folder; the file is <root>/ORVELA/<package folder>/wifi_state.json.
    // nullopt: no state file is read or written.
    std::optional<std::filesystem::path> app_data_root;
  };

  CollabState();
  explicit CollabState(Options options);

  // Host-command side.
  std::uint64_t apply_snapshot(const Json& snapshot);  // the revision it produced
  void apply_snapshot_and_load(const Json& snapshot);  // the start command: both under one lock
  void load_state_file();
  Json pull();
  Json status(bool running);
  void revoke(const std::string& token);
  void set_endpoint(const std::string& address, std::uint16_t port);
  std::uint64_t revision();
  std::optional<std::filesystem::path> state_file_path();

  // HTTP side.
  Outcome info();
  Outcome salt(std::string_view query);
  Outcome reserve_invitation(const Json& body);
  Outcome sign_in(const Json& body, const std::string& client_address);
  Outcome sign_out(const std::string& token);
  Outcome snapshot(const std::string& token);
  Outcome mutate(const std::string& token, const Json& body);

  // Every field, for tests and diagnostics (tokens included: never log it).
  Json inspect();

 private:
  struct SessionCheck {
    int status = 200;
    std::string message;
    std::size_t session_index = 0;
    Json account;
  };

  std::uint64_t now() const { return clock_(); }
  void apply_snapshot_locked(const Json& snapshot);
  void load_state_file_locked();
  void save_state_file_locked();
  std::optional<std::filesystem::path> state_file_path_locked() const;
  SessionCheck check_session_locked(const std::string& token);
  Json active_sessions_locked();
  Json* find_account_by_identifier_locked(const std::string& identifier_lower);
  Outcome sign_in_locked(const Json& body, const std::string& client_address);
  Outcome mutate_locked(const Json& session, const Json& body);
  void revoke_locked(const std::string& token);
  std::string new_token();

  Clock clock_;
  std::optional<std::filesystem::path> app_data_root_;

  std::mutex mutex_;
  std::string app_nom_ = "ORVELA";
  std::string app_version_ = "1.2.0";
  std::string identifiant_paquet_ = "com.orvela.app";
  Json structure_ = Json::object();
  Json comptes_ = Json::array();
  Json invitations_ = Json::array();
  Json tables_ = Json::object();
  Json tombstones_ = Json::array();
  Json sessions_ = Json::array();
  Json pending_ = Json::array();
  std::vector<std::string> applied_ops_;
  std::string address_ = "127.0.0.1";
  std::uint16_t port_ = kDefaultPort;
  std::uint64_t revision_ = 1;
  bool comptes_changed_ = false;
  bool invitations_changed_ = false;
  SignInThrottle throttle_;
  // The serialised tables and tombstones, reused by every snapshot request until they change:
  // collaborators poll every few seconds and the tables are by far the largest part.
  std::string tables_text_;
  std::string tombstones_text_;
  bool texts_valid_ = false;
  std::filesystem::path created_folder_;  // the state file's folder once created
};

}  // namespace norvane::collab
