// The state file: sessions, applied operations and the revision survive the program.
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/collab/state.h"

namespace norvane::collab {

std::optional<std::filesystem::path> CollabState::state_file_path() {
  std::lock_guard lock(mutex_);
  return state_file_path_locked();
}

std::optional<std::filesystem::path> CollabState::state_file_path_locked() const {
  if (!app_data_root_ || app_data_root_->empty()) return std::nullopt;
  return *app_data_root_ / "ORVELA" / sanitize_folder_name(identifiant_paquet_, "com.orvela.app") / "wifi_state.json";
}

void CollabState::load_state_file() {
  std::lock_guard lock(mutex_);
  load_state_file_locked();
}

void CollabState::load_state_file_locked() {
  auto path = state_file_path_locked();
  if (!path) return;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = parse_json(text);
  if (!doc || !doc->is_object()) return;

  const std::int64_t t = static_cast<std::int64_t>(now());
  if (auto it = doc->find("sessions"); it != doc->end() && it->is_array()) {
    Json kept = Json::array();
    for (const Json& session : *it) {
      if (!session.is_object() || is_true(session, "revoquee")) continue;
      auto expires = integer_of(session, "expire_le_ms");
      if (expires && *expires > t) kept.push_back(session);
    }
    sessions_ = std::move(kept);
  }
  if (auto it = doc->find("applied_op_uuids"); it != doc->end() && it->is_array()) {
    applied_ops_.clear();
    for (const Json& op : *it) {
      if (op.is_string()) applied_ops_.push_back(op.get<std::string>());
    }
  }
  if (auto revision = unsigned_of(*doc, "revision"); revision && *revision > revision_) revision_ = *revision;
}

void CollabState::save_state_file_locked() {
  auto path = state_file_path_locked();
  if (!path) return;
  std::error_code ec;
  if (created_folder_ != path->parent_path()) {
    std::filesystem::create_directories(path->parent_path(), ec);
    if (!ec) created_folder_ = path->parent_path();
  }
  std::string text = dump(Json{{"applied_op_uuids", applied_ops_}, {"revision", revision_}, {"sessions", sessions_}});
  // Written beside, then renamed over the old file, so a crash never leaves half a file.
  std::filesystem::path temporary = *path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      created_folder_.clear();  // the folder may have gone: try creating it next time
      return;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return;
  }
  // Live session tokens are in it: readable by the owner's account only.
  std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  std::filesystem::rename(temporary, *path, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace norvane::collab
