// Three years of a small hotel on the collaboration server: 60 000 cash movements and 20 000
// stays. Measures, over real sockets on 127.0.0.1, what a phone pays to stay current — the whole
// snapshot (plain and gzip), a poll when nothing changed, a one-record delta — and what the
// owner pays to publish one changed record (a patch) against a whole snapshot, at 5 000 and at
// 80 000 records. Each figure comes with its peer measured in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_http.h"
#include "bench/years_fixture.h"
#include "host/collab/runtime.h"

using norvane::collab::Json;
using bench::hotel;
using bench::movement;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One GET; the whole answer (head and body) as received.
std::string get(int port, const std::string& target, const std::string& headers) { return bench::exchange(port, "GET", target, headers); }

std::size_t body_bytes(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? 0 : answer.size() - at - 4;
}

std::string one_record_patch(int round) {
  Json r = movement(7);
  r["montant"] = 1000 + round;
  return Json{{"tables", {{"caisse_reception", {{"upserts", Json::array({r})}}}}}}.dump();
}

// The owner's publication of one changed record: a patch, and the whole snapshot it replaces.
// Without a folder no revision line is flushed to the disk: the cost of applying alone.
void publication(std::optional<std::filesystem::path> folder, int movements, int stays) {
  norvane::collab::CollabState::Options state_options;
  state_options.app_data_root = folder;
  auto state = std::make_shared<norvane::collab::CollabState>(state_options);
  norvane::collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  norvane::collab::CollabRuntime runtime(state, options);
  Json snapshot = hotel(movements, stays);
  (void)runtime.update_snapshot(snapshot.dump());
  std::vector<double> patch_ms, whole_ms;
  for (int round = 0; round < 15; ++round) {
    const std::string patch = one_record_patch(round);
    auto start = Clock::now();
    (void)runtime.update_patch(patch);
    patch_ms.push_back(ms_since(start));
  }
  for (int round = 0; round < 3; ++round) {
    snapshot["tables"]["caisse_reception"][7]["montant"] = 2000 + round;
    auto start = Clock::now();
    (void)runtime.update_snapshot(snapshot.dump());  // the owner serialises it too
    whole_ms.push_back(ms_since(start));
  }
  std::printf("publication, %6d records%s : one-record patch %.2f ms vs whole snapshot %.0f ms = %.4fx  [aim: patch < 5 ms]\n",
              movements + stays, folder ? " (revision flushed to disk)" : " (in memory)        ", median(patch_ms), median(whole_ms),
              median(patch_ms) / median(whole_ms));
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "collab_years";
  std::filesystem::create_directories(folder);
  norvane::collab::CollabState::Options state_options;
  state_options.app_data_root = folder / "serveur";
  auto state = std::make_shared<norvane::collab::CollabState>(state_options);
  norvane::collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  norvane::collab::CollabRuntime runtime(state, options);
  auto started = runtime.start(0, hotel(60'000, 20'000).dump());
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  const int port = Json::parse(*started)["port"].get<int>();
  const std::string token = bench::sign_in(port, "bench", std::string(64, 'a'), "");
  if (token.empty()) return 1;
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  const std::string gzip = auth + "Accept-Encoding: gzip, deflate\r\n";

  // The whole snapshot: the first reader of a revision builds (and compresses) it, later ones share it.
  auto start = Clock::now();
  const std::string plain = get(port, "/api/wifi/snapshot", auth);
  const double plain_first = ms_since(start);
  start = Clock::now();
  const std::string packed = get(port, "/api/wifi/snapshot", gzip);
  const double gzip_first = ms_since(start);
  std::vector<double> plain_ms, gzip_ms;
  for (int i = 0; i < 5; ++i) {
    start = Clock::now();
    (void)get(port, "/api/wifi/snapshot", auth);
    plain_ms.push_back(ms_since(start));
    start = Clock::now();
    (void)get(port, "/api/wifi/snapshot", gzip);
    gzip_ms.push_back(ms_since(start));
  }
  std::printf("whole snapshot, 80 000 records : plain %zu bytes (first %.0f ms, then %.1f ms) ; gzip %zu bytes (first %.0f ms, then %.1f ms) = %.3fx plain\n",
              body_bytes(plain), plain_first, median(plain_ms), body_bytes(packed), gzip_first, median(gzip_ms),
              static_cast<double>(body_bytes(packed)) / static_cast<double>(body_bytes(plain)));

  // A poll when nothing changed, over the socket and inside the server.
  const std::string now = std::to_string(state->revision());
  std::vector<double> poll_ms, poll_server_ms;
  std::size_t poll_wire = 0;
  for (int i = 0; i < 200; ++i) {
    start = Clock::now();
    poll_wire = get(port, "/api/wifi/snapshot?depuis=" + now, gzip).size();
    poll_ms.push_back(ms_since(start));
    start = Clock::now();
    (void)state->snapshot(token, state->revision(), true);
    poll_server_ms.push_back(ms_since(start));
  }
  std::printf("poll, nothing changed : %zu bytes on the wire, %.3f ms round trip, %.4f ms in the server vs whole snapshot %.1f ms = %.4fx  [aim < 2 ms, < 1 kB]\n",
              poll_wire, median(poll_ms), median(poll_server_ms), median(gzip_ms), median(poll_ms) / median(gzip_ms));

  // One record changed by the owner: the phones' next poll.
  std::vector<double> delta_ms, delta_server_ms;
  std::size_t delta_bytes = 0, delta_gzip = 0;
  for (int round = 0; round < 15; ++round) {
    const std::uint64_t before = state->revision();
    const std::string since = std::to_string(before);
    (void)runtime.update_patch(one_record_patch(round));
    start = Clock::now();
    (void)state->snapshot(token, before, true);
    delta_server_ms.push_back(ms_since(start));
    (void)runtime.update_patch(one_record_patch(round + 100));
    start = Clock::now();
    const std::string delta = get(port, "/api/wifi/snapshot?depuis=" + since, gzip);
    delta_ms.push_back(ms_since(start));
    delta_bytes = body_bytes(delta);
    delta_gzip = delta.find("Content-Encoding: gzip") != std::string::npos;
  }
  std::printf("one-record delta : %zu bytes%s, %.2f ms round trip (first reader of the revision), %.2f ms in the server vs whole snapshot %.1f ms = %.4fx\n",
              delta_bytes, delta_gzip ? " (gzip)" : " (plain)", median(delta_ms), median(delta_server_ms), median(gzip_ms),
              median(delta_ms) / median(gzip_ms));
  runtime.stop();

  publication(folder / "petit", 4'000, 1'000);
  publication(std::nullopt, 4'000, 1'000);
  publication(folder / "grand", 60'000, 20'000);
  publication(std::nullopt, 60'000, 20'000);
  std::filesystem::remove_all(folder);
  return 0;
}
