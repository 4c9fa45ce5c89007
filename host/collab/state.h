// The collaboration state: mirrors of the principal device's accounts, invitations, tables, day closes and
// tombstones; collaborator sessions; changes waiting to be pulled; the revision. One mutex guards
// all of it and every public operation holds it for its whole duration, state file write included;
// an accepted change then waits, outside the lock, for its journal line to reach the disk.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/collab/json_access.h"
#include "host/collab/state_journal.h"
#include "host/collab/throttle.h"

namespace norvane::collab {

inline constexpr std::uint16_t kDefaultPort = 47820;
inline constexpr std::uint64_t kSessionLifetimeMs = 86'400'000;
inline constexpr std::uint64_t kSessionIdleLimitMs = 300'000;
inline constexpr std::size_t kAppliedOpsKept = 1000;
inline constexpr std::size_t kDeviceLabelMaxChars = 80;
inline constexpr std::size_t kTombstonesKept = 2000;           // the newest, as in the local store
inline constexpr std::size_t kSessionsKept = 200;              // least recently active dropped first
inline constexpr std::size_t kPendingMaxEntries = 10'000;      // beyond: 503, never a silent drop
inline constexpr std::size_t kPendingMaxBytes = 64u << 20;
inline constexpr std::size_t kJournalCompactLines = 4096;      // then the state file absorbs the journal
inline constexpr std::size_t kJournalCompactBytes = 8u << 20;

// The only tables collaborators may change, and the roles the server knows (any other is a reader).
bool is_module_table(std::string_view table);
std::string effective_role(const Json& account);

// An HTTP-shaped result: the status and the compact JSON body.
struct Outcome {
  int status = 200;
  std::string body;
};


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

  // Host-command side. The state file (and its journal) is read once per run, at the first
  // operation that needs it; later calls merge nothing over the live state.
  std::uint64_t apply_snapshot(const Json& snapshot);  // the revision it produced
  void apply_snapshot_and_load(const Json& snapshot);  // the start command: both under one lock
  void load_state_file();
  // Pending changes stay queued until the principal device confirms it has written them: every
  // pull returns every unconfirmed entry, oldest first, after removing those whose `op_uuid` is in
  // `confirmed` (the UI's write path is idempotent on op_uuid, so an entry seen twice is harmless).
  // `comptes_maj` / `invitations_maj` likewise come back with every pull, under `maj_sequence`,
  // until a pull passes that sequence as `maj_confirmee`.
  Json pull(const std::vector<std::string>& confirmed = {}, std::optional<std::uint64_t> maj_confirmee = std::nullopt);
  Json status(bool running);
  void revoke(const std::string& token);
  // A session's last activity is kept in memory between saves of the state file; this writes it
  // (when the file was read this run), so that a restart soon after does not end as idle a phone
  // that was active a moment before. The runtime calls it when the server stops.
  void save_activity();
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
  // An accepted change not yet confirmed by the principal device (a mutation record).
  struct PendingEntry {
    Json record;
    std::size_t bytes = 0;  // its compact JSON size, for the queue's bound
  };

  std::uint64_t now() const { return clock_(); }
  void apply_snapshot_locked(const Json& snapshot);
  void replay_pending_locked(Json& tables) const;
  SessionCheck check_session_locked(const std::string& token);
  Json active_sessions_locked();
  void prune_sessions_locked();
  void cap_sessions_locked(std::size_t kept);
  Json* find_account_by_identifier_locked(const std::string& identifier_lower);
  Outcome sign_in_locked(const Json& body, const std::string& client_address);
  Outcome mutate_locked(const Json& account, const std::string& user, const Json& body, std::uint64_t& wait_for);
  void accept_locked(const std::string& op_uuid, Json mutation_record, std::uint64_t& wait_for);
  bool op_known_locked(const std::string& op_uuid) const;
  void remember_applied_locked(const std::string& op_uuid);
  void add_pending_locked(Json record, std::size_t bytes);
  void revoke_locked(const std::string& token);
  void end_session_locked(Json& session);  // ended by the server's checks: revoked, and saved
  void mark_invitations_changed_locked();
  void set_invitation_status_locked(Json& invitation, const char* statut);
  std::string new_token();

  // The state file and its journal (state_file.cpp).
  std::optional<std::filesystem::path> state_file_path_locked() const;
  void ensure_loaded_locked();
  void merge_state_document_locked(const Json& doc);
  void merge_copies_locked(const Json& doc);
  std::uint64_t replay_journal_locked(const std::filesystem::path& journal, std::uint64_t absorbed_seq);
  void save_state_file_locked();  // the whole state file, absorbing the journal
  std::uint64_t journal_locked(std::string line_without_seq);  // the line's sequence number, 0 if none
  void set_aside_damaged(const std::filesystem::path& path, const char* what) const;

  Clock clock_;
  std::optional<std::filesystem::path> app_data_root_;

  std::mutex mutex_;
  std::string app_nom_ = "ORVELA";
  std::string app_version_ = "1.2.0";
  std::string identifiant_paquet_ = "com.orvela.app";
  Json structure_ = Json::object();
  Json clotures_caisse_ = Json::array();  // mirrored like structure_: never in the state file
  Json comptes_ = Json::array();
  Json invitations_ = Json::array();
  Json tables_ = Json::object();
  Json tombstones_ = Json::array();
  Json sessions_ = Json::array();
  std::deque<PendingEntry> pending_;
  std::size_t pending_bytes_ = 0;
  std::unordered_set<std::string> pending_ops_;
  std::deque<std::string> applied_ops_;
  std::unordered_set<std::string> applied_index_;
  std::string address_ = "127.0.0.1";
  std::uint16_t port_ = kDefaultPort;
  std::uint64_t revision_ = 1;
  bool comptes_changed_ = false;
  bool invitations_changed_ = false;
  std::uint64_t maj_sequence_ = 0;  // raised by every change of the two flags above; never moves backwards
  SignInThrottle throttle_;
  // The serialised tables, tombstones and day closes, reused by every snapshot request until they change:
  // collaborators poll every few seconds and the tables are by far the largest part.
  std::string tables_text_;
  std::string tombstones_text_;
  std::string clotures_text_;
  bool texts_valid_ = false;
  bool loaded_ = false;                       // the state file was read (once per run)
  std::optional<std::filesystem::path> state_path_;  // fixed at that reading
  std::uint64_t seq_ = 0;                     // last journal line queued
  StateJournal journal_;
};

}  // namespace norvane::collab
