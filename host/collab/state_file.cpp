// The state file and its journal: sessions (revoked ones too, until their day ends, so that a
// revoked device is still told why), applied operations, the changes not yet confirmed by the
// principal device, the account and invitation copies it has not confirmed either
// (`comptes_maj` / `invitations_maj` under `maj_sequence`) and the revision survive the program.
//
// One folder per origin (collab-fenetre/, collab-port-<N>/ under the package folder), locked by
// the program that reads it (wifi_state.lock) for the rest of its run. wifi_state.json holds
// everything up to its `journal_seq`; wifi_state.journal beside it holds one line per later change
// ({"seq":n, "mutation":…, "revision":…} or {"seq":n, "revision":…}). Reading takes the file, then
// the journal's lines past `journal_seq`; writing the whole file empties the journal. A crash
// between the two leaves lines the file already holds, which the seq skips. wifi_secret keys the
// salts answered for unknown identifiers.
#include <cstdio>
#include <system_error>

#include "host/collab/state.h"
#include "host/common/text.h"
#include "host/platform/platform.h"

namespace norvane::collab {
namespace {

constexpr const char* kStateName = "wifi_state.json";
constexpr const char* kJournalName = "wifi_state.journal";
constexpr const char* kLockName = "wifi_state.lock";
constexpr const char* kSecretName = "wifi_secret";

// A mutation record as the queue holds it; anything else read from disk is dropped.
bool is_mutation_record(const Json& record) {
  if (!record.is_object() || text_of(record, "op_uuid").empty() || text_of(record, "table").empty()) return false;
  const std::string type = text_of(record, "type");
  if (type == "delete") return !text_of(record, "id").empty();
  if (type != "upsert") return false;
  auto stored = record.find("record");
  return stored != record.end() && !text_of(*stored, "id").empty();
}

}  // namespace

StateOrigin window_origin() { return StateOrigin{"collab-fenetre", true}; }

StateOrigin browser_port_origin(std::uint16_t port) { return StateOrigin{"collab-port-" + std::to_string(port), false}; }

std::optional<std::filesystem::path> CollabState::state_file_path() {
  std::lock_guard lock(mutex_);
  return state_file_path_locked();
}

std::optional<std::filesystem::path> CollabState::state_folder_locked() const {
  if (!app_data_root_ || app_data_root_->empty()) return std::nullopt;
  return *app_data_root_ / "ORVELA" / text::sanitize_folder_name(identifiant_paquet_, "com.orvela.app") /
         text::sanitize_folder_name(origin_.folder, "collab-fenetre");
}

std::optional<std::filesystem::path> CollabState::state_file_path_locked() const {
  if (state_path_) return state_path_;
  auto folder = state_folder_locked();
  if (!folder) return std::nullopt;
  return *folder / kStateName;
}

// Once per run: the folder is locked for the rest of the run, then the file's sessions,
// operations and queue join the live ones, never replace them. While another program holds the
// folder nothing is read or written, and the next operation tries again.
void CollabState::ensure_loaded_locked() {
  if (loaded_) return;
  auto folder = state_folder_locked();
  if (!folder) {
    loaded_ = true;
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (!folder_lock_) {
    auto lock = platform::FileLock::acquire(*folder / kLockName);
    if (!lock && lock.error().held_elsewhere) return;
    if (lock) folder_lock_.emplace(std::move(*lock));
    // A folder where not even the lock can be made: the writes below fail and say so.
    else note_disk_failure_locked(lock.error().system_message);
  }
  loaded_ = true;
  state_path_ = *folder / kStateName;
  read_secret_locked(*folder);

  const std::filesystem::path journal = *folder / kJournalName;
  const std::filesystem::path former = folder->parent_path() / kStateName;
  const std::filesystem::path former_journal = folder->parent_path() / kJournalName;
  const bool migrate = origin_.reads_former_file && !std::filesystem::exists(*state_path_, ec) &&
                       !std::filesystem::exists(journal, ec) &&
                       (std::filesystem::exists(former, ec) || std::filesystem::exists(former_journal, ec));
  const bool absorb = migrate ? read_state_files_locked(former, former_journal) : read_state_files_locked(*state_path_, journal);
  if (!pending_.empty()) replay_pending_locked(tables_);
  forget_answers_locked();  // the revision may have moved too
  // Read after a publication (the folder was held elsewhere until now): the revision and the
  // mirror may have moved, so what came before is not a base for answers "since R" any more.
  if (history_.live()) history_.start(revision_);
  if (auto opened = journal_.open(journal); !opened) note_disk_failure_locked(opened.error());
  // Written only when there is something to absorb: lines past the file, a damaged file set aside,
  // or the former file moved into this folder (then gone from its old place).
  if ((absorb || migrate) && save_state_file_locked() && migrate) {
    std::filesystem::remove(former, ec);
    std::filesystem::remove(former_journal, ec);
  }
}

// The state file and the journal's lines past it; true when the state file must be written again.
bool CollabState::read_state_files_locked(const std::filesystem::path& state_file, const std::filesystem::path& journal) {
  std::error_code ec;
  std::uint64_t absorbed_seq = 0;
  bool rewrite = false;
  if (std::filesystem::exists(state_file, ec)) {
    auto text = platform::read_whole_file(state_file);
    auto doc = text ? parse_json(*text) : std::nullopt;
    if (doc && doc->is_object()) {
      merge_state_document_locked(*doc);
      absorbed_seq = unsigned_of(*doc, "journal_seq").value_or(0);
    } else {
      set_aside_damaged(state_file, "État");
      rewrite = true;
    }
  }
  if (std::filesystem::file_size(journal, ec) > 0 && !ec) rewrite = true;  // appends must not follow a torn line
  seq_ = std::max(seq_, replay_journal_locked(journal, absorbed_seq));
  return rewrite;
}

// The key of the salts answered for identifiers that do not exist: the same answer every time for
// one identifier, across runs, so that asking twice tells nothing.
void CollabState::read_secret_locked(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kSecretName;
  if (auto text = platform::read_whole_file(path); text && text->size() == 64 &&
                                                   text->find_first_not_of("0123456789abcdef") == std::string::npos) {
    secret_ = *text;
    return;
  }
  if (secret_.empty()) secret_ = platform::secure_random_hex(32);
  if (auto written = write_file_(path, secret_); !written) note_disk_failure_locked(written.error());
}

void CollabState::merge_state_document_locked(const Json& doc) {
  const std::int64_t t = static_cast<std::int64_t>(now());
  if (auto it = doc.find("sessions"); it != doc.end() && it->is_array()) {
    Json merged = Json::array();
    for (const Json& session : *it) {
      if (!session.is_object() || text_of(session, "token").empty()) continue;
      auto expires = integer_of(session, "expire_le_ms");
      if (!expires || *expires <= t) continue;
      const std::string token = text_of(session, "token");
      bool live = std::any_of(sessions_.begin(), sessions_.end(), [&](const Json& s) { return text_of(s, "token") == token; });
      if (!live) merged.push_back(session);
    }
    for (Json& session : sessions_) merged.push_back(std::move(session));
    sessions_ = std::move(merged);
    cap_sessions_locked(kSessionsKept);
  }
  merge_copies_locked(doc);
  if (auto it = doc.find("applied_op_uuids"); it != doc.end() && it->is_array()) {
    std::deque<std::string> live = std::move(applied_ops_);
    applied_ops_.clear();
    applied_index_.clear();
    for (const Json& op : *it) {
      if (op.is_string()) remember_applied_locked(op.get<std::string>());
    }
    for (const std::string& op : live) remember_applied_locked(op);
  }
  if (auto it = doc.find("pending"); it != doc.end() && it->is_array()) {
    std::deque<PendingEntry> live = std::move(pending_);
    pending_.clear();
    pending_ops_.clear();
    pending_bytes_ = 0;
    for (const Json& record : *it) {
      if (is_mutation_record(record) && !pending_ops_.count(text_of(record, "op_uuid"))) {
        add_pending_locked(record, dump(record).size());
      }
    }
    for (PendingEntry& entry : live) {
      if (!pending_ops_.count(text_of(entry.record, "op_uuid"))) add_pending_locked(std::move(entry.record), entry.bytes);
    }
  }
  if (auto revision = unsigned_of(doc, "revision"); revision && *revision > revision_) revision_ = *revision;
}

// Copies the principal device has not confirmed: they become the mirrors again and stay flagged,
// so the published snapshot does not overwrite them and the next pull hands them over. Copies
// changed during this run are newer and stay.
void CollabState::merge_copies_locked(const Json& doc) {
  auto restore = [&](const char* key, Json& mirror, bool& changed) {
    auto it = doc.find(key);
    if (changed || it == doc.end() || !it->is_array()) return;
    Json list = Json::array();
    for (const Json& element : *it) {
      if (element.is_object()) list.push_back(element);
    }
    mirror = std::move(list);
    changed = true;
  };
  restore("comptes_maj", comptes_, comptes_changed_);
  restore("invitations_maj", invitations_, invitations_changed_);
  // Never backwards: a confirmation sent before the restart must not match newer copies.
  if (auto seq = unsigned_of(doc, "maj_sequence"); seq && *seq > maj_sequence_) maj_sequence_ = *seq;
}

// Applies the journal's lines past `absorbed_seq`; returns the last sequence number seen.
std::uint64_t CollabState::replay_journal_locked(const std::filesystem::path& journal, std::uint64_t absorbed_seq) {
  auto text = platform::read_whole_file(journal);
  if (!text || text->empty()) return absorbed_seq;
  std::uint64_t last = absorbed_seq;
  bool damaged = false;
  std::size_t pos = 0;
  while (pos < text->size()) {
    std::size_t end = text->find('\n', pos);
    const bool complete = end != std::string::npos;
    std::string_view line(text->data() + pos, (complete ? end : text->size()) - pos);
    pos = complete ? end + 1 : text->size();
    if (line.empty()) continue;
    auto entry = parse_json(line);
    auto seq = entry && entry->is_object() ? unsigned_of(*entry, "seq") : std::nullopt;
    if (!seq) {
      // A last line cut short is a write the program did not live to finish: never answered.
      if (complete) damaged = true;
      continue;
    }
    last = std::max(last, *seq);
    if (*seq <= absorbed_seq) continue;
    if (auto m = entry->find("mutation"); m != entry->end() && is_mutation_record(*m)) {
      const std::string op = text_of(*m, "op_uuid");
      remember_applied_locked(op);
      if (!pending_ops_.count(op)) add_pending_locked(*m, dump(*m).size());
    }
    if (auto revision = unsigned_of(*entry, "revision"); revision && *revision > revision_) revision_ = *revision;
  }
  if (damaged) set_aside_damaged(journal, "Journal");
  return last;
}

void CollabState::set_aside_damaged(const std::filesystem::path& path, const char* what) const {
  std::filesystem::path aside = path;
  aside += ".endommage-" + std::to_string(now());
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    std::fprintf(stderr, "%s Wi-Fi endommagé : %s, impossible de le mettre de côté (%s).\n", what,
                 platform::path_to_utf8(path).c_str(), ec.message().c_str());
  } else {
    std::fprintf(stderr, "%s Wi-Fi endommagé : %s conservé sous %s ; reprise sans lui.\n", what,
                 platform::path_to_utf8(path).c_str(), platform::path_to_utf8(aside).c_str());
  }
}

bool CollabState::save_state_file_locked() {
  ensure_loaded_locked();
  if (!state_path_) return true;
  const std::uint64_t t = now();
  Json sessions = Json::array();
  for (const Json& session : sessions_) {
    // Past its day a session is never restored, revoked or not: it is not written either.
    if (integer_of(session, "expire_le_ms").value_or(0) <= static_cast<std::int64_t>(t)) continue;
    sessions.push_back(session);
  }
  // Changes still on their way to the journal are written too: once this file is on the disk, so are they.
  Json pending = Json::array();
  for (const PendingEntry& entry : pending_) pending.push_back(entry.record);
  Json doc{{"applied_op_uuids", applied_ops_},
           {"journal_seq", seq_},
           {"maj_sequence", maj_sequence_},
           {"pending", std::move(pending)},
           {"revision", revision_},
           {"sessions", std::move(sessions)}};
  if (comptes_changed_) doc["comptes_maj"] = comptes_;
  if (invitations_changed_) doc["invitations_maj"] = invitations_;
  const std::string text = dump(doc);
  std::error_code ec;
  std::filesystem::create_directories(state_path_->parent_path(), ec);  // the folder may have gone
  if (auto written = write_file_(*state_path_, text); !written) {
    std::fprintf(stderr, "État Wi-Fi %s : écriture impossible (%s) ; l'état reste en mémoire.\n",
                 platform::path_to_utf8(*state_path_).c_str(), written.error().c_str());
    note_disk_failure_locked(written.error());
    return false;
  }
  ++state_file_writes_;
  activity_unsaved_ = false;
  journal_.absorbed(seq_);
  if (journal_.active()) disk_error_.clear();
  else note_disk_failure_locked(journal_.last_failure());
  return true;
}

std::uint64_t CollabState::journal_locked(std::string fields) {
  ensure_loaded_locked();
  if (!journal_.active()) return 0;
  const std::uint64_t seq = ++seq_;
  fields.insert(0, "{");
  fields += ",\"seq\":" + std::to_string(seq) + "}";
  journal_.queue(seq, fields);
  if (journal_.lines() >= kJournalCompactLines || journal_.bytes() >= kJournalCompactBytes) save_state_file_locked();
  return seq;
}

}  // namespace norvane::collab
