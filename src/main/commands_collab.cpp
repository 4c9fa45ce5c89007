#include "src/main/commands_collab.h"

#include "host/platform/platform.h"
#include "src/main/embedded_site.h"

namespace norvane {
namespace {

CommandResult from(const Result<std::string>& result) {
  return result ? CommandResult::text(*result) : CommandResult::error(result.error());
}

}  // namespace

void register_collab_commands(CommandTable& table, std::shared_ptr<collab::CollabRuntime> runtime) {
  table.add("demarrer_serveur_wifi", [runtime](const nlohmann::json& args) {
    long long port = arg_int(args, "port", 0);
    if (port < 0 || port > 65535) return CommandResult::error("Port Wi-Fi invalide : " + std::to_string(port));
    return from(runtime->start(static_cast<int>(port), arg_string(args, "snapshotJson")));
  });
  table.add("arreter_serveur_wifi", [runtime](const nlohmann::json&) {
    runtime->stop();
    return CommandResult::none();
  });
  table.add("etat_serveur_wifi", [runtime](const nlohmann::json&) { return CommandResult::text(runtime->status()); });
  table.add("maj_snapshot_wifi", [runtime](const nlohmann::json& args) {
    return from(runtime->update_snapshot(arg_string(args, "snapshotJson")));
  });
  // What changed since the last publication (see CollabState::apply_patch); answers
  // {"ok":false,"republier":true} when the server holds no snapshot: publish a whole one then.
  table.add("maj_patch_wifi", [runtime](const nlohmann::json& args) {
    return from(runtime->update_patch(arg_string(args, "patchJson")));
  });
  // Pull and acknowledge: `confirmes` (optional array of op_uuid texts) names the entries of
  // earlier pulls that the principal device has written through its write path. Those leave the
  // queue; every other entry stays queued (on disk too) and is returned again by each pull, oldest
  // first, until confirmed. Writing a pulled entry twice is harmless: the write path is idempotent
  // on op_uuid. So: pull, write every entry, then confirm their op_uuids in the next pull.
  // `maj_confirmee` (optional integer) does the same for `comptes_maj` / `invitations_maj`: the
  // `maj_sequence` of the pull whose copies were stored.
  table.add("tirer_mutations_wifi", [runtime](const nlohmann::json& args) {
    std::vector<std::string> confirmed;
    if (auto it = args.find("confirmes"); it != args.end() && it->is_array()) {
      for (const auto& op : *it) {
        if (op.is_string()) confirmed.push_back(op.get<std::string>());
      }
    }
    std::optional<std::uint64_t> maj_confirmee;
    if (auto it = args.find("maj_confirmee"); it != args.end() && it->is_number_unsigned()) {
      maj_confirmee = it->get<std::uint64_t>();
    }
    return CommandResult::text(runtime->pull(confirmed, maj_confirmee));
  });
  table.add("revoquer_session_wifi", [runtime](const nlohmann::json& args) {
    runtime->revoke(arg_string(args, "token"));
    return CommandResult::none();
  });
}

void register_collab_commands(CommandTable& table, collab::StateOrigin origin) {
  collab::RuntimeOptions options;
  options.site.embedded = embedded_asset_lookup();
  options.site.fallback_dir = "../dist";
  options.site.marker_meta = collab::kWifiHostMeta;
  // End-to-end tests open the phone's page under a name of their own (a page on a loopback
  // address would be a secure context, unlike a real phone's); read at start-up only.
  options.extra_host = platform::env("NORVANE_TEST_WIFI_HOST").value_or("");
  register_collab_commands(table, std::make_shared<collab::CollabRuntime>(collab::make_default_state(std::move(origin)), std::move(options)));
}

}  // namespace norvane
