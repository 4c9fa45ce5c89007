// The collaboration host commands as the page calls them: through the command table.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "src/main/commands_collab.h"
#include "tests/host/collab/fixtures.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {
namespace {

// Each test gets a fresh temporary folder as the state's app data root, a runtime bound to the
// loopback address and a command table holding the collaboration commands, so tests reach the
// runtime by command name as the page does.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    collab::CollabState::Options state_options;
    state_options.app_data_root = dir.path();
    collab::RuntimeOptions options;
    options.bind_address = "127.0.0.1";
    options.lan_address = [] { return std::string("127.0.0.1"); };
    // The same runtime is handed to register_collab_commands and kept here, so a test can read
    // runtime->state() after the commands ran, as the state file check does.
    runtime = std::make_shared<collab::CollabRuntime>(std::make_shared<collab::CollabState>(state_options), options);
    register_collab_commands(table, runtime);
  }
  // TearDown stops through the command and expects success even in tests that never started the
  // server or already stopped it, so stopping must be accepted in any state.
  void TearDown() override { EXPECT_TRUE(table.invoke("arreter_serveur_wifi", Json::object()).ok()); }

  // Runs a command, reports a failure with the command name and its error text, and parses the
  // returned text; a failed call or one that returned no value gives a null Json instead of
  // throwing in the parse.
  Json invoke_json(const std::string& name, const Json& args = Json::object()) {
    auto result = table.invoke(name, args);
    EXPECT_TRUE(result.ok()) << name << ": " << result.error_text();
    return result.ok() && result.value() ? Json::parse(*result.value()) : Json();
  }

  TempDir dir;
  CommandTable table;
  std::shared_ptr<collab::CollabRuntime> runtime;
};

// Before any start the status still reports port 47820 and revision 1, with no base URL and no
// sessions; the address comes from the lan_address callback.
TEST_F(CommandsTest, StatusBeforeAnyStart) {
  EXPECT_EQ(invoke_json("etat_serveur_wifi"), (Json{{"actif", false}, {"ip", "127.0.0.1"}, {"port", 47820}, {"url_base", ""},
                                                    {"sessions", Json::array()}, {"revision", 1}}));
}

// A second start while running keeps the first port and address even though it asks for port 0,
// and the snapshot it carries is applied again, so the revision goes up.
TEST_F(CommandsTest, StartTwiceStopAndStatus) {
  const std::string snapshot = hotel_snapshot(collab::system_now_ms()).dump();
  Json first = invoke_json("demarrer_serveur_wifi", {{"port", free_port()}, {"snapshotJson", snapshot}});
  ASSERT_EQ(first["actif"], true);
  Json second = invoke_json("demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", snapshot}});
  EXPECT_EQ(second["port"], first["port"]);
  EXPECT_EQ(second["ip"], first["ip"]);
  EXPECT_GT(second["revision"].get<int>(), first["revision"].get<int>());
  std::uint16_t port = first["port"];
  EXPECT_EQ(http_get(port, "/api/wifi/info").status, 200);

  // Stopping answers with no value at all, unlike the commands that return JSON text.
  auto stopped = table.invoke("arreter_serveur_wifi", Json::object());
  EXPECT_TRUE(stopped.ok());
  EXPECT_FALSE(stopped.value().has_value());
  Json status = invoke_json("etat_serveur_wifi");
  EXPECT_EQ(status["actif"], false);
  EXPECT_EQ(status["url_base"], "");
  EXPECT_EQ(status["port"], port);  // the last port stays in the state
}

// Each case must fail with an error text beginning with its prefix (rfind at 0 is a prefix test);
// 70000 and both 1e300 values lie outside the 16-bit port range, and a missing snapshotJson counts
// as invalid JSON.
TEST_F(CommandsTest, Failures) {
  struct Case {
    const char* name;
    Json args;
    const char* prefix;
  };
  const Case cases[] = {
      {"demarrer_serveur_wifi", {{"port", 70000}, {"snapshotJson", "{}"}}, "Port Wi-Fi invalide : "},
      {"demarrer_serveur_wifi", {{"port", 1e300}, {"snapshotJson", "{}"}}, "Port Wi-Fi invalide : "},
      {"demarrer_serveur_wifi", {{"port", -1e300}, {"snapshotJson", "{}"}}, "Port Wi-Fi invalide : "},
      {"demarrer_serveur_wifi", {{"port", free_port()}, {"snapshotJson", "{pas"}}, "Snapshot JSON invalide : "},
      {"demarrer_serveur_wifi", {{"port", free_port()}}, "Snapshot JSON invalide : "},
      {"maj_snapshot_wifi", {{"snapshotJson", "nope"}}, "Snapshot JSON invalide : "},
  };
  for (const auto& c : cases) {
    auto result = table.invoke(c.name, c.args);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error_text().rfind(c.prefix, 0), 0u) << result.error_text();
  }
  // No rejected call published anything or started the server: the revision is still the initial 1
  // and the status is inactive.
  EXPECT_EQ(invoke_json("etat_serveur_wifi")["revision"], 1);  // nothing applied
  EXPECT_EQ(invoke_json("etat_serveur_wifi")["actif"], false);
}

// Publishing before the start is accepted and moves the revision from 1 to 2; after the start Awa
// signs in over HTTP and one phone upsert is queued for the owner to pull.
TEST_F(CommandsTest, PublishPullAndRevoke) {
  const std::string snapshot = hotel_snapshot(collab::system_now_ms()).dump();
  Json published = invoke_json("maj_snapshot_wifi", {{"snapshotJson", snapshot}});
  EXPECT_EQ(published, (Json{{"ok", true}, {"revision", 2}}));
  Json status = invoke_json("demarrer_serveur_wifi", {{"port", free_port()}, {"snapshotJson", snapshot}});
  std::uint16_t port = status["port"];
  std::string token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  Json upsert{{"op_uuid", "op-cmd"}, {"type", "upsert"}, {"table", "chambres_hotel"}, {"record", {{"id", "ch-1"}}}};
  ASSERT_EQ(http_post(port, "/api/wifi/mutate", upsert.dump(), "Authorization: Bearer " + token + "\r\n").status, 200);

  // The pull gives the page both the queued mutation and the open sessions, with their tokens.
  Json first = invoke_json("tirer_mutations_wifi");
  ASSERT_EQ(first["mutations"].size(), 1u);
  EXPECT_EQ(first["mutations"][0]["record"]["id"], "ch-1");
  ASSERT_EQ(first["sessions"].size(), 1u);
  EXPECT_EQ(first["sessions"][0]["token"], token);
  // Not confirmed: handed again. Confirmed: gone.
  Json second = invoke_json("tirer_mutations_wifi", {{"confirmes", "op-cmd"}, {"maj_confirmee", "x"}});  // wrong types: ignored
  EXPECT_EQ(second["mutations"], first["mutations"]);
  EXPECT_TRUE(second["comptes_maj"].is_null());
  EXPECT_TRUE(second["invitations_maj"].is_null());
  // The list mixes a number with the op uuid; the call still succeeds and the confirmed mutation
  // is no longer handed out.
  Json third = invoke_json("tirer_mutations_wifi", {{"confirmes", {"op-cmd", 7}}});
  EXPECT_EQ(third["mutations"], Json::array());
  // The invitation copy comes back until its sequence is confirmed through the command.
  ASSERT_EQ(http_post(port, "/api/wifi/rejoindre", R"({"code":"111111"})").status, 200);
  Json with_copy = invoke_json("tirer_mutations_wifi");
  ASSERT_TRUE(with_copy["invitations_maj"].is_array());
  EXPECT_TRUE(invoke_json("tirer_mutations_wifi")["invitations_maj"].is_array());
  // Passing back the sequence of the copy confirms it, and the pull that carries it already has no
  // copy.
  Json confirmed = invoke_json("tirer_mutations_wifi", {{"maj_confirmee", with_copy["maj_sequence"]}});
  EXPECT_TRUE(confirmed["invitations_maj"].is_null());

  // Revoking by token also returns no value; the session leaves the status, and the phone's next
  // request with that token gets the revocation message.
  auto revoked = table.invoke("revoquer_session_wifi", {{"token", token}});
  EXPECT_TRUE(revoked.ok());
  EXPECT_FALSE(revoked.value().has_value());
  EXPECT_EQ(invoke_json("etat_serveur_wifi")["sessions"], Json::array());
  auto r = http_get(port, "/api/wifi/snapshot", "Authorization: Bearer " + token + "\r\n");
  EXPECT_EQ(r.json()["erreur"], "Session révoquée par le Propriétaire.");
}

// The 20 ms pause puts the snapshot request clearly after the sign-in, so a saved
// derniere_activite_ms at or above before_request shows that the request's activity, not only the
// sign-in, was written when the server stopped.
TEST_F(CommandsTest, StoppingTheServerWritesTheSessionsLastActivity) {
  const std::string snapshot = hotel_snapshot(collab::system_now_ms()).dump();
  std::uint16_t port = invoke_json("demarrer_serveur_wifi", {{"port", free_port()}, {"snapshotJson", snapshot}})["port"];
  std::string token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t before_request = collab::system_now_ms();
  ASSERT_EQ(http_get(port, "/api/wifi/snapshot", "Authorization: Bearer " + token + "\r\n").status, 200);

  EXPECT_TRUE(table.invoke("arreter_serveur_wifi", Json::object()).ok());
  // The state file path is optional; it holds a value here because the state was given an app data
  // root.
  auto path = runtime->state().state_file_path();
  ASSERT_TRUE(path);
  std::ifstream file(*path);
  const Json saved = Json::parse(file);
  ASSERT_EQ(saved["sessions"].size(), 1u);
  EXPECT_GE(saved["sessions"][0]["derniere_activite_ms"].get<std::uint64_t>(), before_request);
}

// The role is taken from the latest published snapshot at each request: Awa's already open session
// is refused a deletion with 403 after the demotion, the status shows it as "lecteur", and once
// restored the same deletion passes.
TEST_F(CommandsTest, ADemotionPublishedBySnapshotTakesEffectAtTheNextRequest) {
  Json snapshot = hotel_snapshot(collab::system_now_ms());
  Json status = invoke_json("demarrer_serveur_wifi", {{"port", free_port()}, {"snapshotJson", snapshot.dump()}});
  std::uint16_t port = status["port"];
  std::string token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  Json del{{"op_uuid", "op-del"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};

  snapshot["comptes"][1]["role"] = "lecteur";  // the owner demotes the manager
  invoke_json("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  auto r = http_post(port, "/api/wifi/mutate", del.dump(), auth);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.json()["erreur"], "Rôle Lecteur : accès strictement en lecture seule.");
  EXPECT_EQ(invoke_json("etat_serveur_wifi")["sessions"][0]["role"], "lecteur");

  snapshot["comptes"][1]["role"] = "gestionnaire";
  invoke_json("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  // Even a manager cannot write the accounts table: this upsert gets 400, while the deletion right
  // after passes, so the session itself is usable again.
  Json to_accounts{{"op_uuid", "op-acc"}, {"type", "upsert"}, {"table", "comptes"}, {"record", {{"id", "c-awa"}, {"role", "proprietaire"}}}};
  EXPECT_EQ(http_post(port, "/api/wifi/mutate", to_accounts.dump(), auth).status, 400);
  EXPECT_EQ(http_post(port, "/api/wifi/mutate", del.dump(), auth).status, 200);
}

}  // namespace
}  // namespace norvane::testing
