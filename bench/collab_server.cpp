// The collaboration server on 127.0.0.1 for the benchmarks: a hotel snapshot of N stays, one
// signed-in manager session, and a principal device that pulls and confirms the accepted changes
// every 500 ms (the UI's cycle is 2 s: faster here, so that the queue's bound never refuses a
// change during a run). Prints "PORT <n>" and "TOKEN <t>", then serves until SIGINT/SIGTERM.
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

#include "host/collab/runtime.h"

using norvane::collab::Json;

int main(int argc, char** argv) {
  int port = 0, records = 5000;
  std::string state_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--records")) records = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--state-dir")) state_dir = argv[i + 1];
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so all inherit it

  const std::string pin(64, 'a');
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
  Json snapshot{{"app_nom", "ORVELA Norvane"}, {"app_version", "1.0.1"}, {"identifiant_paquet", "com.orvela.norvane"},
                {"structure", {{"nomOrganisme", "Hôtel du Fleuve"}}},
                {"comptes", Json::array({{{"id", "c-bench"}, {"identifiant", "bench"}, {"role", "gestionnaire"},
                                          {"actif", true}, {"pin_hash_hex", pin}, {"sel_hex", std::string(32, '0')}}})},
                {"invitations", Json::array()},
                {"tables", {{"sejours_passages", stays}}},
                {"tombstones", Json::array()}};

  norvane::collab::CollabState::Options state_options;
  if (!state_dir.empty()) state_options.app_data_root = std::filesystem::path(state_dir);
  auto state = std::make_shared<norvane::collab::CollabState>(state_options);
  norvane::collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  norvane::collab::CollabRuntime runtime(state, options);
  auto started = runtime.start(port, snapshot.dump());
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  auto login = state->sign_in(Json{{"identifiant", "bench"}, {"pin_hash_hex", pin}}, "127.0.0.1");
  std::printf("PORT %d\nTOKEN %s\n", Json::parse(*started)["port"].get<int>(),
              Json::parse(login.body).value("token", "").c_str());
  std::fflush(stdout);

  std::atomic<bool> stopping{false};
  std::thread principal([&] {
    std::vector<std::string> written;
    while (!stopping.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Json pulled = Json::parse(runtime.pull(written));
      written.clear();
      for (const auto& m : pulled["mutations"]) written.push_back(m["op_uuid"]);
    }
  });

  int received = 0;
  sigwait(&signals, &received);
  stopping = true;
  principal.join();
  runtime.stop();
  return 0;
}
