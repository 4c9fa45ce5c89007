// The collaboration server on 127.0.0.1 for the benchmarks: a hotel snapshot of N stays (or three
// years of a hotel with --years), signed-in manager sessions, and a principal device that pulls
// and confirms the accepted changes every 500 ms (the UI's cycle is 2 s: faster here, so that the
// queue's bound never refuses a change during a run) and, with --publish-ms, publishes one
// changed record at that pace as the owner's page does. Prints "PORT <n>", "TOKENS <t>…" and
// "TOKEN <t>" (the first session), then serves until SIGINT/SIGTERM.
//   --sessions N      sessions signed in at the start (each may hold 2 snapshot answers at once)
//   --site DIR        serves the UI from DIR (the built dist/) as the phones' page
//   --extra-host NAME one more name accepted in Host (a phone page on a .test name)
//   --pin-hash, --password-hash, --salt   the account's digests, so that a page can sign in
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_http.h"
#include "bench/years_fixture.h"
#include "host/collab/router.h"
#include "host/collab/runtime.h"

using norvane::collab::Json;

namespace {

Json stays_hotel(int records, const std::string& pin, const std::string& password, const std::string& salt) {
  Json stays = Json::array();
  for (int i = 0; i < records; ++i) {
    std::string n = std::to_string(i);
    stays.push_back({{"id", "00000000-0000-4000-8000-" + std::string(12 - std::min<std::size_t>(12, n.size()), '0') + n},
                     {"op_uuid", "op-" + n}, {"version_enregistrement", 1 + i % 4},
                     {"cree_le", "2026-03-01T10:00:00.000Z"}, {"modifie_le", "2026-03-02T10:00:00.000Z"},
                     {"est_exemple", false}, {"est_formation", false}, {"nom_client", "Client " + n},
                     {"telephone", "+221 77 000 00 00"}, {"numero_chambre", std::to_string(100 + i % 15)},
                     {"date_arrivee", "01/03/2026"}, {"date_depart", "03/03/2026"}, {"type_sejour", "Nuitée"},
                     {"montant", 25000 + i % 7 * 1000}, {"statut", "En cours"}, {"observations", "RAS"}});
  }
  return Json{{"app_nom", "ORVELA Norvane"}, {"app_version", "1.0.1"}, {"identifiant_paquet", "com.orvela.norvane"},
              {"structure", {{"nomOrganisme", "Hôtel du Fleuve"}}},
              {"comptes", Json::array({{{"id", "c-bench"}, {"identifiant", "bench"}, {"role", "gestionnaire"}, {"actif", true},
                                        {"pin_hash_hex", pin}, {"mot_de_passe_hash_hex", password}, {"sel_hex", salt}}})},
              {"invitations", Json::array()},
              {"tables", {{"sejours_passages", stays}}},
              {"tombstones", Json::array()}};
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, records = 5000, sessions = 1, publish_ms = 0;
  bool years = false;
  std::string state_dir, site, extra_host, pin(64, 'a'), password, salt(32, '0');
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--years")) years = true;
    if (!has_value) continue;
    if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--records")) records = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--sessions")) sessions = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--publish-ms")) publish_ms = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--state-dir")) state_dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--site")) site = argv[i + 1];
    if (!std::strcmp(argv[i], "--extra-host")) extra_host = argv[i + 1];
    if (!std::strcmp(argv[i], "--pin-hash")) pin = argv[i + 1];
    if (!std::strcmp(argv[i], "--password-hash")) password = argv[i + 1];
    if (!std::strcmp(argv[i], "--salt")) salt = argv[i + 1];
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so all inherit it

  norvane::collab::CollabState::Options state_options;
  if (!state_dir.empty()) state_options.app_data_root = std::filesystem::path(state_dir);
  // The bench opens its sessions at once; the sign-in limits are measured elsewhere.
  for (auto* rate : {&state_options.limits.salt_per_address, &state_options.limits.login_per_address,
                     &state_options.limits.signins_per_account}) {
    *rate = {100'000, 1};
  }
  auto state = std::make_shared<norvane::collab::CollabState>(state_options);
  norvane::collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  options.extra_host = extra_host;
  if (!site.empty()) {
    options.site.fallback_dir = std::filesystem::absolute(site);
    options.site.marker_meta = norvane::collab::kWifiHostMeta;
  }
  norvane::collab::CollabRuntime runtime(state, options);
  std::string snapshot = (years ? bench::hotel(60'000, 20'000, pin, password, salt) : stays_hotel(records, pin, password, salt)).dump();
  auto started = runtime.start(port, snapshot);
  snapshot = std::string();
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  std::vector<std::string> tokens;
  const int bound = Json::parse(*started)["port"].get<int>();
  for (int i = 0; i < sessions; ++i) tokens.push_back(bench::sign_in(bound, "bench", pin, password));
  if (tokens.front().empty()) return 1;
  std::printf("PORT %d\nTOKENS", bound);
  for (const auto& t : tokens) std::printf(" %s", t.c_str());
  std::printf("\nTOKEN %s\n", tokens.front().c_str());
  std::fflush(stdout);

  std::atomic<bool> stopping{false};
  std::thread principal([&] {
    std::vector<std::string> written;
    auto published = std::chrono::steady_clock::now();
    for (int round = 0; !stopping.load(); ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Json pulled = Json::parse(runtime.pull(written));
      written.clear();
      for (const auto& m : pulled["mutations"]) written.push_back(m["op_uuid"]);
      if (years && publish_ms > 0 && std::chrono::steady_clock::now() - published >= std::chrono::milliseconds(publish_ms)) {
        Json changed = bench::movement(round % 60'000);
        changed["montant"] = 1000 + round;
        (void)runtime.update_patch(Json{{"tables", {{"caisse_reception", {{"upserts", Json::array({changed})}}}}}}.dump());
        published = std::chrono::steady_clock::now();
      }
    }
  });

  int received = 0;
  sigwait(&signals, &received);
  stopping = true;
  principal.join();
  runtime.stop();
  return 0;
}
