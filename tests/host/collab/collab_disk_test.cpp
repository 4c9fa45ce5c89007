// The collaboration state and its disk, without sockets: a change the journal cannot hold is taken
// back, one program per state folder, one folder per origin, and no write without a change.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "host/collab/state.h"
#include "tests/host/collab/fixtures.h"

namespace norvane::testing {
namespace {

using collab::CollabState;

class DiskTest : public ::testing::Test {
 protected:
  DiskTest() { reset(); }

  CollabState::Options options(collab::StateOrigin origin = collab::window_origin()) {
    CollabState::Options o;
    o.clock = clock.fn();
    o.app_data_root = dir.path();
    o.origin = std::move(origin);
    o.journal_file = disk.journal_file();
    o.write_file = disk.writer();
    o.limits = wide_limits();
    return o;
  }

  void reset() {
    state.reset();  // the old one's folder lock goes first
    state = std::make_unique<CollabState>(options());
    EXPECT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
    token = body_of(collab::on_the_wire(state->sign_in(proven(*state, login_body("awa", kAwaPin, kAwaPassword)), "10.0.0.5"))).value("token", "");
  }

  Json row(const std::string& table, const std::string& id) {
    const Json view = state->inspect();
    for (const Json& r : view["tables"][table]) {
      if (r["id"] == id) return r;
    }
    return nullptr;
  }

  Json tombstone(const std::string& table, const std::string& id) {
    const Json view = state->inspect();
    for (const Json& t : view["tombstones"]) {
      if (t["table"] == table && t["id"] == id) return t;
    }
    return nullptr;
  }

  FakeClock clock;
  TempDir dir;
  FaultyDisk disk;
  std::unique_ptr<CollabState> state;
  std::string token;
};

Json stay_upsert(const std::string& op, const std::string& id, Json extra = Json::object()) {
  Json body{{"op_uuid", op}, {"type", "upsert"}, {"table", "sejours_passages"}, {"record", {{"id", id}, {"nom_client", "Sow"}}}};
  body.update(extra);
  return body;
}

Json stay_delete(const std::string& op, const std::string& id) {
  return Json{{"op_uuid", op}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", id}};
}

// ---- a change the disk cannot hold ------------------------------------------------------------

TEST_F(DiskTest, AChangeTheJournalCannotWriteIsTakenBackAndItsRetryIsANewChange) {
  Json deleted_marker{{"table", "sejours_passages"}, {"id", "s7"}, {"deleted_at", "2026-05-01T00:00:00.000Z"}};
  Json with_marker = hotel_snapshot();
  with_marker["tombstones"] = Json::array({deleted_marker});
  struct Case {
    const char* name;
    Json change;
    std::function<void()> expect_untouched;
  };
  const Case cases[] = {
      {"an edit of s1", stay_upsert("op-edit", "s1", {{"base_version", 3}}),
       [&] {
         EXPECT_EQ(row("sejours_passages", "s1")["version_enregistrement"], 3);
         EXPECT_EQ(row("sejours_passages", "s1")["nom_client"], "Diallo");
       }},
      {"a new stay", stay_upsert("op-new", "s9"), [&] { EXPECT_TRUE(row("sejours_passages", "s9").is_null()); }},
      {"a deletion of s1", stay_delete("op-del", "s1"),
       [&] {
         EXPECT_EQ(row("sejours_passages", "s1")["nom_client"], "Diallo");
         EXPECT_TRUE(tombstone("sejours_passages", "s1").is_null());
       }},
      {"a record brought back over its marker", stay_upsert("op-back", "s7"),
       [&] {
         EXPECT_TRUE(row("sejours_passages", "s7").is_null());
         EXPECT_EQ(tombstone("sejours_passages", "s7"), deleted_marker);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state->apply_snapshot(with_marker);
    const std::uint64_t revision = state->revision();
    const Json snapshot_before = body_of(collab::on_the_wire(state->snapshot(token)));
    *disk.fail_append = true;
    auto refused = collab::on_the_wire(state->mutate(token, c.change));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, R"({"erreur":"Espace disque insuffisant sur l'ordinateur principal : la modification reste sur le téléphone.","ok":false})");
    c.expect_untouched();
    Json view = state->inspect();
    EXPECT_TRUE(view["pending"].empty());
    for (const Json& op : view["applied_op_uuids"]) EXPECT_NE(op, c.change["op_uuid"]);
    EXPECT_GT(state->revision(), revision);  // phones fetch the mirror again
    Json phone_view = body_of(collab::on_the_wire(state->snapshot(token)));
    EXPECT_EQ(phone_view["tables"], snapshot_before["tables"]);
    EXPECT_EQ(phone_view["tombstones"], snapshot_before["tombstones"]);
    Json pulled = state->pull();
    EXPECT_TRUE(pulled["mutations"].empty());
    const std::string told = pulled["erreur_disque"];
    EXPECT_EQ(told, state->status(true)["erreur_disque"]);
    EXPECT_NE(told.find("Aucun espace disponible sur le périphérique"), std::string::npos) << told;

    // Room again: the phone's retry, a few seconds later, is applied as a new change.
    *disk.fail_append = false;
    clock.advance(collab::kDiskRetryMs);
    auto retried = collab::on_the_wire(state->mutate(token, c.change));
    EXPECT_EQ(retried.status, 200) << retried.body;
    EXPECT_FALSE(body_of(retried).contains("idempotent"));
    pulled = state->pull();
    ASSERT_EQ(pulled["mutations"].size(), 1u);
    EXPECT_EQ(pulled["mutations"][0]["op_uuid"], c.change["op_uuid"]);
    EXPECT_FALSE(pulled.contains("erreur_disque"));
    EXPECT_FALSE(state->status(true).contains("erreur_disque"));
    state->pull({c.change["op_uuid"].get<std::string>()});
  }
}

// While the disk stays full nothing is accepted, and it is tried again only every few seconds.
TEST_F(DiskTest, ADiskThatStaysFullRefusesEveryChangeAndIsTriedAgainEveryFewSeconds) {
  *disk.fail_append = true;
  *disk.fail_write = true;
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-1", "s9"))).status, 503);
  const int appends = disk.appends->load();
  const std::uint64_t writes = state->state_file_writes();
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-2", "s9"))).status, 503);
  EXPECT_EQ(disk.appends->load(), appends);  // refused before the disk
  EXPECT_EQ(state->state_file_writes(), writes);
  clock.advance(collab::kDiskRetryMs);
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-3", "s9"))).status, 503);  // tried: the state file cannot be written either
  EXPECT_TRUE(state->inspect()["pending"].empty());
  *disk.fail_write = false;
  *disk.fail_append = false;
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-4", "s9"))).status, 503);  // not yet time to try again
  clock.advance(collab::kDiskRetryMs);
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-5", "s9"))).status, 200);
  ASSERT_EQ(state->pull()["mutations"].size(), 1u);
  // Refusals that do not need the disk are still told as before.
  *disk.fail_append = true;
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-6", "s1", {{"base_version", 1}}))).status, 409);
  EXPECT_EQ(body_of(collab::on_the_wire(state->mutate(token, stay_upsert("op-5", "s9"))))["idempotent"], true);  // already on the disk
}

TEST_F(DiskTest, AJournalThatCouldNotBeOpenedRefusesEveryChange) {
  *disk.fail_open = true;
  reset();
  auto refused = collab::on_the_wire(state->mutate(token, stay_upsert("op-1", "s9")));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(body_of(refused)["erreur"], collab::kDiskFullAnswer);
  EXPECT_TRUE(state->inspect()["pending"].empty());
  const std::string told = state->status(true)["erreur_disque"];
  EXPECT_NE(told.find("Permission non accordée"), std::string::npos) << told;
  *disk.fail_open = false;
  clock.advance(collab::kDiskRetryMs);
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-1", "s9"))).status, 200);
  EXPECT_FALSE(state->status(true).contains("erreur_disque"));
}

// Two changes of one record on their way to the disk together, a snapshot published between: the
// write fails, both are taken back (in whichever order their requests wake up), and the mirror
// shows what the owner published, never the first change nor the stay as it was before.
TEST_F(DiskTest, ChangesTakenBackTogetherRestoreWhatTheOwnerPublishedMeanwhile) {
  *disk.hold_appends = true;
  *disk.fail_append = true;
  const int appends = disk.appends->load();
  collab::WireReply first, second;
  std::thread a([&] { first = collab::on_the_wire(state->mutate(token, stay_upsert("op-a", "s1", {{"base_version", 3}}))); });
  ASSERT_TRUE(eventually([&] { return disk.appends->load() == appends + 1; }));  // its write is under way
  std::thread b([&] { second = collab::on_the_wire(state->mutate(token, stay_upsert("op-b", "s1", {{"base_version", 4}}))); });
  ASSERT_TRUE(eventually([&] { return state->inspect()["pending"].size() == 2; }));
  EXPECT_EQ(row("sejours_passages", "s1")["version_enregistrement"], 5);
  EXPECT_TRUE(state->pull()["mutations"].empty());  // not on the disk: the owner does not get them yet

  Json published = hotel_snapshot();
  published["tables"]["sejours_passages"][0]["nom_client"] = "Diallo (corrigé)";
  published["tables"]["sejours_passages"][0]["version_enregistrement"] = 4;
  const std::uint64_t revision = state->revision();
  // Applied at once; its own revision line then waits behind the held write.
  std::thread publish([&] { state->apply_snapshot(published); });
  ASSERT_TRUE(eventually([&] { return state->revision() > revision; }));
  EXPECT_EQ(row("sejours_passages", "s1")["op_uuid"], "op-b");  // the phones still see their change

  *disk.hold_appends = false;
  a.join();
  b.join();
  publish.join();
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(second.status, 503);
  EXPECT_EQ(row("sejours_passages", "s1"), published["tables"]["sejours_passages"][0]);
  EXPECT_TRUE(state->inspect()["pending"].empty());
}

// The same request sent again while the first is still being written is answered like the first.
TEST_F(DiskTest, ARetryWhileTheFirstIsBeingWrittenSharesItsFate) {
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the write fails" : "the write succeeds");
    const Json change = stay_upsert(fails ? "op-f" : "op-s", "s9");
    clock.advance(collab::kDiskRetryMs);
    *disk.hold_appends = true;
    *disk.fail_append = fails;
    const int appends = disk.appends->load();
    collab::WireReply first, again;
    std::thread a([&] { first = collab::on_the_wire(state->mutate(token, change)); });
    ASSERT_TRUE(eventually([&] { return disk.appends->load() == appends + 1; }));
    std::thread b([&] { again = collab::on_the_wire(state->mutate(token, change)); });
    // The retry is waiting for the first one's line: nothing more to write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    *disk.hold_appends = false;
    a.join();
    b.join();
    EXPECT_EQ(first.status, fails ? 503 : 200);
    EXPECT_EQ(again.status, fails ? 503 : 200);
    if (!fails) {
      EXPECT_EQ(body_of(again)["idempotent"], true);
    }
    EXPECT_EQ(state->pull()["mutations"].size(), fails ? 0u : 1u);
  }
}

// ---- one program, one folder per origin ------------------------------------------------------

TEST_F(DiskTest, OneProgramPerStateFolder) {
  const auto path = *state->state_file_path();
  std::ifstream in(path);
  const std::string before(std::istreambuf_iterator<char>(in), {});
  {
    CollabState other(options());
    auto refused = other.apply_snapshot_and_load(hotel_snapshot());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Un autre ORVELA Norvane utilise déjà ces données de collaboration : fermez-le d'abord.");
    other.apply_snapshot(hotel_snapshot());  // a publication meanwhile reads and writes nothing
    EXPECT_EQ(other.state_file_writes(), 0u);
    std::ifstream after_in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after_in), {}), before);
    // Browser mode on a port is another database: another folder, free.
    CollabState port(options(collab::browser_port_origin(47821)));
    EXPECT_TRUE(port.apply_snapshot_and_load(hotel_snapshot()));
    EXPECT_EQ(*port.state_file_path(), dir.path() / "ORVELA" / "com.orvela.norvane" / "collab-port-47821" / "wifi_state.json");
  }
  state.reset();  // the first program ends
  CollabState next(options());
  EXPECT_TRUE(next.apply_snapshot_and_load(hotel_snapshot()));
  EXPECT_EQ(next.status(true)["sessions"].size(), 1u);  // its sessions, read once the folder was free
}

// A hotel whose state lived in the package folder keeps its sessions and queue in the window.
TEST_F(DiskTest, TheWindowTakesOverTheFormerStateFileAndBrowserModeDoesNot) {
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-old", "s5"))).status, 200);
  state.reset();
  const auto package = dir.path() / "ORVELA" / "com.orvela.norvane";
  // The files as an earlier version left them: in the package folder itself.
  std::filesystem::rename(package / "collab-fenetre" / "wifi_state.json", package / "wifi_state.json");
  std::filesystem::rename(package / "collab-fenetre" / "wifi_state.journal", package / "wifi_state.journal");
  std::filesystem::remove_all(package / "collab-fenetre");

  {
    CollabState port(options(collab::browser_port_origin(47821)));
    ASSERT_TRUE(port.apply_snapshot_and_load(hotel_snapshot()));
    EXPECT_TRUE(port.pull()["mutations"].empty());
    EXPECT_EQ(collab::on_the_wire(port.snapshot(token)).status, 401);
  }
  CollabState window(options());
  ASSERT_TRUE(window.apply_snapshot_and_load(hotel_snapshot()));
  Json pulled = window.pull();
  ASSERT_EQ(pulled["mutations"].size(), 1u);
  EXPECT_EQ(pulled["mutations"][0]["op_uuid"], "op-old");
  EXPECT_EQ(collab::on_the_wire(window.snapshot(token)).status, 200);
  EXPECT_TRUE(std::filesystem::exists(package / "collab-fenetre" / "wifi_state.json"));
  EXPECT_FALSE(std::filesystem::exists(package / "wifi_state.json"));
  EXPECT_FALSE(std::filesystem::exists(package / "wifi_state.journal"));
}

// ---- no write without a change ---------------------------------------------------------------

TEST_F(DiskTest, TheStateFileIsWrittenOnlyWhenSomethingDurableChanged) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::uint64_t writes;
  };
  std::string other;
  const Case cases[] = {
      {"sign-out without a token", [&] { collab::on_the_wire(state->sign_out("")); }, 0},
      {"sign-out with an unknown token", [&] { collab::on_the_wire(state->sign_out(hex64("0e"))); }, 0},
      {"revocation of an unknown token", [&] { state->revoke(hex64("0e")); }, 0},
      {"a failed sign-in", [&] { collab::on_the_wire(state->sign_in(proven(*state, login_body("awa", kKoffiPin, kAwaPassword)), "10.0.0.5")); }, 0},
      {"a salt and an info", [&] { collab::on_the_wire(state->salt("awa", "10.0.0.5")), collab::on_the_wire(state->info()); }, 0},
      {"a snapshot read", [&] { collab::on_the_wire(state->snapshot(token)); }, 0},
      {"a pull with nothing to confirm", [&] { state->pull(); }, 0},
      {"stopping after activity", [&] { state->save_activity(); }, 1},
      {"stopping again without any", [&] { state->save_activity(); }, 0},
      {"a sign-in", [&] { other = body_of(collab::on_the_wire(state->sign_in(proven(*state, login_body("koffi", kKoffiPin, kKoffiPassword)), "10.0.0.5")))["token"]; }, 1},
      {"its sign-out", [&] { collab::on_the_wire(state->sign_out(other)); }, 1},
      {"the same sign-out again", [&] { collab::on_the_wire(state->sign_out(other)); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = state->state_file_writes();
    c.act();
    EXPECT_EQ(state->state_file_writes() - before, c.writes);
  }
}

// ---- snapshot answers ------------------------------------------------------------------------

TEST_F(DiskTest, EveryReaderGetsTheOneSharedTextUntilSomethingChanges) {
  const std::string koffi = body_of(collab::on_the_wire(state->sign_in(proven(*state, login_body("koffi", kKoffiPin, kKoffiPassword)), "10.0.0.5")))["token"];
  Json a = body_of(collab::on_the_wire(state->snapshot(token)));
  const auto shared = state->shared_snapshot_text();
  ASSERT_TRUE(shared);
  Json b = body_of(collab::on_the_wire(state->snapshot(koffi)));
  EXPECT_EQ(state->shared_snapshot_text(), shared);  // the same object, not a copy per reader
  EXPECT_EQ(a["compte"]["identifiant"], "awa");
  EXPECT_EQ(b["compte"]["identifiant"], "Koffi");
  EXPECT_FALSE(b["compte"].contains("pin_hash_hex"));
  a.erase("compte");
  b.erase("compte");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a["revision"], state->revision());
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, stay_upsert("op-1", "s9"))).status, 200);
  Json c = body_of(collab::on_the_wire(state->snapshot(koffi)));
  EXPECT_NE(state->shared_snapshot_text(), shared);
  EXPECT_EQ(c["revision"], state->revision());
  EXPECT_EQ(c["tables"]["sejours_passages"].size(), 2u);
}

}  // namespace
}  // namespace norvane::testing
