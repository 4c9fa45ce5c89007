// Answers "since revision R": deltas against the difference of whole snapshots, "nothing
// changed", unknown revisions, patches from the owner, gzip over real sockets.
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>
#include <random>
#include <set>

#include "host/collab/change_history.h"
#include "host/collab/router.h"
#include "host/collab/runtime.h"
#include "host/collab/table_mirror.h"
#include "host/http/gzip.h"
#include "host/platform/platform.h"
#include "tests/host/collab/fixtures.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {
namespace {

using collab::CollabState;
using Records = std::map<std::string, std::map<std::string, Json>>;  // table → id → record

// Inflates exactly one gzip member: 16 + MAX_WBITS makes zlib expect the gzip header and trailer,
// rounds of 64 KiB run while inflate returns Z_OK, and the checks then require a clean end with no
// bytes left, so a second member or trailing bytes fail the test.
std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[65536];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    // Only the bytes inflate wrote in this round are appended: the buffer size minus the space
    // still free.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&stream);
  return out;
}

// Indexes tables by name, then by record id; an id listed twice keeps its last record, and both
// levels are sorted maps, so two documents compare as sets of records whatever their order.
Records records_of(const Json& tables) {
  Records out;
  for (const auto& [table, list] : tables.items()) {
    auto& mine = out[table];
    for (const Json& r : list) mine[r["id"].get<std::string>()] = r;
  }
  return out;
}

// What a phone holding `full` makes of `delta`.
Json applied(Json full, const Json& delta) {
  // The delta is replayed as a phone would: each table's deletions first, then its upserts, so an
  // id in both lists would end present; the test checks separately that no id is in both. Rebuilt
  // tables come out in id order.
  Records records = records_of(full["tables"]);
  for (const auto& [table, change] : delta["tables"].items()) {
    for (const Json& id : change["supprimes"]) records[table].erase(id.get<std::string>());
    for (const Json& r : change["upserts"]) records[table][r["id"].get<std::string>()] = r;
  }
  Json tables = Json::object();
  for (const auto& [table, byid] : records) {
    tables[table] = Json::array();
    for (const auto& [id, r] : byid) tables[table].push_back(r);
  }
  full["tables"] = tables;
  // Only these three members are replaced, and only when the delta carries them; an absent member
  // means unchanged, and the rest, such as the account, stays as the phone had it.
  for (const char* key : {"structure", "clotures_caisse", "journee_hotel"}) {
    if (delta.contains(key)) full[key] = delta[key];
  }
  full["revision"] = delta["revision"];
  return full;
}

// Tables compared as records by id: the order of a table is not part of its content.
Json normalised(Json full) {
  // Empty tables are dropped so that an emptied table equals an absent one, and tombstones are
  // removed because a delta only has to bring the markers added since, which the test checks
  // apart.
  Records records = records_of(full["tables"]);
  Json tables = Json::object();
  for (const auto& [table, byid] : records) {
    if (byid.empty()) continue;
    for (const auto& [id, r] : byid) tables[table][id] = r;
  }
  full["tables"] = tables;
  full.erase("tombstones");
  return full;
}

// Markers are reduced to (table, id) pairs, ignoring deleted_at, so they compare by what they
// point at.
std::set<std::pair<std::string, std::string>> marker_keys(const Json& list) {
  std::set<std::pair<std::string, std::string>> out;
  for (const Json& m : list) out.emplace(m["table"], m["id"]);
  return out;
}

// Every state the fixture makes shares the fake clock, the temporary folder and wide limits, so a
// state rebuilt by make_state reads the same state file; RevisionsOfAFormerRunGetTheWholeSnapshot
// depends on that.
class DeltaTest : public ::testing::Test {
 protected:
  DeltaTest() { state = make_state(); }

  std::unique_ptr<CollabState> make_state() {
    CollabState::Options options;
    options.clock = clock.fn();
    options.app_data_root = dir.path();
    options.limits = wide_limits();
    return std::make_unique<CollabState>(std::move(options));
  }

  // The body goes through proven() against the same state before the sign-in from a fixed LAN
  // address; without a token in the answer this returns "", after the status check has already
  // failed.
  std::string sign_in(CollabState& s, const Json& body) {
    auto outcome = collab::on_the_wire(s.sign_in(proven(s, body), "10.0.0.5"));
    EXPECT_EQ(outcome.status, 200) << outcome.body;
    return body_of(outcome).value("token", "");
  }

  // The whole snapshot exactly as a phone with this token receives it on the wire.
  Json full(CollabState& s, const std::string& token) {
    auto outcome = collab::on_the_wire(s.snapshot(token));
    EXPECT_EQ(outcome.status, 200) << outcome.body;
    return body_of(outcome);
  }

  FakeClock clock;
  TempDir dir;
  std::unique_ptr<CollabState> state;
};

// The owner's copy, changed at random, published as patches or whole snapshots, while a phone
// changes records too and the owner pulls them now and then.
TEST_F(DeltaTest, DeltasSinceEachRevisionEqualTheDifferenceOfWholeSnapshots) {
  // Thirty extra cash records give the random steps enough ids to pick, change and delete.
  Json owner = hotel_snapshot();
  for (int i = 0; i < 30; ++i) {
    owner["tables"]["caisse_reception"].push_back(Json{{"id", "m" + std::to_string(i)}, {"montant", i * 1000}});
  }
  state->apply_snapshot(owner);
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  // Each revision reached is kept with the whole answer at that time; at the end a delta from each
  // of them must turn that answer into the last one.
  std::map<std::uint64_t, Json> seen;  // revision → the whole answer then
  seen[state->revision()] = full(*state, token);

  // A fixed seed makes the 60 steps repeat identically, so a failure reproduces.
  std::mt19937 random(20261214);
  int next_id = 100;
  // Returns a random existing id from the owner's copy, or "" for an empty table, which the
  // callers take as no pick.
  auto pick = [&](const std::string& table) -> std::string {
    auto& list = owner["tables"][table];
    if (list.empty()) return "";
    return list[random() % list.size()]["id"];
  };
  auto erase = [&](const std::string& table, const std::string& id) {
    auto& list = owner["tables"][table].get_ref<Json::array_t&>();
    std::erase_if(list, [&](const Json& r) { return r["id"] == id; });
  };
  // Works like an upsert: any record with the same id is removed before the new one is appended at
  // the end.
  auto put = [&](const std::string& table, const Json& record) {
    erase(table, record["id"]);
    owner["tables"][table].push_back(record);
  };
  for (int step = 0; step < 60; ++step) {
    // Of the six values, 0 and 1 give a patch, 2 a whole snapshot, 3 and 4 a phone change and 5 a
    // pull.
    const int kind = static_cast<int>(random() % 6);
    const std::string table = random() % 2 ? "caisse_reception" : "sejours_passages";
    if (kind <= 1) {  // a patch: a few upserts and deletions
      Json patch{{"tables", {{table, {{"upserts", Json::array()}, {"supprimes", Json::array()}}}}}, {"tombstones", Json::array()}};
      for (int n = static_cast<int>(random() % 3) + 1; n > 0; --n) {
        // Half the upserts change an existing record and half create a new "n" id; an empty pick
        // is skipped, so a patch may carry no upsert at all.
        const std::string id = random() % 2 ? pick(table) : "n" + std::to_string(next_id++);
        if (id.empty()) continue;
        Json record{{"id", id}, {"montant", static_cast<int>(random() % 100000)}, {"pas", step}};
        put(table, record);
        patch["tables"][table]["upserts"].push_back(record);
      }
      // A deletion adds the same marker to the patch and to the owner's copy, so later whole
      // snapshots carry what the patch published.
      if (const std::string id = pick(table); !id.empty() && random() % 2) {
        erase(table, id);
        patch["tables"][table]["supprimes"].push_back(id);
        Json marker{{"table", table}, {"id", id}, {"deleted_at", "2026-12-14T10:00:00.000Z"}};
        patch["tombstones"].push_back(marker);
        owner["tombstones"].push_back(marker);
      }
      if (random() % 4 == 0) {
        owner["structure"]["adresse"] = "Rue " + std::to_string(step);
        patch["structure"] = owner["structure"];
      }
      if (step % 3 == 0) {  // a day close
        owner["journee_hotel"] = Json{{"changement_journee", "06:00"}, {"jour_hotel", "jour " + std::to_string(step)}};
        patch["journee_hotel"] = owner["journee_hotel"];
      }
      // A snapshot was applied before the loop, so every patch here must be taken.
      ASSERT_TRUE(state->apply_patch(patch).has_value());
    } else if (kind == 2) {  // a whole snapshot with changes of its own
      if (const std::string id = pick(table); !id.empty()) erase(table, id);
      put(table, Json{{"id", "n" + std::to_string(next_id++)}, {"montant", step}});
      owner["clotures_caisse"] = Json::array({Json{{"id", "cl" + std::to_string(step)}, {"date", "2026-12-14"}}});
      if (step % 2) owner["journee_hotel"] = Json{{"changement_journee", "05:00"}, {"jour_hotel", "jour " + std::to_string(step)}};
      state->apply_snapshot(owner);
    } else if (kind <= 4) {  // a phone's change, on the server's mirror only until pulled
      Json body{{"op_uuid", "op-" + std::to_string(step)}, {"table", table}};
      const std::string id = pick(table);
      // Kind 4 deletes an existing record when there is one; otherwise, and always for kind 3, it
      // upserts a new "p" id or, half the time, the picked one.
      if (kind == 4 && !id.empty()) {
        body["type"] = "delete";
        body["id"] = id;
      } else {
        body["type"] = "upsert";
        body["record"] = Json{{"id", id.empty() || random() % 2 ? "p" + std::to_string(step) : id}, {"montant", step}};
      }
      auto outcome = collab::on_the_wire(state->mutate(token, body));
      ASSERT_EQ(outcome.status, 200) << outcome.body;
    } else {  // the owner pulls, writes the phone's changes into its copy and confirms them
      // The first pull lists the pending mutations, the owner writes them into its copy, and the
      // second pull confirms them by op uuid, so later whole snapshots agree with the server's
      // mirror.
      Json pulled = state->pull();
      std::vector<std::string> ops;
      for (const Json& m : pulled["mutations"]) {
        if (m["type"] == "delete") erase(m["table"], m["id"]);
        else put(m["table"], m["record"]);
        ops.push_back(m["op_uuid"]);
      }
      state->pull(ops);
    }
    // A step that leaves the revision where it was overwrites that revision's entry with the
    // answer at that point.
    seen[state->revision()] = full(*state, token);
  }

  const std::uint64_t now = state->revision();
  const Json last = seen[now];
  // At least 40 distinct revisions out of 60 steps, so many different starting points are checked
  // below.
  ASSERT_GE(seen.size(), 40u);
  for (const auto& [revision, then] : seen) {
    if (revision == now) continue;
    SCOPED_TRACE("depuis " + std::to_string(revision));
    // From each older revision of this run the answer must be a delta carrying depuis, the current
    // revision and the caller's own account, but neither the accounts list nor the invitations.
    const Json delta = body_of(collab::on_the_wire(state->snapshot(token, revision)));
    ASSERT_EQ(delta["delta"], true) << delta.dump();
    EXPECT_EQ(delta["depuis"], revision);
    EXPECT_EQ(delta["revision"], now);
    EXPECT_EQ(delta["compte"], last["compte"]);
    EXPECT_FALSE(delta.contains("comptes") || delta.contains("invitations"));
    // Applied to the answer held at R, the delta must give the current whole answer, compared
    // record by record.
    EXPECT_EQ(normalised(applied(then, delta)), normalised(last));
    // Only what changed, each record once, as it is now.
    const Records before = records_of(then["tables"]);
    const Records after = records_of(last["tables"]);
    for (const auto& [table, change] : delta["tables"].items()) {
      std::set<std::string> ids;
      // An upserted id appears only once and equals the record as it is now; a deleted id is no
      // longer in the current table, and since ids collects both lists, it cannot also be
      // upserted.
      for (const Json& r : change["upserts"]) {
        EXPECT_TRUE(ids.insert(r["id"]).second) << "twice: " << r["id"];
        EXPECT_EQ(after.at(table).at(r["id"]), r);
      }
      for (const Json& id : change["supprimes"]) {
        EXPECT_TRUE(ids.insert(id).second) << "upserted and deleted: " << id;
        EXPECT_FALSE(after.count(table) && after.at(table).count(id));
      }
    }
    // Conversely, a current record is listed as an upsert exactly when it was missing or different
    // at R: nothing unchanged is sent again and nothing changed is left out.
    for (const auto& [table, byid] : after) {
      for (const auto& [id, r] : byid) {
        const bool unchanged = before.count(table) && before.at(table).count(id) && before.at(table).at(id) == r;
        bool listed = false;
        if (delta["tables"].contains(table)) {
          for (const Json& u : delta["tables"][table]["upserts"]) listed |= u["id"] == id;
        }
        EXPECT_EQ(listed, !unchanged) << table << "/" << id;
      }
    }
    // The markers added since R all come; none that was already there.
    auto fresh = marker_keys(last["tombstones"]);
    // Markers already present at R are removed from the current set, and every one left must be in
    // the delta; extra markers in the delta are not a failure.
    for (const auto& key : marker_keys(then["tombstones"])) fresh.erase(key);
    auto sent = marker_keys(delta["tombstones"]);
    for (const auto& key : fresh) EXPECT_TRUE(sent.count(key)) << key.first << "/" << key.second;
    // The three other members come in a delta exactly when they differ between R and now;
    // journee_hotel may be absent, so value() compares an absent member as null.
    EXPECT_EQ(delta.contains("structure"), then["structure"] != last["structure"]);
    EXPECT_EQ(delta.contains("clotures_caisse"), then["clotures_caisse"] != last["clotures_caisse"]);
    EXPECT_EQ(delta.contains("journee_hotel"), then.value("journee_hotel", Json()) != last.value("journee_hotel", Json()));
  }
}

// The hotel day's settings: kept from whole snapshots and patches like the day closes, answered
// whole, and in a delta only when they changed since; never written to the state file.
TEST_F(DeltaTest, TheHotelDaySettingsAreMirroredAndSentWhenTheyChanged) {
  // Both settings use a 06:00 day change; "six" has no closed day yet, "closed" names one.
  const Json six{{"changement_journee", "06:00"}, {"jour_hotel", nullptr}};
  const Json closed{{"changement_journee", "06:00"}, {"jour_hotel", "15/12/2026"}};
  state->apply_snapshot(hotel_snapshot());
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  EXPECT_FALSE(full(*state, token).contains("journee_hotel")) << "an owner that never published them";
  struct Case {
    const char* name;
    bool whole;     // a whole snapshot, else a patch
    Json sent;      // null: the member left out
    Json held;      // what the whole answer carries after it
    bool in_delta;  // the delta since the revision before carries it
  };
  // The cases run in order on one state, so each expected "held" value is what the earlier cases
  // left after this publication: after the day close, an array and a patch without the member both
  // keep "closed".
  const Case cases[] = {
      {"published with a whole snapshot", true, six, six, true},
      {"a snapshot without them keeps them", true, nullptr, six, false},
      {"a patch with the same settings", false, six, six, false},
      {"a day close, by patch", false, closed, closed, true},
      {"not an object: ignored", false, Json::array({"05:00"}), closed, false},
      {"a patch without them", false, nullptr, closed, false},
      {"changed by a whole snapshot", true, six, six, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t since = state->revision();
    // A patch here carries the structure, plus the hotel-day member when the case sends one.
    Json document = c.whole ? hotel_snapshot() : Json{{"structure", hotel_snapshot()["structure"]}};
    if (!c.sent.is_null()) document["journee_hotel"] = c.sent;
    if (c.whole) {
      state->apply_snapshot(document);
    } else {
      ASSERT_TRUE(state->apply_patch(document));
    }
    auto whole = collab::on_the_wire(state->snapshot(token));
    EXPECT_EQ(body_of(whole)["journee_hotel"], c.held);
    EXPECT_EQ(whole.body, body_of(whole).dump()) << "keys in ascending byte order";
    // since is the revision before this case's publication, so the delta shows only what this
    // publication changed.
    const Json delta = body_of(collab::on_the_wire(state->snapshot(token, since)));
    ASSERT_EQ(delta["delta"], true);
    EXPECT_EQ(delta.contains("journee_hotel"), c.in_delta);
    if (c.in_delta) {
      EXPECT_EQ(delta["journee_hotel"], c.held);
    }
  }
  // The settings are kept in memory only: a new sign-in forces a state file write, and the written
  // text must contain neither the member nor its field.
  const auto writes = state->state_file_writes();
  sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));  // a new session writes the state file
  ASSERT_GT(state->state_file_writes(), writes);
  const auto path = state->state_file_path();
  ASSERT_TRUE(path);
  auto text = platform::read_whole_file(*path);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("journee_hotel"), std::string::npos);
  EXPECT_EQ(text->find("changement_journee"), std::string::npos);
}

// x1 is created and deleted after R, so the delta lists it only as deleted with no upsert; the
// patches carried no markers, so none are sent, and the untouched structure is left out.
TEST_F(DeltaTest, ARecordCreatedThenDeletedSinceRComesOnlyAsDeleted) {
  state->apply_snapshot(hotel_snapshot());
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  const std::uint64_t since = state->revision();
  Json record{{"id", "x1"}, {"montant", 5}};
  ASSERT_TRUE(state->apply_patch(Json{{"tables", {{"caisse_reception", {{"upserts", {record}}}}}}}));
  ASSERT_TRUE(state->apply_patch(Json{{"tables", {{"caisse_reception", {{"supprimes", {"x1"}}}}}}}));
  const Json delta = body_of(collab::on_the_wire(state->snapshot(token, since)));
  EXPECT_EQ(delta["tables"], (Json{{"caisse_reception", {{"supprimes", {"x1"}}, {"upserts", Json::array()}}}}));
  EXPECT_EQ(delta["tombstones"], Json::array());
  EXPECT_FALSE(delta.contains("structure"));
}

// From the current revision the answer is the small unchanged object, not compressed, and building
// it creates no shared snapshot text.
TEST_F(DeltaTest, TheCurrentRevisionAnswersUnchangedWithoutTheTables) {
  state->apply_snapshot(hotel_snapshot());
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  const std::uint64_t now = state->revision();
  auto outcome = collab::on_the_wire(state->snapshot(token, now, true));
  EXPECT_EQ(outcome.status, 200);
  EXPECT_FALSE(outcome.gzip);
  EXPECT_EQ(outcome.body, R"({"inchange":true,"ok":true,"revision":)" + std::to_string(now) + "}");
  EXPECT_EQ(state->shared_snapshot_text(), nullptr) << "no snapshot text built for it";
  // A session that is over is told so, changes or not.
  state->revoke(token);
  // The session is checked before the revision: a revoked token gets 401 even when nothing
  // changed.
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token, now)).status, 401);
}

// Any depuis that the history cannot answer gets exactly the bytes of the whole answer: ahead of
// the current revision, UINT64_MAX, before this run's first revision, or zero.
TEST_F(DeltaTest, UnknownRevisionsGetTheWholeSnapshot) {
  state->apply_snapshot(hotel_snapshot());
  const std::uint64_t first = state->revision();
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  ASSERT_TRUE(state->apply_patch(Json{{"structure", {{"nomOrganisme", "Autre"}}}}));
  const std::uint64_t now = state->revision();
  const std::string whole = collab::on_the_wire(state->snapshot(token)).body;
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(token))).value("revision", 0u), now) << "a whole answer carries its revision";
  struct Case {
    const char* name;
    std::uint64_t depuis;
  };
  for (const Case& c : {Case{"ahead of the server", now + 1}, Case{"far ahead", UINT64_MAX}, Case{"before this run's history", first - 1},
                        Case{"zero", 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collab::on_the_wire(state->snapshot(token, c.depuis)).body, whole);
  }
  // Over the query: a value that is no revision is no revision.
  for (const char* query : {"depuis=", "depuis=abc", "depuis=-1", "depuis=99999999999999999999", "autre=3"}) {
    // An empty value, letters, a minus sign, a number too large for 64 bits or a missing key give
    // nullopt; the key may follow other parameters.
    EXPECT_EQ(collab::depuis_of(query), std::nullopt) << query;
  }
  EXPECT_EQ(collab::depuis_of("x=1&depuis=42"), 42u);
}

// After a restart the revision goes on from where it was, and the new run's history begins at
// its first publication: a revision the phones got from the former run is never taken for one of
// this run, not even one equal to the current revision before anything was published.
TEST_F(DeltaTest, RevisionsOfAFormerRunGetTheWholeSnapshot) {
  // The former run's last revision is kept on disk; the state rebuilt on the same folder refuses
  // patches until a whole snapshot arrives, and then continues above that revision.
  state->apply_snapshot(hotel_snapshot());
  ASSERT_TRUE(state->apply_patch(Json{{"structure", {{"nomOrganisme", "Avant"}}}}));
  const std::uint64_t former = state->revision();
  state.reset();
  state = make_state();
  EXPECT_EQ(state->apply_patch(Json{{"structure", {{"nomOrganisme", "X"}}}}), std::nullopt) << "nothing published in this run";
  state->apply_snapshot(hotel_snapshot());
  EXPECT_GT(state->revision(), former);
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  const std::string whole = collab::on_the_wire(state->snapshot(token)).body;
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token, former)).body, whole);
}

TEST_F(DeltaTest, APatchBeforeAnySnapshotAsksForAWholeOne) {
  collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  // The fixture's state is moved into the runtime and is null from here on, so the test reads the
  // revision through runtime.state().
  collab::CollabRuntime runtime(std::move(state), options);
  auto answer = runtime.update_patch(R"({"tables":{"caisse_reception":{"upserts":[{"id":"a"}]}}})");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Through the runtime, a patch before any snapshot is not an error but an answer asking the page
  // to publish a whole snapshot again; a JSON array and text that is not JSON are errors.
  EXPECT_EQ(Json::parse(*answer), (Json{{"ok", false}, {"republier", true}}));
  EXPECT_FALSE(runtime.update_patch("[1]").ok());
  EXPECT_FALSE(runtime.update_patch("{pas du json").ok());
  ASSERT_TRUE(runtime.update_snapshot(hotel_snapshot().dump()).ok());
  answer = runtime.update_patch(R"({"tables":{"caisse_reception":{"upserts":[{"id":"a"}]}}})");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(Json::parse(*answer), (Json{{"ok", true}, {"revision", runtime.state().revision()}}));
}

// Two servers with the same history and the same phone changes not yet pulled: one gets a patch,
// the other the whole snapshot the patch stands for. Their copies are the same.
TEST_F(DeltaTest, APatchGivesTheSameCopyAsTheEquivalentWholeSnapshot) {
  // Two states with their own folders and the same clock get the same snapshot, a sign-in and two
  // phone upserts not pulled; one then takes the patch and the other the equivalent whole
  // snapshot.
  TempDir other_dir;
  auto make = [&](const TempDir& folder) {
    CollabState::Options options;
    options.clock = clock.fn();
    options.app_data_root = folder.path();
    options.limits = wide_limits();
    return std::make_unique<CollabState>(std::move(options));
  };
  Json owner = hotel_snapshot();
  owner["tables"]["caisse_reception"] = Json::array({Json{{"id", "m1"}, {"montant", 1}}, Json{{"id", "m2"}, {"montant", 2}},
                                                     Json{{"id", "m3"}, {"montant", 3}}});
  owner["tombstones"] = Json::array({Json{{"table", "caisse_reception"}, {"id", "m0"}}});
  auto by_patch = make(dir);
  auto by_whole = make(other_dir);
  for (CollabState* s : {by_patch.get(), by_whole.get()}) {
    s->apply_snapshot(owner);
    const std::string token = sign_in(*s, login_body("awa", kAwaPin, kAwaPassword));
    // The phone changed m1 and created p1: neither pulled yet, both must survive the publication.
    for (const Json& body : {Json{{"op_uuid", "o1"}, {"type", "upsert"}, {"table", "caisse_reception"}, {"record", {{"id", "m1"}, {"montant", 10}}}},
                             Json{{"op_uuid", "o2"}, {"type", "upsert"}, {"table", "caisse_reception"}, {"record", {{"id", "p1"}, {"montant", 7}}}}}) {
      ASSERT_EQ(collab::on_the_wire(s->mutate(token, body)).status, 200);
    }
  }
  // The patch sets m1, which the phone also changed, to 100, adds m4, deletes m2 with its marker,
  // replaces the structure and the day closes, and sends the accounts with the second one made
  // inactive.
  Json patch{{"tables", {{"caisse_reception", {{"upserts", {{{"id", "m1"}, {"montant", 100}}, {{"id", "m4"}, {"montant", 4}}}},
                                                {"supprimes", {"m2"}}}}}},
             {"tombstones", {{{"table", "caisse_reception"}, {"id", "m2"}}}},
             {"structure", {{"nomOrganisme", "Hôtel du Lac"}, {"devise", "FCFA"}}},
             {"clotures_caisse", {{{"id", "c1"}, {"date", "2026-12-13"}}}},
             {"comptes", owner["comptes"]}};
  patch["comptes"][1]["actif"] = false;
  // The owner's whole snapshot after the same edits: m2 gone, m1 at 100, m4 added, the new marker
  // appended, and the same structure, closes and accounts.
  Json whole = owner;
  whole["tables"]["caisse_reception"] = Json::array({Json{{"id", "m1"}, {"montant", 100}}, Json{{"id", "m3"}, {"montant", 3}},
                                                     Json{{"id", "m4"}, {"montant", 4}}});
  whole["tombstones"].push_back(patch["tombstones"][0]);
  whole["structure"] = patch["structure"];
  whole["clotures_caisse"] = patch["clotures_caisse"];
  whole["comptes"] = patch["comptes"];
  ASSERT_TRUE(by_patch->apply_patch(patch));
  by_whole->apply_snapshot(whole);
  Json a = by_patch->inspect();
  Json b = by_whole->inspect();
  for (Json* doc : {&a, &b}) {
    for (Json& session : (*doc)["sessions"]) session.erase("token");  // drawn at random by each server
  }
  EXPECT_EQ(a["tables"]["caisse_reception"].size(), 4u);  // m1 (the phone's), m3, m4, p1
  // Apart from the tables, every other part must match, pending mutations and sessions included,
  // with the random tokens removed above.
  for (const char* key : {"structure", "clotures_caisse", "comptes", "invitations", "tombstones", "pending", "sessions"}) {
    EXPECT_EQ(a[key], b[key]) << key;
  }
  EXPECT_EQ(normalised(a), normalised(b));
}

// The mirror's index against a plain list searched from the start: every record found where a
// scan finds it, after puts, deletions (front, middle, end, several at once), re-creations of a
// deleted id, ids listed twice and tables replaced whole.
TEST(TableMirror, PositionsFollowEveryChange) {
  // The model is a plain array searched from the front, so the mirror's position must be the first
  // record with that id; r0..r9 appear twice, and a row without an id can never be found.
  std::mt19937 random(7);
  Json published = Json::array();
  for (int i = 0; i < 40; ++i) published.push_back(Json{{"id", "r" + std::to_string(i % 30)}, {"v", i}});  // r0..r9 twice
  published.push_back(Json{{"sans_id", true}});
  collab::TableMirror mirror(Json{{"t", published}, {"autre", 3}});
  Json model = published;
  auto scan = [&](const std::string& id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < model.size(); ++i) {
      if (model[i].value("id", "") == id) return i;
    }
    return std::nullopt;
  };
  for (int step = 0; step < 3000; ++step) {
    // Ids r30..r44 start absent, so puts can create them and probes also check misses.
    const std::string id = "r" + std::to_string(random() % 45);
    switch (random() % 5) {
      case 0:
      case 1: {  // a change or a new record
        Json record{{"id", id}, {"v", step}};
        // Only the first copy is replaced, so a later duplicate stays; an absent id is appended.
        if (auto at = scan(id)) model[*at] = record;
        else model.push_back(record);
        mirror.put("t", record);
        break;
      }
      case 2: {  // a deletion: every copy goes
        std::erase_if(model.get_ref<Json::array_t&>(), [&](const Json& r) { return r.value("id", "") == id; });
        mirror.erase("t", id);
        break;
      }
      case 3: {  // several at once
        // The set always holds "absent", an id no record has, and may hold id twice; every
        // matching copy must go.
        std::set<std::string> ids{id, "r" + std::to_string(random() % 45), "absent"};
        std::erase_if(model.get_ref<Json::array_t&>(), [&](const Json& r) { return ids.count(r.value("id", "")) > 0; });
        mirror.erase("t", ids);
        break;
      }
      default:
        // Only a default draw on a step with step % 500 == 4 replaces the table, reversed, so
        // positions must follow a whole new order.
        if (step % 500 == 4) {  // the table replaced whole, in another order
          std::reverse(model.begin(), model.end());
          mirror.set("t", model);
        }
    }
    // After each step all 45 probes must agree with the scan, including nullopt for absent ids.
    for (int i = 0; i < 45; ++i) {
      const std::string probe = "r" + std::to_string(i);
      ASSERT_EQ(mirror.position("t", probe), scan(probe)) << "step " << step << ", " << probe;
    }
  }
  EXPECT_EQ(mirror.json()["t"], model);
  EXPECT_EQ(mirror.json()["autre"], 3) << "what is not a list is kept as published";
  EXPECT_EQ(mirror.position("autre", "r1"), std::nullopt);
  EXPECT_EQ(mirror.position("absente", "r1"), std::nullopt);
}

// A whole snapshot may give the same records in another order; a record deleted may come back
// under its id. A phone's change and the answers then touch the right record.
TEST_F(DeltaTest, AReorderedSnapshotAndARecreatedIdKeepDeltasRight) {
  auto row = [](const char* id, int v) { return Json{{"id", id}, {"montant", v}}; };
  Json owner = hotel_snapshot();
  owner["tables"]["caisse_reception"] = Json::array({row("a", 1), row("b", 2), row("c", 3)});
  state->apply_snapshot(owner);
  const std::string token = sign_in(*state, login_body("awa", kAwaPin, kAwaPassword));
  auto phone_sets = [&](const char* op, const char* id, int v) {
    auto outcome = collab::on_the_wire(state->mutate(token, Json{{"op_uuid", op}, {"type", "upsert"}, {"table", "caisse_reception"}, {"record", row(id, v)}}));
    ASSERT_EQ(outcome.status, 200) << outcome.body;
  };
  phone_sets("o1", "b", 20);  // the index of the first order is built here
  // The republished table holds the phone's value for b in a new order, so positions indexed from
  // the first order no longer match the rows.
  owner["tables"]["caisse_reception"] = Json::array({row("c", 3), row("b", 20), row("a", 1)});
  state->apply_snapshot(owner);  // the phone's change is in it: nothing changed but the order
  const std::uint64_t since = state->revision();
  // After R the phone changes a, and the owner deletes c and then creates it again.
  phone_sets("o2", "a", 10);
  ASSERT_TRUE(state->apply_patch(Json{{"tables", {{"caisse_reception", {{"supprimes", {"c"}}}}}}}));
  ASSERT_TRUE(state->apply_patch(Json{{"tables", {{"caisse_reception", {{"upserts", {row("c", 30)}}}}}}}));
  auto montants = [](const Json& list) {
    std::vector<std::pair<std::string, int>> out;
    for (const Json& r : list) out.emplace_back(r["id"], r["montant"]);
    return out;
  };
  using Rows = std::vector<std::pair<std::string, int>>;
  // The whole answer keeps b at 20 from before R, a at the phone's 10, and the re-created c at 30
  // at the end.
  EXPECT_EQ(montants(full(*state, token)["tables"]["caisse_reception"]), (Rows{{"b", 20}, {"a", 10}, {"c", 30}}));
  const Json delta = body_of(collab::on_the_wire(state->snapshot(token, since)));
  // The re-created c comes only as an upsert and not among the deletions; upserts follow the
  // table's order.
  EXPECT_EQ(montants(delta["tables"]["caisse_reception"]["upserts"]), (Rows{{"a", 10}, {"c", 30}})) << "in the table's order";
  EXPECT_EQ(delta["tables"]["caisse_reception"]["supprimes"], Json::array());
}

// A history bounded to 4 entries from revision 10: six records at 11..16 leave r13..r16, and
// recording r16 again at 16 adds none. It then covers from 12, since every change after 12 is
// kept, but not from 11, whose r12 fell out, nor from 17, beyond 16.
TEST(ChangeHistory, KeepsItsBoundAndForgetsWhatFellOut) {
  collab::ChangeHistory history(4);
  history.start(10);
  for (std::uint64_t r = 11; r <= 16; ++r) history.record("t", "r" + std::to_string(r), r);
  history.record("t", "r16", 16);  // again at the same revision: one entry
  EXPECT_EQ(history.entries(), 4u);
  EXPECT_FALSE(history.covers(11, 16));
  EXPECT_TRUE(history.covers(12, 16));
  EXPECT_FALSE(history.covers(17, 16));
  using Ids = std::map<std::string, std::set<std::string>>;
  EXPECT_EQ(history.changed_since(12), (Ids{{"t", {"r13", "r14", "r15", "r16"}}}));
  // Recording r13 again at 17 moves it: since 15 the changes are r16 and r13, and since 17 there
  // are none.
  history.record("t", "r13", 17);
  EXPECT_EQ(history.changed_since(15), (Ids{{"t", {"r13", "r16"}}}));
  EXPECT_EQ(history.changed_since(17), Ids{});
}

// gzip must be found as a whole token in any case, also as x-gzip or through *, refused when its q
// is zero however written, and never matched inside a longer name such as gzipper.
TEST(Gzip, AcceptEncodingValues) {
  struct Case {
    const char* header;
    bool gzip;
  } cases[] = {{"gzip", true},           {"gzip, deflate, br", true}, {"br;q=1.0, GZIP;q=0.5", true}, {"*", true},
               {"x-gzip", true},         {"", false},                 {"deflate, br", false},         {"gzip;q=0", false},
               {"gzip; q=0.000", false}, {"gzipper", false},          {"identity", false}};
  for (const Case& c : cases) EXPECT_EQ(http::accepts_gzip(c.header), c.gzip) << c.header;
}

// Pieces are compressed apart, only the last one flagged as final, and the join must form one gzip
// member of the whole text; the 70000-byte tail exceeds gunzip's 64 KiB buffer, and empty input
// still gives a valid member.
TEST(Gzip, PiecesJoinIntoOneMemberOfTheWholeText) {
  const std::string head(5000, 'a'), middle = "\"compte\":{\"id\":\"c1\"},", tail(70000, 'z');
  const auto a = http::deflate_piece(head, false), b = http::deflate_piece(middle, false), c = http::deflate_piece(tail, true);
  EXPECT_EQ(gunzip(http::gzip_join({&a, &b, &c})), head + middle + tail);
  EXPECT_EQ(gunzip(http::gzip("")), "");
}

// ---- over real sockets -----------------------------------------------------------------------

class DeltaServerTest : public ::testing::Test {
 protected:
  // The 400 extra cash records make both the whole answer and a 100-record delta larger than
  // kGzipMinBytes; Awa signs in over HTTP for the token that get() sends.
  void SetUp() override {
    CollabState::Options state_options;
    state_options.clock = clock.fn();
    state_options.app_data_root = dir.path();
    collab::RuntimeOptions options;
    options.bind_address = "127.0.0.1";
    options.lan_address = [] { return std::string("127.0.0.1"); };
    runtime = std::make_unique<collab::CollabRuntime>(std::make_shared<CollabState>(state_options), options);
    Json snapshot = hotel_snapshot();
    for (int i = 0; i < 400; ++i) {
      snapshot["tables"]["caisse_reception"].push_back(
          Json{{"id", "m" + std::to_string(i)}, {"montant", i * 500}, {"libelle", "Nuitée chambre " + std::to_string(i % 20)}});
    }
    auto started = runtime->start(free_port(), snapshot.dump());
    ASSERT_TRUE(started.ok()) << started.error();
    port = Json::parse(*started)["port"];
    token = http_sign_in(port, login_body("awa", kAwaPin, kAwaPassword));
    ASSERT_FALSE(token.empty());
  }
  void TearDown() override { runtime->stop(); }

  // Adds the bearer token and, only when an encoding is given, an Accept-Encoding header.
  RawResponse get(const std::string& target, const std::string& encoding = "") {
    std::string headers = "Authorization: Bearer " + token + "\r\n";
    if (!encoding.empty()) headers += "Accept-Encoding: " + encoding + "\r\n";
    return http_get(port, target, headers);
  }

  FakeClock clock;
  TempDir dir;
  std::unique_ptr<collab::CollabRuntime> runtime;
  std::uint16_t port = 0;
  std::string token;
};

// Both the whole answer and the delta since before the 100-record patch must come plain without
// Accept-Encoding, and gzipped with it at under a third of the size, decoding to the same bytes.
TEST_F(DeltaServerTest, GzipAnswersDecodeToThePlainAnswer) {
  const std::uint64_t since = runtime->state().revision();
  Json upserts = Json::array();
  for (int i = 0; i < 100; ++i) upserts.push_back(Json{{"id", "m" + std::to_string(i)}, {"montant", 1}, {"libelle", "Remise"}});
  ASSERT_TRUE(runtime->update_patch(Json{{"tables", {{"caisse_reception", {{"upserts", upserts}}}}}}.dump()).ok());
  for (const std::string& target : {std::string("/api/wifi/snapshot"), "/api/wifi/snapshot?depuis=" + std::to_string(since)}) {
    SCOPED_TRACE(target);
    const RawResponse plain = get(target);
    ASSERT_EQ(plain.status, 200);
    ASSERT_GT(plain.body.size(), http::kGzipMinBytes);
    EXPECT_FALSE(plain.headers.count("content-encoding"));
    for (const char* encoding : {"gzip", "gzip, deflate, br", "br;q=1, gzip;q=0.8"}) {
      for (int reader = 0; reader < 2; ++reader) {  // the second reader gets the shared compressed text
        const RawResponse packed = get(target, encoding);
        ASSERT_EQ(packed.status, 200);
        EXPECT_EQ(packed.headers.at("content-encoding"), "gzip");
        EXPECT_EQ(packed.headers.at("vary"), "Accept-Encoding");
        EXPECT_LT(packed.body.size(), plain.body.size() / 3);
        EXPECT_EQ(gunzip(packed.body), plain.body);
      }
    }
    // A zero q turns gzip off, so the answer comes plain.
    EXPECT_FALSE(get(target, "gzip;q=0").headers.count("content-encoding"));
  }
}

// The unchanged answer, headers included, stays under 1 KiB and is not compressed even with gzip
// accepted; a one-record delta also goes plain.
TEST_F(DeltaServerTest, SmallAnswersGoPlainAndUnchangedStaysTiny) {
  const std::string now = std::to_string(runtime->state().revision());
  const RawResponse unchanged = get("/api/wifi/snapshot?depuis=" + now, "gzip");
  EXPECT_EQ(unchanged.status, 200);
  EXPECT_FALSE(unchanged.headers.count("content-encoding"));
  EXPECT_EQ(unchanged.json(), (Json{{"inchange", true}, {"ok", true}, {"revision", runtime->state().revision()}}));
  EXPECT_LT(unchanged.head.size() + unchanged.body.size(), 1024u);
  ASSERT_TRUE(runtime->update_patch(R"({"tables":{"caisse_reception":{"upserts":[{"id":"m7","montant":3}]}}})").ok());
  const RawResponse delta = get("/api/wifi/snapshot?depuis=" + now, "gzip");
  EXPECT_FALSE(delta.headers.count("content-encoding"));
  EXPECT_EQ(delta.json()["tables"]["caisse_reception"]["upserts"], Json::parse(R"([{"id":"m7","montant":3}])"));
  // A phone's change over the API is a change too.
  const RawResponse mutated = http_post(port, "/api/wifi/mutate",
                                        R"({"op_uuid":"o-1","type":"delete","table":"caisse_reception","id":"m8"})",
                                        "Authorization: Bearer " + token + "\r\n");
  ASSERT_EQ(mutated.status, 200) << mutated.body;
  // A phone's deletion over the API shows in a delta from the same revision among the deletions,
  // with its marker.
  const Json after = get("/api/wifi/snapshot?depuis=" + now).json();
  EXPECT_EQ(after["tables"]["caisse_reception"]["supprimes"], Json::array({"m8"}));
  EXPECT_EQ(after["tombstones"][0]["id"], "m8");
}

}  // namespace
}  // namespace norvane::testing
