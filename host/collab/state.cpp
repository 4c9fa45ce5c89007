// The collaboration state's construction and the glue around its parts: the roles and tables it
// knows, the server's address, its status and what tests inspect. The parts live by concern in
// state_sessions.cpp, state_mutate.cpp, state_publish.cpp, state_answers.cpp and state_file.cpp.
#include "host/collab/state.h"

#include "host/collab/state_parts.h"
#include "host/platform/platform.h"

namespace norvane::collab {
namespace {

using namespace parts;

}  // namespace

bool is_module_table(std::string_view table) {
  // Exact, case-sensitive match against five names: "Chambres_hotel" is not a module table.
  for (std::string_view known : {"chambres_hotel", "sejours_passages", "reservations_hotel", "menage_chambres", "caisse_reception"}) {
    if (table == known) return true;
  }
  return false;
}

std::string effective_role(const Json& account) {
  std::string role = text_of(account, "role");
  // Any other role text, such as "admin" or an empty one, yields "lecteur", the reader role.
  for (std::string_view known : {"proprietaire", "gestionnaire", "operateur"}) {
    if (role == known) return role;
  }
  return "lecteur";
}

// Default Options leave app_data_root empty, so this state reads and writes no state file.
CollabState::CollabState() : CollabState(Options{}) {}

// Each hook left empty gets the real one: system clock, durable file writer, disk journal; the
// four rate limits come from options.limits.
CollabState::CollabState(Options options)
    : clock_(options.clock ? std::move(options.clock) : Clock(system_now_ms)),
      app_data_root_(std::move(options.app_data_root)),
      origin_(std::move(options.origin)),
      write_file_(options.write_file ? std::move(options.write_file) : FileWriter(platform::write_file_durably)),
      on_snapshot_answer_(std::move(options.on_snapshot_answer)),
      salt_rate_(options.limits.salt_per_address),
      join_rate_(options.limits.join_per_address),
      login_rate_(options.limits.login_per_address),
      account_signins_(options.limits.signins_per_account),
      journal_(options.journal_file ? options.journal_file() : disk_journal_file()) {}

// ---- endpoint, status ------------------------------------------------------------------

void CollabState::set_endpoint(const std::string& address, std::uint16_t port) {
  // Takes only endpoint_mutex_, so setting the endpoint never waits on a state operation holding
  // mutex_.
  std::lock_guard lock(endpoint_mutex_);
  address_ = address;
  port_ = port;
}

std::pair<std::string, std::uint16_t> CollabState::endpoint() {
  std::lock_guard lock(endpoint_mutex_);
  return {address_, port_};
}

std::uint64_t CollabState::revision() {
  std::lock_guard lock(mutex_);
  return revision_;
}

Json CollabState::status(bool running) {
  std::lock_guard lock(mutex_);
  // mutex_ first, then endpoint_mutex_, the order every holder of both keeps, so two such calls
  // cannot deadlock.
  std::lock_guard endpoint_lock(endpoint_mutex_);
  Json doc{{"actif", running},
           {"ip", address_},
           {"port", port_},
           {"url_base", running ? "http://" + address_ + ":" + std::to_string(port_) : std::string()},
           {"sessions", active_sessions_locked()},
           {"revision", revision_}};
  // The key appears only while disk_error_ is set, so a status without it means no write failure
  // is outstanding.
  if (!disk_error_.empty()) doc["erreur_disque"] = disk_error_;
  return doc;
}

Json CollabState::inspect() {
  std::lock_guard lock(mutex_);
  std::lock_guard endpoint_lock(endpoint_mutex_);
  Json pending_json = Json::array();
  // Only each entry's record goes out; sequence, durability and undo data stay internal.
  for (const PendingEntry& entry : pending_) pending_json.push_back(entry.record);
  return Json{{"app_nom", app_nom_},
              {"app_version", app_version_},
              {"clotures_caisse", clotures_caisse_},
              {"identifiant_paquet", identifiant_paquet_},
              {"journee_hotel", journee_hotel_},
              {"structure", structure_},
              {"comptes", comptes_},
              {"invitations", invitations_},
              {"tables", tables_.json()},
              {"tombstones", tombstones_},
              {"sessions", sessions_},
              {"pending", pending_json},
              {"applied_op_uuids", applied_ops_},
              {"address", address_},
              {"port", port_},
              {"revision", revision_},
              {"comptes_changed", comptes_changed_},
              {"invitations_changed", invitations_changed_},
              {"maj_sequence", maj_sequence_},
              {"erreur_disque", disk_error_}};
}

std::uint64_t CollabState::state_file_writes() {
  std::lock_guard lock(mutex_);
  return state_file_writes_;
}

Reply CollabState::info() {
  std::lock_guard lock(mutex_);
  auto name = structure_.find("nomOrganisme");
  return ok(Json{{"mode_principal", true},
                 {"app_nom", app_nom_},
                 {"app_version", app_version_},
                 {"structure_nom", name != structure_.end() && name->is_string() ? name->get<std::string>() : "Mon Entreprise"},
                 {"revision", revision_}});
}

}  // namespace norvane::collab
