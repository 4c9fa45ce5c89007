// Several collaborators signing in and mutating over sockets while the host publishes snapshots,
// pulls and reads the status. Run under ThreadSanitizer by scripts/test-sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/collab/runtime.h"
#include "tests/host/collab/fixtures.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {
namespace {

TEST(Concurrency, ClientsAndHostCommandsInterleave) {
  constexpr int kClients = 4;
  constexpr int kMutationsEach = 20;
  TempDir dir;
  collab::CollabState::Options state_options;
  state_options.app_data_root = dir.path();
  collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  collab::CollabRuntime runtime(std::make_shared<collab::CollabState>(state_options), options);
  const std::string snapshot = hotel_snapshot(collab::system_now_ms()).dump();
  auto started = runtime.start(free_port(), snapshot);
  ASSERT_TRUE(started.ok()) << started.error();
  const std::uint16_t port = Json::parse(*started)["port"];

  std::atomic<int> accepted{0}, refused{0}, clients_done{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // A wrong PIN first: the failure counters are shared state too.
      http_post(port, "/api/wifi/login", http_proven(port, login_body("awa", kKoffiPin, kAwaPassword)).dump());
      auto login = http_post(port, "/api/wifi/login", http_proven(port, login_body("awa", kAwaPin, kAwaPassword)).dump());
      std::string token = login.json().value("token", "");
      std::string auth = "Authorization: Bearer " + token + "\r\n";
      for (int i = 0; i < kMutationsEach; ++i) {
        Json body{{"op_uuid", "op-" + std::to_string(c) + "-" + std::to_string(i)},
                  {"type", "upsert"},
                  {"table", "menage_chambres"},
                  {"record", {{"id", "m-" + std::to_string(c) + "-" + std::to_string(i)}, {"chambre", i}}}};
        auto r = http_post(port, "/api/wifi/mutate", body.dump(), auth);
        (r.status == 200 ? accepted : refused)++;
        if (i % 5 == 0) http_get(port, "/api/wifi/snapshot", auth);
      }
      clients_done++;
    });
  }

  // The principal device: publishes, pulls, confirms what the previous pull returned.
  std::set<std::string> confirmed;
  std::vector<std::string> to_confirm;
  auto pull_round = [&] {
    Json pulled = Json::parse(runtime.pull(to_confirm));
    to_confirm.clear();
    for (const auto& m : pulled["mutations"]) {
      to_confirm.push_back(m["op_uuid"]);
      confirmed.insert(m["op_uuid"].get<std::string>());
    }
  };
  int rounds = 0;
  while (clients_done.load() < kClients || rounds < 3) {
    ASSERT_TRUE(runtime.update_snapshot(snapshot).ok());
    pull_round();
    EXPECT_TRUE(Json::parse(runtime.status(), nullptr, false).is_object());
    ++rounds;
  }
  for (auto& t : clients) t.join();
  pull_round();
  pull_round();
  runtime.stop();

  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(accepted.load(), kClients * kMutationsEach);
  EXPECT_EQ(confirmed.size(), static_cast<std::size_t>(kClients * kMutationsEach));
  EXPECT_TRUE(to_confirm.empty());  // the last pull found nothing left
}

// In browser mode each host command runs on its own connection thread: the status command can
// come while another call starts or stops the server.
TEST(Concurrency, StatusWhileAnotherThreadStartsAndStopsTheServer) {
  collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  collab::CollabRuntime runtime(std::make_shared<collab::CollabState>(), options);
  std::atomic<bool> done{false};
  std::thread starter([&] {
    for (int i = 0; i < 15; ++i) {
      auto started = runtime.start(0, "{}");
      EXPECT_TRUE(started.ok()) << started.error();
      const std::uint16_t port = Json::parse(*started)["port"];
      EXPECT_EQ(http_get(port, "/api/wifi/info").status, 200);
      runtime.stop();
    }
    done = true;
  });
  // ThreadSanitizer watches these reads against the starts and stops.
  while (!done.load()) {
    Json status = Json::parse(runtime.status(), nullptr, false);
    EXPECT_TRUE(status.is_object() && status["actif"].is_boolean()) << status;
  }
  starter.join();
  EXPECT_FALSE(runtime.running());
}

}  // namespace
}  // namespace norvane::testing
