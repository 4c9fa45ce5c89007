// The collaboration server's protections over real sockets on 127.0.0.1: a change the disk cannot
// hold, one program per state folder, writes only for durable changes, shared snapshot answers,
// sign-in limits and one message, the Host check, and sign-ins that cannot be played again.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/collab/host_guard.h"
#include "host/collab/sha256.h"
#include "host/common/text.h"
#include "host/collab/runtime.h"
#include "tests/host/collab/fixtures.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {
namespace {

// Status reports this as the LAN name, so the Host check also accepts it as one of the server's
// own names even though every socket here is on loopback.
const std::string kLan = "192.168.1.20";  // the address the status shows; the tests connect through 127.0.0.1

// Each test gets a fresh server on a free loopback port, backed by a fake clock, a temporary state
// folder, a disk whose failures the test switches on, and a hook that can hold snapshot answers.
class ProtectedServer : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // Stopping here closes the listener before the temporary folder and the fake disk are destroyed,
  // because members are destroyed in reverse order after TearDown.
  void TearDown() override {
    if (runtime) runtime->stop();
  }

  // Every field comes from the fixture, so a second state built from these options points at the
  // same folder and disk as the first one.
  collab::CollabState::Options state_options() {
    collab::CollabState::Options o;
    o.clock = clock.fn();
    o.app_data_root = dir.path();
    o.journal_file = disk.journal_file();
    o.write_file = disk.writer();
    // Runs on a server thread for each snapshot answer, so a test can hold answers in flight.
    o.on_snapshot_answer = [this] { snapshot_gate(); };
    return o;
  }

  collab::RuntimeOptions runtime_options() {
    collab::RuntimeOptions o;
    o.bind_address = "127.0.0.1";
    // Only the reported LAN address comes from here, so the listener itself stays on loopback.
    o.lan_address = [] { return kLan; };
    // Read at each start, so a test must set it before restarting for the new name to take effect.
    o.extra_host = extra_host;
    return o;
  }

  // The new state is built before the assignment drops the old one, so tests that need the folder
  // free reset `state` themselves before calling this.
  void start() {
    if (runtime) runtime->stop();
    runtime.reset();
    state = std::make_shared<collab::CollabState>(state_options());
    runtime = std::make_unique<collab::CollabRuntime>(state, runtime_options());
    auto started = runtime->start(free_port(), hotel_snapshot().dump());
    // A failed ASSERT inside a void helper only leaves the helper, so the test goes on with `port`
    // unchanged.
    ASSERT_TRUE(started.ok()) << started.error();
    // The port is read back from the start answer rather than assumed from the requested one.
    port = Json::parse(*started)["port"];
  }

  // Returns one complete header line with its CRLF, ready to be joined to other header lines.
  std::string auth(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }

  // Snapshot answers held at the gate while `hold_snapshots` is set.
  void snapshot_gate() {
    // Counts the arrival and wakes any waiter in snapshots_at_gate, then blocks this server thread
    // until release_snapshots clears the flag.
    std::unique_lock lock(gate_mutex);
    ++at_gate;
    gate_changed.notify_all();
    gate_changed.wait(lock, [this] { return !hold_snapshots; });
    --at_gate;
  }
  // The flag changes under the mutex before notify_all, so a held thread cannot check the old
  // value and then miss the wake-up.
  void release_snapshots() {
    std::lock_guard lock(gate_mutex);
    hold_snapshots = false;
    gate_changed.notify_all();
  }
  // Waits for exactly n held answers and gives up after 20 seconds, returning false so the
  // caller's ASSERT stops the test instead of hanging.
  bool snapshots_at_gate(int n) {
    std::unique_lock lock(gate_mutex);
    return gate_changed.wait_for(lock, std::chrono::seconds(20), [&] { return at_gate == n; });
  }

  FakeClock clock;
  TempDir dir;
  FaultyDisk disk;
  std::string extra_host;
  std::shared_ptr<collab::CollabState> state;
  std::unique_ptr<collab::CollabRuntime> runtime;
  std::uint16_t port = 0;

  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  // Set directly by a test before it sends any snapshot request.
  bool hold_snapshots = false;
  int at_gate = 0;
};

// One upsert against base version 3; when it is accepted, the stored record comes back at version
// 4.
const Json kEdit{{"op_uuid", "op-1"}, {"type", "upsert"}, {"table", "sejours_passages"}, {"base_version", 3},
                 {"record", {{"id", "s1"}, {"nom_client", "Sow"}}}};

// ---- a change the disk cannot hold ------------------------------------------------------------

TEST_F(ProtectedServer, AChangeTheDiskCannotHoldIsAnswered503AndTheOwnerIsTold) {
  const std::string token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  *disk.fail_append = true;
  // Appending to the journal fails, so the change must be refused rather than answered as if it
  // were kept.
  auto r = http_post(port, "/api/wifi/mutate", kEdit.dump(), auth(token));
  EXPECT_EQ(r.status_line, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(r.body, R"({"erreur":"Espace disque insuffisant sur l'ordinateur principal : la modification reste sur le téléphone.","ok":false})");
  // The snapshot still shows the earlier name, so the refused change never reached the served
  // data.
  Json seen = http_get(port, "/api/wifi/snapshot", auth(token)).json();
  EXPECT_EQ(seen["tables"]["sejours_passages"][0]["nom_client"], "Diallo");
  Json pulled = Json::parse(runtime->pull());
  EXPECT_TRUE(pulled["mutations"].empty());
  // rfind with position 0 only matches at the start, so this checks that the error message begins
  // with that text.
  EXPECT_EQ(pulled["erreur_disque"].get<std::string>().rfind("Enregistrement impossible sur le disque de cet ordinateur", 0), 0u);
  EXPECT_EQ(Json::parse(runtime->status())["erreur_disque"], pulled["erreur_disque"]);

  *disk.fail_append = false;
  // After the retry delay the server tries the disk again, and the same op_uuid counts as new
  // because the failed attempt left no record.
  clock.advance(collab::kDiskRetryMs);
  r = http_post(port, "/api/wifi/mutate", kEdit.dump(), auth(token));
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_FALSE(r.json().contains("idempotent"));
  EXPECT_EQ(r.json()["record"]["version_enregistrement"], 4);
  pulled = Json::parse(runtime->pull());
  EXPECT_EQ(pulled["mutations"].size(), 1u);
  // One durable change is enough to clear the reported disk error.
  EXPECT_FALSE(pulled.contains("erreur_disque"));
}

TEST_F(ProtectedServer, AJournalThatCouldNotBeOpenedNeverAnswers200) {
  runtime->stop();
  runtime.reset();
  state.reset();  // the folder is free again
  *disk.fail_open = true;
  // The start still succeeds (start() asserts it), so the server runs without an open journal.
  start();
  const std::string token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  auto r = http_post(port, "/api/wifi/mutate", kEdit.dump(), auth(token));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.json()["erreur"], collab::kDiskFullAnswer);
  EXPECT_TRUE(Json::parse(runtime->status()).contains("erreur_disque"));
  EXPECT_TRUE(Json::parse(runtime->pull())["mutations"].empty());
}

// ---- one program per state folder -------------------------------------------------------------

TEST_F(ProtectedServer, ASecondProgramCannotServeTheSameStateFolder) {
  // These options carry the same app_data_root, so this state claims the folder the running server
  // already holds.
  auto second_state = std::make_shared<collab::CollabState>(state_options());
  collab::CollabRuntime second(second_state, runtime_options());
  const std::uint16_t other_port = free_port();
  auto refused = second.start(other_port, hotel_snapshot().dump());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Un autre ORVELA Norvane utilise déjà ces données de collaboration : fermez-le d'abord.");
  EXPECT_FALSE(second.running());
  // Taking the port works, so the refused runtime never bound it.
  EXPECT_TRUE(PortHolder::take(other_port).has_value());  // never opened
  EXPECT_EQ(http_get(port, "/api/wifi/info").status, 200);  // the first one serves on

  collab::CollabState::Options on_port = state_options();
  // A browser-port origin gives this state its own folder, so it starts alongside the first
  // server.
  on_port.origin = collab::browser_port_origin(47821);
  collab::CollabRuntime browser_mode(std::make_shared<collab::CollabState>(on_port), runtime_options());
  auto own_folder = browser_mode.start(free_port(), hotel_snapshot().dump());
  EXPECT_TRUE(own_folder.ok()) << own_folder.error();
  browser_mode.stop();

  runtime->stop();
  runtime.reset();
  state.reset();  // the first program ends
  // The same refused runtime object can start once the first program has let go of the folder.
  auto started = second.start(other_port, hotel_snapshot().dump());
  EXPECT_TRUE(started.ok()) << started.error();
  second.stop();
}

// ---- writes only for durable changes ----------------------------------------------------------

TEST_F(ProtectedServer, SignOutsAndFailedSignInsWriteNothing) {
  const std::string token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  struct Case {
    const char* name;
    std::function<void()> request;
    std::uint64_t writes;
  };
  const Case cases[] = {
      {"sign-out without a token", [&] { http_post(port, "/api/wifi/logout", ""); }, 0},
      {"sign-out with a made-up token", [&] { http_post(port, "/api/wifi/logout", "", auth(hex64("0e"))); }, 0},
      {"a wrong PIN", [&] { http_post(port, "/api/wifi/login", http_proven(port, login_body("awa", kKoffiPin, kAwaPassword)).dump()); }, 0},
      {"a snapshot", [&] { http_get(port, "/api/wifi/snapshot", auth(token)); }, 0},
      {"a real sign-out", [&] { http_post(port, "/api/wifi/logout", "", auth(token)); }, 1},
      {"the same sign-out again", [&] { http_post(port, "/api/wifi/logout", "", auth(token)); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = state->state_file_writes();
    c.request();
    EXPECT_EQ(state->state_file_writes() - before, c.writes);
  }
}

// ---- snapshot answers --------------------------------------------------------------------------

TEST_F(ProtectedServer, AtMostTwoSnapshotAnswersPerSessionAtOnceAllFromOneSharedText) {
  const std::string awa = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  const std::string koffi = http_sign_in(port, login_body("koffi", kKoffiPin, kKoffiPassword));
  // Set before any request, so every snapshot answer from here on waits at the gate.
  hold_snapshots = true;
  RawResponse first, second;
  std::thread a([&] { first = http_get(port, "/api/wifi/snapshot", auth(awa)); });
  std::thread b([&] { second = http_get(port, "/api/wifi/snapshot", auth(awa)); });
  ASSERT_TRUE(snapshots_at_gate(2));
  // Taken while both answers are held; the comparison at the end compares the stored pointer, so
  // it only passes if no new text was built.
  const auto shared = state->shared_snapshot_text();
  auto third = http_get(port, "/api/wifi/snapshot", auth(awa));
  // Awa's two held answers use up this session's slots, so a third is refused right away instead
  // of waiting.
  EXPECT_EQ(third.status, 503);
  EXPECT_EQ(third.body, R"({"erreur":"Trop de demandes de données simultanées pour cet appareil : réessayez dans un instant.","ok":false})");
  // Another device is not held back by this one.
  std::thread c([&] { http_get(port, "/api/wifi/snapshot", auth(koffi)); });
  // Koffi's request also reaches the gate, making three held answers, so the limit counts per
  // session and not for the whole server.
  ASSERT_TRUE(snapshots_at_gate(3));
  release_snapshots();
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(state->shared_snapshot_text(), shared);  // served from the one text
  // Both of Awa's slots are free again once the held answers have finished.
  EXPECT_EQ(http_get(port, "/api/wifi/snapshot", auth(awa)).status, 200);  // the slots came back
}

// Two readers of one revision leaving their answers unread: both answers being written hold the
// one text rather than a copy, and each then arrives whole, the same but for the reader's account.
TEST_F(ProtectedServer, UnreadSnapshotAnswersHoldTheOneSharedTextAndArriveWhole) {
  Json big = hotel_snapshot();
  // Past what the two sockets queue, so that both answers wait in the server.
  big["tables"]["sejours_passages"][0]["nom_client"] = std::string(std::size_t{3} << 20, 'x');
  ASSERT_TRUE(runtime->update_snapshot(big.dump()).ok());
  const std::string awa = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  const std::string koffi = http_sign_in(port, login_body("koffi", kKoffiPin, kKoffiPassword));
  const std::string ask = "GET /api/wifi/snapshot HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // Both requests are sent and left unread, so each answer stays in the server while it is being
  // written.
  RawConnection first(port), second(port);
  ASSERT_TRUE(first.send(ask + auth(awa) + "\r\n"));
  ASSERT_TRUE(second.send(ask + auth(koffi) + "\r\n"));
  long holders = 0;
  // Polls for up to 500 × 10 ms, about five seconds, until both writers hold the text.
  for (int i = 0; i < 500 && holders != 4; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto text = state->shared_snapshot_text();
    // use_count includes the `text` copy held by this loop, which is why four is the target.
    holders = text ? text.use_count() : 0;
  }
  EXPECT_EQ(holders, 4) << "the state, the two answers being written, and this look";
  EXPECT_GE(state->shared_snapshot_text()->size(), std::size_t{3} << 20);
  RawResponse a = first.read_answer(20000);
  RawResponse b = second.read_answer(20000);
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(b.status, 200);
  EXPECT_EQ(a.headers["content-length"], std::to_string(a.body.size()));
  // Rebuilding the answer from the state for the same token must give exactly the bytes that were
  // sent.
  EXPECT_EQ(a.body, collab::on_the_wire(state->snapshot(awa)).body);
  EXPECT_EQ(b.body, collab::on_the_wire(state->snapshot(koffi)).body);
  Json ja = a.json(), jb = b.json();
  EXPECT_EQ(ja["compte"]["identifiant"], "awa");
  EXPECT_EQ(jb["compte"]["identifiant"], "Koffi");
  EXPECT_EQ(ja["tables"]["sejours_passages"][0]["nom_client"], big["tables"]["sejours_passages"][0]["nom_client"]);
  // With each reader's account removed, the two answers must be equal.
  ja.erase("compte");
  jb.erase("compte");
  EXPECT_EQ(ja, jb);
  // Two holders are left: the state and the temporary returned by this call.
  EXPECT_EQ(state->shared_snapshot_text().use_count(), 2) << "let go once written";
}

// ---- sign-in protection ------------------------------------------------------------------------

TEST_F(ProtectedServer, OneAnswerForAWrongPinAWrongPasswordAndAnUnknownIdentifier) {
  const std::string one = R"({"erreur":"Identifiant, mot de passe ou PIN incorrect.","ok":false})";
  // Wrong PIN, wrong password, and an identifier with no account must all get the same status and
  // body.
  for (const Json& plain : {login_body("awa", kKoffiPin, kAwaPassword), login_body("awa", kAwaPin, kKoffiPassword),
                            login_body("personne", kAwaPin, kAwaPassword)}) {
    SCOPED_TRACE(plain.dump());
    auto r = http_post(port, "/api/wifi/login", http_proven(port, plain).dump());
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, one);
  }
  // The salt answer of an unknown identifier has the shape of a real one.
  Json known = http_get(port, "/api/wifi/salt?identifiant=awa").json();
  Json unknown = http_get(port, "/api/wifi/salt?identifiant=personne").json();
  ASSERT_TRUE(unknown.is_object());
  std::vector<std::string> known_keys, unknown_keys;
  // The keys are collected in iteration order, so the comparison checks both the set of keys and
  // their order.
  for (const auto& [key, value] : known.items()) known_keys.push_back(key);
  for (const auto& [key, value] : unknown.items()) unknown_keys.push_back(key);
  EXPECT_EQ(unknown_keys, known_keys);
  // Asking again for the unknown identifier returns the same salt, so a repeated request does not
  // reveal that the account is missing.
  EXPECT_EQ(http_get(port, "/api/wifi/salt?identifiant=personne").json()["sel_hex"], unknown["sel_hex"]);
}

TEST_F(ProtectedServer, SaltAndInvitationRequestsAreLimitedPerAddress) {
  // The loop counts come from a default-built SignInLimits.
  const collab::SignInLimits limits;
  for (std::uint32_t i = 0; i < limits.salt_per_address.burst; ++i) ASSERT_EQ(http_get(port, "/api/wifi/salt?identifiant=awa").status, 200) << i;
  auto r = http_get(port, "/api/wifi/salt?identifiant=awa");
  EXPECT_EQ(r.status_line, "HTTP/1.1 429 Too Many Requests");
  // The message includes the wait in seconds, here 2.
  EXPECT_EQ(r.json()["erreur"], "Trop de demandes depuis cet appareil. Réessayez dans 2 seconde(s).");
  for (std::uint32_t i = 0; i < limits.join_per_address.burst; ++i) {
    // Join requests use their own allowance, so they still pass after the salt allowance is used
    // up.
    ASSERT_EQ(http_post(port, "/api/wifi/rejoindre", R"({"code":"111111"})").status, 200) << i;
  }
  EXPECT_EQ(http_post(port, "/api/wifi/rejoindre", R"({"code":"111111"})").status, 429);
  // One refill period gives back room for exactly the next request.
  clock.advance(limits.join_per_address.refill_ms);
  EXPECT_EQ(http_post(port, "/api/wifi/rejoindre", R"({"code":"111111"})").status, 200);
}

// ---- Host and client address ---------------------------------------------------------------------

TEST_F(ProtectedServer, OnlyTheServersOwnNamesAreAnswered) {
  const std::string p = std::to_string(port);
  const std::string wrong = "Adresse refusée : ouvrez le serveur Wi-Fi par l'adresse affichée sur l'ordinateur principal.";
  struct Case {
    std::string host;
    int status;  // 403, or 200 for "answered as usual"
  };
  const Case cases[] = {
      {"127.0.0.1:" + p, 200},      {"localhost:" + p, 200},           {"LocalHost:" + p, 200},
      {kLan + ":" + p, 200},        {"evil.test:" + p, 403},           {"hotel.test:" + p, 403},
      {"127.0.0.1", 403},           {"127.0.0.1:" + std::to_string(port + 1), 403}, {"192.168.1.21:" + p, 403},
      {"127.0.0.1.evil.test:" + p, 403}, {"", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // "/" is also refused for a wrong Host, so the check runs before routing.
    for (const char* target : {"/api/wifi/info", "/"}) {
      auto r = http_get(port, target, "Host: " + c.host + "\r\n");
      if (c.status == 403) {
        EXPECT_EQ(r.status, 403) << target;
        EXPECT_EQ(r.json()["erreur"], wrong) << target;
      } else {
        EXPECT_EQ(r.status, std::string(target) == "/" ? 404 : 200) << target;  // no pages served in this test
      }
    }
  }
  // Refused from its head: a body announced with it is never read.
  auto r = http_post(port, "/api/wifi/login", std::string(1000, 'x'), "Host: evil.test:" + p + "\r\n");
  EXPECT_EQ(r.status, 403);
}

TEST_F(ProtectedServer, ANameGivenForTestsIsAcceptedBesidesTheOwnOnes) {
  // Set before the restart, because runtime_options reads it when start() runs.
  extra_host = "hotel.test";
  runtime->stop();
  runtime.reset();
  state.reset();
  start();
  const std::string p = std::to_string(port);
  EXPECT_EQ(http_get(port, "/api/wifi/info", "Host: hotel.test:" + p + "\r\n").status, 200);
  EXPECT_EQ(http_get(port, "/api/wifi/info", "Host: evil.test:" + p + "\r\n").status, 403);
}

TEST(HostGuard, OnlyLocalNetworkAddressesMayConnect) {
  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},     {"127.8.9.10", true},     {"10.0.0.5", true},       {"172.16.0.1", true},  {"172.31.255.255", true},
      {"192.168.1.20", true},  {"169.254.3.4", true},    {"::1", true},            {"fe80::1", true},     {"FD12:3456::1", true},
      {"::ffff:192.168.0.9", true}, {"172.15.0.1", false}, {"172.32.0.1", false},  {"192.169.0.1", false}, {"8.8.8.8", false},
      {"100.64.0.1", false},   {"2001:db8::1", false},   {"::ffff:8.8.8.8", false}, {"", false},           {"10.0.0", false},
      {"fec0::1", false},      {"256.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(collab::is_local_network_address(c.address), c.local) << c.address;

  // The router's head check, with an address no loopback socket can have.
  auto state = std::make_shared<collab::CollabState>();
  state->set_endpoint(kLan, 47820);
  collab::CollabRouter router(state, http::StaticSite{});
  http::Request request;
  request.method = "GET";
  request.path = "/";
  request.headers["host"] = kLan + ":47820";
  request.client_address = "8.8.8.8";
  // The Host matches the endpoint set above, so the refusal can only come from the client address.
  auto refused = router.check_head(request);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(Json::parse(refused->body)["erreur"], "Accès refusé : seuls les appareils du réseau local de l'hôtel peuvent joindre ce serveur.");
  request.client_address = "192.168.1.33";
  // An empty result means the head passed and the request goes on to routing.
  EXPECT_FALSE(router.check_head(request));
}

// ---- sign-ins that cannot be played again --------------------------------------------------------

TEST_F(ProtectedServer, ASignInSeenOnTheWifiCannotBePlayedAgainAndAnOlderPageIsToldToReload) {
  const Json body = http_proven(port, login_body("awa", kAwaPin, kAwaPassword));
  // The proven body does not carry the PIN digest itself.
  EXPECT_FALSE(body.contains("pin_hash_hex"));
  EXPECT_EQ(http_post(port, "/api/wifi/login", body.dump()).status, 200);
  // Sending the exact same proven body a second time is refused as expired.
  auto replayed = http_post(port, "/api/wifi/login", body.dump());
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(replayed.json()["erreur"], "Demande de connexion expirée : réessayez.");
  // A body built without the proof step is the kind an older page sends, and it gets 400 with a
  // request to reload.
  auto older_page = http_post(port, "/api/wifi/login", login_body("awa", kAwaPin, kAwaPassword).dump());
  EXPECT_EQ(older_page.status, 400);
  EXPECT_EQ(older_page.body,
            R"({"erreur":"Mettez à jour la page (rechargez-la) : l'ordinateur principal a été mis à jour.","ok":false})");
  // A first access still sends the new digests it chose, to be stored.
  Json first = login_body("nouveau", kNewPin, hex64("99"));
  // 32 hex characters, that is 16 bytes of salt.
  first["nouveau_sel_hex"] = hex64("11").substr(0, 32);
  first["nouveau_pin_hash_hex"] = hex64("22");
  first["nouveau_mdp_hash_hex"] = hex64("33");
  EXPECT_FALSE(http_sign_in(port, first).empty());
  // A later sign-in that uses the digests stored by the first access is accepted.
  EXPECT_FALSE(http_sign_in(port, login_body("nouveau", hex64("22"), hex64("33"))).empty());
}

// The digest behind the proofs, against published vectors (FIPS 180-2, RFC 4231).
TEST(Sha256, PublishedVectors) {
  // Hex-encodes the raw digest so it can be compared with the expected strings.
  auto hex = [](const collab::Sha256Digest& d) { return text::hex_encode(d.data(), d.size()); };
  EXPECT_EQ(hex(collab::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(collab::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(collab::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes runs through many compression blocks, not just the padding of one.
  EXPECT_EQ(hex(collab::sha256(std::string(1'000'000, 'a'))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  struct Case {
    std::string key, message, mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) EXPECT_EQ(collab::hmac_sha256_hex(c.key, c.message), c.mac) << c.message;
}

}  // namespace
}  // namespace norvane::testing
