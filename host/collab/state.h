// The collaboration state: mirrors of the principal device's accounts, invitations, tables, day closes,
// hotel day settings and tombstones; collaborator sessions; changes waiting to be pulled; the revision. One mutex guards
// all of it and every public operation holds it for its whole duration, state file write included;
// an accepted change then waits, outside the lock, for its journal line to reach the disk, and is
// taken back if it cannot.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/collab/change_history.h"
#include "host/collab/json_access.h"
#include "host/collab/shared_answer.h"
#include "host/collab/state_journal.h"
#include "host/collab/table_mirror.h"
#include "host/collab/throttle.h"
#include "host/common/result.h"
#include "host/platform/file_lock.h"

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
inline constexpr int kSnapshotAnswersPerSession = 2;           // at once; a third is refused with 503
inline constexpr std::uint64_t kDiskRetryMs = 5'000;           // after a failed write, the next attempt to recover
inline constexpr std::size_t kDeltaAnswersKept = 8;            // answers "since R" of the current revision, kept for other phones

inline constexpr const char* kDiskFullAnswer =
    "Espace disque insuffisant sur l'ordinateur principal : la modification reste sur le téléphone.";
inline constexpr const char* kStateFolderBusy =
    "Un autre ORVELA Norvane utilise déjà ces données de collaboration : fermez-le d'abord.";
inline constexpr const char* kWrongCredentials = "Identifiant, mot de passe ou PIN incorrect.";
inline constexpr const char* kPageOutdated = "Mettez à jour la page (rechargez-la) : l'ordinateur principal a été mis à jour.";

// The only tables collaborators may change, and the roles the server knows (any other is a reader).
bool is_module_table(std::string_view table);
std::string effective_role(const Json& account);

// Why the state turns a request down, in its own terms; the routes give each its HTTP status.
enum class Refusal {
  invalid,            // can never pass as sent: missing fields, an invitation spent, a page too old
  not_signed_in,      // no session or an ended one, wrong credentials, a spent sign-in attempt
  forbidden,          // the role or the account does not allow it
  not_found,          // an invitation code nobody holds
  conflict,           // the record changed or was deleted since the phone read it
  too_many_attempts,  // past a limit per address, identifier or account
  unavailable,        // may pass later: the queue full, the disk refusing, too many answers at once
};

// An accepted request's document: compact JSON, keys in byte order (gzip-compressed when `gzip`).
// A snapshot answer comes as `parts` instead, to be sent in order: texts shared by every reader
// of its revision around the reader's own, so that no answer copies the whole snapshot.
struct Document {
  std::string body;
  bool gzip = false;
  SharedParts parts;  // when not empty, the body is these and `body` is empty
};
// A refused one: why, and the document that says so (`erreur`, and for a conflict what it is with).
struct Refused {
  Refusal why;
  std::string body;
};
using Reply = Result<Document, Refused>;

// Which database the phones' changes belong to: the desktop window's, or that of browser mode on
// one port (each origin has an IndexedDB of its own). Each has its own state folder, so that two
// databases never share one queue.
struct StateOrigin {
  std::string folder = "collab-fenetre";
  // The window's state once lived in the package folder itself: read it there when the folder is new.
  bool reads_former_file = true;
};
StateOrigin window_origin();
StateOrigin browser_port_origin(std::uint16_t port);

class CollabState {
 public:
  using Clock = std::function<std::uint64_t()>;
  using FileWriter = std::function<Status(const std::filesystem::path&, std::string_view)>;

  struct Options {
    Clock clock;  // defaults to the system clock
    // Local application data folder; the state folder is <root>/ORVELA/<package folder>/<origin folder>/.
    // nullopt: no state file is read or written.
    std::optional<std::filesystem::path> app_data_root;
    StateOrigin origin;
    // The journal's file and the state file's writer: the disk's unless a test fails them.
    std::function<std::unique_ptr<JournalFile>()> journal_file;
    FileWriter write_file;
    SignInLimits limits;
    // Tests: runs while a snapshot answer holds one of its session's slots, outside the state lock.
    std::function<void()> on_snapshot_answer;
  };

  CollabState();
  explicit CollabState(Options options);

  // Host-command side. The state folder is locked and its files read once per run, at the first
  // operation that needs them; later calls merge nothing over the live state.
  std::uint64_t apply_snapshot(const Json& snapshot);  // the revision it produced
  // The start command: the folder locked and read, then the snapshot applied, under one lock.
  // Fails, applying nothing, while another program holds the folder.
  Status apply_snapshot_and_load(const Json& snapshot);
  // What changed since the last publication: applied as the equivalent whole snapshot would be.
  // The revision it produced; nullopt when no snapshot was published in this run (the owner then
  // publishes a whole one).
  std::optional<std::uint64_t> apply_patch(const Json& patch);
  // Pending changes stay queued until the principal device confirms it has written them: every
  // pull returns every unconfirmed entry, oldest first, after removing those whose `op_uuid` is in
  // `confirmed` (the UI's write path is idempotent on op_uuid, so an entry seen twice is harmless).
  // `comptes_maj` / `invitations_maj` likewise come back with every pull, under `maj_sequence`,
  // until a pull passes that sequence as `maj_confirmee`. Changes still on their way to the disk
  // wait for the next pull.
  Json pull(const std::vector<std::string>& confirmed = {}, std::optional<std::uint64_t> maj_confirmee = std::nullopt);
  Json status(bool running);
  void revoke(const std::string& token);
  // A session's last activity is kept in memory between saves of the state file; this writes it
  // (when it changed since), so that a restart soon after does not end as idle a phone that was
  // active a moment before. The runtime calls it when the server stops.
  void save_activity();
  void set_endpoint(const std::string& address, std::uint16_t port);
  std::pair<std::string, std::uint16_t> endpoint();
  std::uint64_t revision();
  std::optional<std::filesystem::path> state_file_path();

  // HTTP side.
  Reply info();
  Reply salt(const std::string& identifiant, const std::string& client_address);
  Reply reserve_invitation(const Json& body, const std::string& client_address);
  Reply sign_in(const Json& body, const std::string& client_address);
  Reply sign_out(const std::string& token);
  // The whole snapshot, or with `depuis` what changed since that revision (nothing: "inchange"),
  // gzip-compressed when `gzip` allows and the answer is large.
  Reply snapshot(const std::string& token, std::optional<std::uint64_t> depuis = std::nullopt, bool gzip = false);
  Reply mutate(const std::string& token, const Json& body);

  // Every field, for tests and diagnostics (tokens included: never log it).
  Json inspect();
  // The bulk of the text shared by every plain snapshot answer of the current revision (tests: it is
  // not copied per reader; its use count shows the answers being written that hold it).
  std::shared_ptr<const std::string> shared_snapshot_text();
  // How many times the state file was written this run (tests).
  std::uint64_t state_file_writes();

 private:
  struct SessionCheck {
    std::optional<Refusal> refused;  // nullopt: the session may go on
    std::string message;
    std::size_t session_index = 0;
    Json account;
  };
  // What an accepted change replaced in the mirror, kept until its journal line is on the disk.
  struct Undo {
    bool had_row = false;
    Json row;                            // the table's row before the change
    bool restore_tombstone = true;       // false once a snapshot replaced the markers
    std::optional<Json> tombstone;       // the marker of that record before the change
    std::optional<Json> added_tombstone;  // the marker a deletion added
  };
  // An accepted change not yet confirmed by the principal device (a mutation record).
  struct PendingEntry {
    Json record;
    std::size_t bytes = 0;  // its compact JSON size, for the queue's bound
    std::uint64_t seq = 0;  // its journal line
    bool durable = true;    // false until the line is on the disk
    std::optional<Undo> undo;
    std::uint64_t file_writes = 0;  // state file writes before it: a later one holds it too
  };

  std::uint64_t now() const { return clock_(); }
  void apply_snapshot_locked(const Json& snapshot);
  bool apply_patch_locked(const Json& patch);
  void take_small_members_locked(const Json& document, std::uint64_t next_revision);
  void take_accounts_locked(const Json& list);
  void take_markers_locked(const Json& list, std::uint64_t next_revision);
  void note_table_changes_locked(const Json& before, const Json& after, std::uint64_t next_revision);
  void replay_one_locked(PendingEntry& entry, TableMirror& tables);
  void forget_answers_locked();  // the revision moved: answers of the former one are not shared any more
  std::shared_ptr<const SharedAnswer> full_answer_locked();
  std::shared_ptr<const SharedAnswer> delta_answer_locked(std::uint64_t since);
  void take_identity_locked(const Json& snapshot);
  void replay_pending_locked(TableMirror& tables);
  SessionCheck check_session_locked(const std::string& token);
  Json active_sessions_locked();
  void prune_sessions_locked();
  void cap_sessions_locked(std::size_t kept);
  Json* find_account_by_identifier_locked(const std::string& identifier_lower);
  Reply sign_in_locked(const Json& body, const std::string& client_address);
  std::string fake_salt_locked(const std::string& identifier_lower);
  Reply mutate_locked(const Json& account, const std::string& user, const Json& body, std::uint64_t& wait_for, std::string& op);
  void accept_locked(const std::string& op_uuid, Json mutation_record, std::optional<Undo> undo, std::uint64_t& wait_for);
  void settle_locked(const std::string& op_uuid, std::uint64_t seq, bool durable);
  void take_back_locked(std::size_t index);
  bool op_known_locked(const std::string& op_uuid) const;
  std::uint64_t unsettled_seq_locked(const std::string& op_uuid) const;
  void remember_applied_locked(const std::string& op_uuid);
  void forget_applied_locked(const std::string& op_uuid);
  void add_pending_locked(Json record, std::size_t bytes);
  bool revoke_locked(const std::string& token);
  void end_session_locked(Json& session);  // ended by the server's checks: revoked, and saved
  void mark_invitations_changed_locked();
  void set_invitation_status_locked(Json& invitation, const char* statut);
  std::string new_token();
  bool journal_ready_locked();
  void note_disk_failure_locked(const std::string& why);

  // The state folder, its lock, the state file and its journal (state_file.cpp).
  std::optional<std::filesystem::path> state_folder_locked() const;
  std::optional<std::filesystem::path> state_file_path_locked() const;
  void ensure_loaded_locked();
  bool read_state_files_locked(const std::filesystem::path& state_file, const std::filesystem::path& journal);
  void read_secret_locked(const std::filesystem::path& folder);
  void merge_state_document_locked(const Json& doc);
  void merge_copies_locked(const Json& doc);
  std::uint64_t replay_journal_locked(const std::filesystem::path& journal, std::uint64_t absorbed_seq);
  bool save_state_file_locked();  // the whole state file, absorbing the journal; false when it could not be written
  std::uint64_t journal_locked(std::string line_without_seq);  // the line's sequence number, 0 if none
  void set_aside_damaged(const std::filesystem::path& path, const char* what) const;

  Clock clock_;
  std::optional<std::filesystem::path> app_data_root_;
  StateOrigin origin_;
  FileWriter write_file_;
  std::function<void()> on_snapshot_answer_;

  std::mutex mutex_;
  std::string app_nom_ = "ORVELA";
  std::string app_version_ = "1.2.0";
  std::string identifiant_paquet_ = "com.orvela.app";
  Json structure_ = Json::object();
  Json clotures_caisse_ = Json::array();  // mirrored like structure_: never in the state file
  Json journee_hotel_ = nullptr;           // the hotel day's two settings, likewise; null until published
  Json comptes_ = Json::array();
  Json invitations_ = Json::array();
  TableMirror tables_;
  Json tombstones_ = Json::array();
  Json sessions_ = Json::array();
  std::deque<PendingEntry> pending_;
  std::size_t pending_bytes_ = 0;
  std::unordered_set<std::string> pending_ops_;
  std::deque<std::string> applied_ops_;
  std::unordered_set<std::string> applied_index_;
  // Read by the Host check of every request: a lock of its own, taken after mutex_ when both are.
  mutable std::mutex endpoint_mutex_;
  std::string address_ = "127.0.0.1";
  std::uint16_t port_ = kDefaultPort;
  std::uint64_t revision_ = 1;
  bool comptes_changed_ = false;
  bool invitations_changed_ = false;
  std::uint64_t maj_sequence_ = 0;  // raised by every change of the two flags above; never moves backwards
  bool activity_unsaved_ = false;   // a session's last activity moved since the state file was written

  // Sign-in protection.
  SignInThrottle throttle_;
  RequestRate salt_rate_;
  RequestRate join_rate_;
  RequestRate login_rate_;
  RequestRate account_signins_;
  NonceBook nonces_;
  std::string secret_;  // keys the salts answered for unknown identifiers; kept in the state folder

  // The snapshot answer of the current revision without its `compte`, shared by every reader until
  // something changes: collaborators poll every few seconds and the tables are by far the largest part.
  std::shared_ptr<const SharedAnswer> snapshot_text_;
  std::map<std::uint64_t, std::shared_ptr<const SharedAnswer>> delta_answers_;  // by `depuis`
  // What changed when, for answers "since R". It starts with the first snapshot of each run (no
  // revision given out before can be taken for one of this run's); `has_snapshot_` until then false.
  ChangeHistory history_;
  bool has_snapshot_ = false;
  std::uint64_t structure_revision_ = 0;
  std::uint64_t clotures_revision_ = 0;
  std::uint64_t journee_revision_ = 0;
  std::map<std::string, int> snapshot_answers_;  // answers being built, per session token

  std::optional<platform::FileLock> folder_lock_;  // held from the first reading to the end of the run
  bool loaded_ = false;                       // the state folder was read (once per run)
  std::optional<std::filesystem::path> state_path_;  // fixed at that reading
  std::uint64_t seq_ = 0;                     // last journal line queued
  std::uint64_t state_file_writes_ = 0;
  std::string disk_error_;                    // the last write's failure, for the owner; "" once a write succeeds
  std::uint64_t disk_retry_at_ = 0;
  StateJournal journal_;
};

}  // namespace norvane::collab
