// The collaboration state without sockets: sign-in, invitations, sessions, mutations, pull,
// snapshot application, state file and the sign-in throttle.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "host/collab/state.h"
#include "host/http/query.h"
#include "tests/host/collab/fixtures.h"

namespace norvane::testing {
namespace {

using collab::CollabState;

// Drives CollabState directly, without sockets. StateTest builds one over a fake clock and a
// temporary app-data folder and applies the fixture snapshot; reset() replaces it with a fresh
// instance over the same folder, which is how a restart is simulated. Sign-ins go through
// proven(), which asks the state for a nonce and proves the body's digests with it. on_the_wire
// turns each reply into the status and body an HTTP client would receive. Pulls with confirmations
// play the principal device, and inspect() exposes sessions, the pending queue, tombstones and
// copies for the checks. BoundsTest repeats some cases in memory with wide limits.
class StateTest : public ::testing::Test {
 protected:
  // Each test starts from the fixture snapshot. limits is read only inside reset, so a test that
  // changes limits must call reset again.
  StateTest() { reset(); }

  // The new instance uses the same folder and replaces the old one, so it finds whatever the
  // previous instance saved there.
  void reset() {
    CollabState::Options options;
    options.clock = clock.fn();
    options.app_data_root = dir.path();
    options.limits = limits;
    state = std::make_unique<CollabState>(std::move(options));
    state->apply_snapshot(hotel_snapshot());
  }

  // A sign-in as the page makes it: a nonce from /salt, then the proofs of `plain`'s digests.
  collab::WireReply try_sign_in(const Json& plain, const std::string& address = "10.0.0.5") {
    // The nonce is asked for from the same address as the sign-in. Tests that count per-address
    // failures pass another address explicitly.
    return collab::on_the_wire(state->sign_in(proven(*state, plain, address), address));
  }

  // Expects 200 and returns the token, or an empty string after the EXPECT has recorded the
  // failure.
  std::string sign_in(const Json& body, const std::string& address = "10.0.0.5") {
    auto outcome = try_sign_in(body, address);
    EXPECT_EQ(outcome.status, 200) << outcome.body;
    return body_of(outcome).value("token", "");
  }

  // The pulled copy of "c-new" carries the credentials its first access chose (11/22/33).
  static void expect_first_access_done(const Json& pulled) {
    Json updated;
    for (const auto& a : pulled["comptes_maj"]) {
      if (a["id"] == "c-new") updated = a;
    }
    EXPECT_EQ(updated["sel_hex"], hex64("11").substr(0, 32));
    EXPECT_EQ(updated["pin_hash_hex"], hex64("22"));
    EXPECT_EQ(updated["mot_de_passe_hash_hex"], hex64("33"));
    EXPECT_EQ(updated["premier_acces"], false);
  }

  Json account(const std::string& id) {
    const Json comptes_view = state->inspect()["comptes"];
    for (const auto& a : comptes_view) {
      if (a["id"] == id) return a;
    }
    return nullptr;
  }

  // A pull by a principal device that writes everything it receives and confirms it.
  Json pull_all() {
    Json pulled = state->pull();
    std::vector<std::string> ops;
    for (const auto& m : pulled["mutations"]) ops.push_back(m["op_uuid"]);
    // Confirms by op_uuid everything just received, so the queue is empty and later snapshots are
    // not overlaid with earlier changes. The second pull's answer is discarded.
    state->pull(ops);
    return pulled;
  }

  // extra is merged at the top level and overwrites keys, so callers can add base_version or
  // force, or change the table afterwards.
  Json upsert(const std::string& op, const std::string& id, Json extra = Json::object()) {
    Json record{{"id", id}, {"nom_client", "Client " + id}};
    Json body{{"op_uuid", op}, {"type", "upsert"}, {"table", "sejours_passages"}, {"record", record}};
    body.update(extra);
    return body;
  }

  FakeClock clock;
  TempDir dir;
  // Default limits. The tests about the throttle alone switch to wide_limits and call reset.
  collab::SignInLimits limits;
  std::unique_ptr<CollabState> state;
};

// ---- sign-in --------------------------------------------------------------------------------

struct SignInCase {
  const char* name;
  Json body;
  int status;
  // A null erreur means the case expects success and only ok true is checked.
  const char* erreur;  // nullptr: success
};

TEST_F(StateTest, SignInOutcomes) {
  // The right PIN digest in upper case must fail, so digests are compared as exact lower-case hex.
  std::string upper_pin = kAwaPin;
  for (char& c : upper_pin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* kRevoked = "Ce compte collaborateur a été révoqué par le Propriétaire.";
  // Successes first: the four failures for "awa" below stay under the throttle's limit. A wrong
  // PIN, a wrong password and an unknown identifier are told apart by nothing.
  const SignInCase cases[] = {
      {"owner with the PIN alone", login_body("proprietaire", kOwnerPin), 200, nullptr},
      {"identifier trimmed and lower-cased", login_body("  AWA ", kAwaPin, kAwaPassword), 200, nullptr},
      {"stored identifier in mixed case", login_body("koffi", kKoffiPin, kKoffiPassword), 200, nullptr},
      {"unknown identifier", login_body("inconnu", kAwaPin), 401, collab::kWrongCredentials},
      {"inactive account, right PIN", login_body("ancien", hex64("88")), 403, kRevoked},
      {"inactive account, wrong PIN", login_body("ancien", kAwaPin), 401, collab::kWrongCredentials},
      {"PIN digest in upper case", login_body("awa", upper_pin, kAwaPassword), 401, collab::kWrongCredentials},
      {"empty PIN", login_body("awa", "", kAwaPassword), 401, collab::kWrongCredentials},
      {"missing password", login_body("awa", kAwaPin), 401, collab::kWrongCredentials},
      {"wrong password", login_body("awa", kAwaPin, kKoffiPassword), 401, collab::kWrongCredentials},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // try_sign_in fetches a fresh nonce for each case, so nonce rules do not interfere with the
    // outcomes checked here.
    auto outcome = try_sign_in(c.body);
    Json body = body_of(outcome);
    EXPECT_EQ(outcome.status, c.status);
    if (c.erreur) {
      EXPECT_EQ(body["ok"], false);
      EXPECT_EQ(body["erreur"], c.erreur);
    } else {
      EXPECT_EQ(body["ok"], true);
    }
  }
}

// What travels on the Wi-Fi cannot sign in again: each nonce serves one attempt of one
// identifier for two minutes, and the digests themselves are no longer taken.
TEST_F(StateTest, ASignInSeenOnTheWifiCannotBePlayedAgain) {
  const Json awa = login_body("awa", kAwaPin, kAwaPassword);
  const char* kExpired = "Demande de connexion expirée : réessayez.";
  struct Case {
    const char* name;
    std::function<Json()> body;
    int status;
    const char* erreur;
  };
  // Shared by two cases that must run in order: the fresh-nonce case stores the body it built, and
  // the next case sends it again.
  Json captured;
  const Case cases[] = {
      {"the digests themselves (a page from before)", [&] { return awa; }, 400, collab::kPageOutdated},
      {"a fresh nonce", [&] { return captured = proven(*state, awa); }, 200, nullptr},
      {"the same body again", [&] { return captured; }, 401, kExpired},
      {"a nonce never handed out", [&] { return prove(awa, hex64("0f")); }, 401, kExpired},
      {"a nonce asked for another identifier", [&] { return prove(awa, nonce_for(*state, login_body("koffi", ""))); }, 401, kExpired},
      {"a nonce two minutes old",
       [&] {
         // Advancing exactly kNonceLifetimeMs is already too late, while one millisecond less is
         // accepted, so a nonce lives strictly less than its lifetime.
         Json body = proven(*state, awa);
         clock.advance(collab::kNonceLifetimeMs);
         return body;
       },
       401, kExpired},
      {"a nonce just under two minutes old",
       [&] {
         Json body = proven(*state, awa);
         clock.advance(collab::kNonceLifetimeMs - 1);
         return body;
       },
       200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // c.body() runs here, right before sign_in, so any nonce or clock change it makes happens in
    // case order.
    auto outcome = collab::on_the_wire(state->sign_in(c.body(), "10.0.0.5"));
    EXPECT_EQ(outcome.status, c.status) << outcome.body;
    if (c.erreur) {
      EXPECT_EQ(body_of(outcome)["erreur"], c.erreur);
    }
  }
}

TEST_F(StateTest, SuccessfulSignInOpensASessionAndHidesDigests) {
  auto outcome = try_sign_in(login_body("proprietaire", kOwnerPin), "10.0.0.5");
  Json body = body_of(outcome);
  ASSERT_EQ(outcome.status, 200);
  std::string token = body["token"];
  // The token is 64 lower-case hex digits.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The account summary sent to the phone never carries the salt or PIN digest.
  EXPECT_FALSE(body["compte"].contains("sel_hex"));
  EXPECT_FALSE(body["compte"].contains("pin_hash_hex"));
  EXPECT_EQ(body["compte"]["identifiant"], "proprietaire");
  EXPECT_EQ(body["structure"]["nomOrganisme"], "Hôtel du Fleuve");

  Json session = state->inspect()["sessions"][0];
  EXPECT_EQ(session["role"], "proprietaire");
  EXPECT_EQ(session["compte_id"], "c-owner");
  EXPECT_EQ(session["device_label"], "Téléphone réception");
  // The session expires 86,400,000 ms (24 hours) after the sign-in time kT0.
  EXPECT_EQ(session["expire_le_ms"], kT0 + 86'400'000);
  EXPECT_EQ(session["revoquee"], false);
  // The owner's sessions may change everything, deletions included.
  Json del{{"op_uuid", "op-del"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
  // The owner's session may delete, which collaborator roles below may not.
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, del)).status, 200);
}

TEST_F(StateTest, DeviceLabelIsCutTo80CharactersOrDefaulted) {
  Json body = login_body("proprietaire", kOwnerPin);
  std::string label;
  // 100 two-byte characters make 200 bytes. The cut keeps 80 characters, so it counts characters
  // and does not split one.
  for (int i = 0; i < 100; ++i) label += "é";
  body["device_label"] = label;
  sign_in(body);
  body.erase("device_label");
  sign_in(body);
  Json sessions = state->inspect()["sessions"];
  std::string cut = sessions[0]["device_label"];
  EXPECT_EQ(cut.size(), 160u);  // 80 two-byte characters
  // With no label in the body, the session gets the default label.
  EXPECT_EQ(sessions[1]["device_label"], "Appareil collaborateur");
}

TEST_F(StateTest, FirstAccessWithoutNewPasswordIsRefusedAndChangesNothing) {
  Json before = state->inspect();
  Json body = login_body("nouveau", kNewPin, hex64("99"));
  // A first access that sends a new salt and PIN but no new password digest is refused with 400.
  // Accounts, sessions and the changed flag stay exactly as before.
  body["nouveau_sel_hex"] = hex64("11").substr(0, 32);
  body["nouveau_pin_hash_hex"] = hex64("22");
  auto outcome = try_sign_in(body);
  EXPECT_EQ(outcome.status, 400);
  EXPECT_EQ(body_of(outcome)["erreur"],
            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau PIN à 6 chiffres.");
  Json after = state->inspect();
  EXPECT_EQ(after["comptes"], before["comptes"]);
  EXPECT_EQ(after["sessions"], before["sessions"]);
  EXPECT_EQ(after["comptes_changed"], false);
}

TEST_F(StateTest, CompleteFirstAccessUpdatesTheAccountAndIsPulled) {
  // A complete first access sends a new salt, PIN digest and password digest. The answer already
  // shows premier_acces false, the pull carries the updated copy, and from then on only the new
  // digests sign in.
  Json body = login_body("nouveau", kNewPin, hex64("99"));
  body["nouveau_sel_hex"] = hex64("11").substr(0, 32);
  body["nouveau_pin_hash_hex"] = hex64("22");
  body["nouveau_mdp_hash_hex"] = hex64("33");
  auto outcome = try_sign_in(body);
  ASSERT_EQ(outcome.status, 200);
  EXPECT_EQ(body_of(outcome)["compte"]["premier_acces"], false);

  Json pulled = state->pull();
  ASSERT_TRUE(pulled["comptes_maj"].is_array());
  expect_first_access_done(pulled);
  // The new credentials are the ones that count now.
  EXPECT_EQ(try_sign_in(login_body("nouveau", hex64("22"), hex64("33")), "10.0.0.5").status, 200);
  EXPECT_EQ(try_sign_in(login_body("nouveau", kNewPin, hex64("99")), "10.0.0.6").status, 401);
}

TEST_F(StateTest, AccountAndInvitationCopiesComeBackUntilTheirSequenceIsConfirmed) {
  Json body = login_body("nouveau", kNewPin, hex64("99"));
  body["nouveau_sel_hex"] = hex64("11").substr(0, 32);
  body["nouveau_pin_hash_hex"] = hex64("22");
  body["nouveau_mdp_hash_hex"] = hex64("33");
  sign_in(body);
  // The first pull hands the copies along with a sequence. Pulling again without confirming
  // returns the same copies.
  Json first = state->pull();
  ASSERT_TRUE(first["comptes_maj"].is_array());
  // A pull whose principal device failed to store the copies (no confirmation) loses nothing.
  Json again = state->pull();
  EXPECT_EQ(again["comptes_maj"], first["comptes_maj"]);
  const auto seq = first["maj_sequence"].get<std::uint64_t>();
  // A change after the pull raises the sequence: confirming the older one keeps both flagged.
  ASSERT_EQ(collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.5")).status, 200);
  Json stale = state->pull({}, seq);
  EXPECT_TRUE(stale["comptes_maj"].is_array());
  EXPECT_TRUE(stale["invitations_maj"].is_array());
  Json done = state->pull({}, stale["maj_sequence"].get<std::uint64_t>());
  EXPECT_TRUE(done["comptes_maj"].is_null());
  EXPECT_TRUE(done["invitations_maj"].is_null());
  EXPECT_FALSE(done.contains("maj_sequence"));
}

TEST_F(StateTest, InvitationCodeInSignInConsumesOnlyTheInvitationOfThatAccount) {
  Json body = login_body("koffi", kKoffiPin, kKoffiPassword);
  // The code is trimmed before it is matched, and only the invitation belonging to the signing-in
  // account is consumed. Another account's invitation with the same six digits stays active.
  body["code_invite"] = " 777777 ";
  sign_in(body);
  std::map<std::string, std::string> statut;  // collaborateur_id → status of its 777777
  const Json invitations_view = state->inspect()["invitations"];
  for (const auto& invitation : invitations_view) {
    if (invitation["code"] == "777777") {
      statut[invitation["collaborateur_id"]] = invitation["statut"];
    } else if (invitation["code"] != "333333") {  // 333333 was consumed beforehand
      EXPECT_NE(invitation["statut"], "consommee") << invitation["code"];
    }
  }
  EXPECT_EQ(statut, (std::map<std::string, std::string>{{"c-awa", "active"}, {"c-koffi", "consommee"}}));
  EXPECT_TRUE(state->pull()["invitations_maj"].is_array());
  // Awa's own invitation with the same six digits still works for her.
  EXPECT_EQ(body_of(collab::on_the_wire(state->reserve_invitation(Json{{"code", "777777"}}, "10.0.0.5")))["identifiant"], "awa");
  Json awa = login_body("awa", kAwaPin, kAwaPassword);
  awa["code_invite"] = "777777";
  sign_in(awa);
  const Json after_view = state->inspect()["invitations"];
  for (const auto& invitation : after_view) {
    if (invitation["code"] == "777777") {
      EXPECT_EQ(invitation["statut"], "consommee") << invitation["collaborateur_id"];
    }
  }
}

// ---- invitations ----------------------------------------------------------------------------

TEST_F(StateTest, InvitationReservationOutcomes) {
  struct Case {
    const char* code;
    int status;
    const char* erreur;
    const char* statut_after;
  };
  // Cases share one state and run in order. The first reserves 111111, and the second shows that a
  // reserved code may be reserved again. 222222 is marked expired by its first use and stays so.
  // An invitation whose account is gone answers like an unknown code but keeps its status, and one
  // whose account is revoked gets 403.
  const Case cases[] = {
      {" 111111 ", 200, nullptr, "reservee"},
      {"111111", 200, nullptr, "reservee"},  // a reserved code can be redeemed again
      {"000000", 404, "Code d'invitation introuvable sur l'appareil maître.", nullptr},
      {"333333", 400, "Cette invitation a déjà été utilisée.", "consommee"},
      {"444444", 400, "Cette invitation a été annulée.", "annulee"},
      {"222222", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.", "expiree"},
      {"222222", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.", "expiree"},
      {"555555", 404, "Code d'invitation introuvable sur l'appareil maître.", "active"},  // its account is gone
      {"666666", 403, "Ce compte collaborateur a été révoqué.", "active"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // device_label is passed with each case, but only the status, message and resulting invitation
    // status are checked.
    auto outcome = collab::on_the_wire(state->reserve_invitation(Json{{"code", c.code}, {"device_label", "x"}}, "10.0.0.5"));
    Json body = body_of(outcome);
    EXPECT_EQ(outcome.status, c.status);
    if (c.erreur) {
      EXPECT_EQ(body["erreur"], c.erreur);
    }
    if (c.statut_after) {
      // Trims the case's code the same way the server does, to find the invitation in the
      // inspected list.
      std::string code = c.code;
      code.erase(0, code.find_first_not_of(' '));
      code.erase(code.find_last_not_of(' ') + 1);
      const Json invitations_view = state->inspect()["invitations"];
      for (const auto& invitation : invitations_view) {
        if (invitation["code"] == code) {
          EXPECT_EQ(invitation["statut"], c.statut_after);
        }
      }
    }
  }
}

TEST_F(StateTest, ReservationAnswersTheInvitedAccountSummary) {
  // The summary gives the identifier in its stored case, the role, the two flags and the account's
  // 32-hex salt. The reservation also marks the invitations as changed for the next pull.
  Json body = body_of(collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.5")));
  EXPECT_EQ(body, (Json{{"ok", true},
                        {"identifiant", "Koffi"},
                        {"nom_complet", "Nom Koffi"},
                        {"role", "operateur"},
                        {"premier_acces", false},
                        {"a_mot_de_passe", true},
                        {"sel_hex", hex64("5a").substr(0, 32)}}));
  EXPECT_EQ(state->inspect()["invitations_changed"], true);
}

// ---- sessions -------------------------------------------------------------------------------

TEST_F(StateTest, SessionIdleLimitIsInclusive) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  // Idle time is measured from the last activity. Exactly 300000 ms of silence is still allowed;
  // the next gap of 300001 ms is not.
  clock.advance(300'000);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200);
  clock.advance(300'001);
  auto outcome = collab::on_the_wire(state->snapshot(token));
  EXPECT_EQ(outcome.status, 401);
  EXPECT_EQ(body_of(outcome)["erreur"], "Session expirée après 5 minutes d'inactivité.");
  // The idle end marks the session revoked, so later requests get the revocation message instead
  // of the idle one.
  EXPECT_EQ(state->inspect()["sessions"][0]["revoquee"], true);
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(token)))["erreur"], "Session révoquée par le Propriétaire.");
}

TEST_F(StateTest, SessionCheckOutcomes) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  // An empty token and an unknown token get different messages.
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot("")))["erreur"], "Jeton de session manquant.");
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(hex64("00"))))["erreur"], "Session inconnue ou expirée.");
  // Kept alive by polling, the session still ends after 24 hours.
  for (int i = 0; i < 24 * 60 / 4; ++i) {
    clock.advance(240'000);
    ASSERT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200) << i;
  }
  // One millisecond past the 24 hours the session ends whatever its activity, with the lifetime
  // message.
  clock.advance(1);
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(token)))["erreur"], "Session expirée (durée maximale de 24 heures atteinte).");
}

TEST_F(StateTest, AccountRevokedInANewSnapshotEndsItsSessions) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  Json snapshot = hotel_snapshot();
  // Index 1 is the manager account. Republishing it inactive revokes its open sessions at once.
  snapshot["comptes"][1]["actif"] = false;
  state->apply_snapshot(snapshot);
  EXPECT_EQ(state->inspect()["sessions"][0]["revoquee"], true);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token)).status, 401);
}

TEST_F(StateTest, SnapshotWhileAnAccountChangeWaitsKeepsTheMirrorAndSessions) {
  Json body = login_body("nouveau", kNewPin, hex64("99"));
  body["nouveau_sel_hex"] = hex64("11").substr(0, 32);
  body["nouveau_pin_hash_hex"] = hex64("22");
  body["nouveau_mdp_hash_hex"] = hex64("33");
  std::string token = sign_in(body);
  Json mirror = state->inspect()["comptes"];

  Json snapshot = hotel_snapshot();
  // The new list lacks the account whose first-access copy is still unconfirmed. The state keeps
  // its own account list and the session, so the collaborator is not cut off before the principal
  // device has stored the change.
  snapshot["comptes"] = Json::array({snapshot["comptes"][0]});  // "nouveau" missing from the new list
  state->apply_snapshot(snapshot);
  EXPECT_EQ(state->inspect()["comptes"], mirror);
  EXPECT_EQ(state->inspect()["sessions"][0]["revoquee"], false);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200);

  // The change reached the principal device, which confirms it: the next snapshot wins again.
  state->pull({}, state->pull()["maj_sequence"].get<std::uint64_t>());
  state->apply_snapshot(snapshot);
  EXPECT_EQ(state->inspect()["comptes"].size(), 1u);
  EXPECT_EQ(state->inspect()["sessions"][0]["revoquee"], true);
}

TEST_F(StateTest, SignOutAndRevokeEndMatchingSessionsOnly) {
  std::string a = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  std::string b = sign_in(login_body("proprietaire", kOwnerPin));
  // Signing out always answers ok, with an empty token too, and ends only the matching session.
  EXPECT_EQ(body_of(collab::on_the_wire(state->sign_out(a))), (Json{{"ok", true}}));
  EXPECT_EQ(body_of(collab::on_the_wire(state->sign_out(""))), (Json{{"ok", true}}));
  EXPECT_EQ(collab::on_the_wire(state->snapshot(a)).status, 401);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(b)).status, 200);
  // revoke ends the owner's session the same way. Afterwards status lists no session.
  state->revoke(b);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(b)).status, 401);
  EXPECT_TRUE(state->status(false)["sessions"].empty());
}

// ---- mutations ------------------------------------------------------------------------------

TEST_F(StateTest, SameMutationTwiceIsAppliedOnceEvenAfterARestart) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  Json body = upsert("op-1", "s2");
  // The second identical op_uuid is answered 200 with idempotent and is not queued twice.
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, body)).status, 200);
  auto again = collab::on_the_wire(state->mutate(token, body));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(body_of(again)["idempotent"], true);
  EXPECT_EQ(state->inspect()["pending"].size(), 1u);
  std::uint64_t revision = state->revision();

  // After a restart the op_uuid is still remembered and the revision has not gone down, so the
  // phone's retry is recognised again.
  reset();  // a new run: same folder, fresh memory
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  EXPECT_GE(state->revision(), revision);
  token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  auto replay = collab::on_the_wire(state->mutate(token, body));
  EXPECT_EQ(body_of(replay)["idempotent"], true);
  EXPECT_EQ(state->inspect()["pending"].size(), 1u);  // still the first run's entry, no second one
}

TEST_F(StateTest, VersionRules) {
  struct Case {
    const char* name;
    Json extra;
    int status;
    std::uint64_t stored_version;
  };
  // s1 is stored at version 3. An equal or newer base is accepted, and the new version is the
  // greater of base and stored plus one: base 7 gives 8. An older base is a 409 unless force is
  // the boolean true. A missing or non-unsigned base skips the check.
  const Case cases[] = {
      {"base equal to stored", {{"base_version", 3}}, 200, 4},
      {"base older than stored", {{"base_version", 2}}, 409, 3},
      {"base older, forced", {{"base_version", 2}, {"force", true}}, 200, 4},
      {"force not a boolean", {{"base_version", 2}, {"force", "true"}}, 409, 3},
      {"base newer than stored", {{"base_version", 7}}, 200, 8},
      {"no base", Json::object(), 200, 4},
      {"base not an unsigned integer", {{"base_version", -1}}, 200, 4},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state->apply_snapshot(hotel_snapshot());  // s1 back at version 3
    std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
    // Each case uses its own op_uuid so that none is answered as idempotent.
    auto outcome = collab::on_the_wire(state->mutate(token, upsert("op-v" + std::to_string(n++), "s1", c.extra)));
    Json body = body_of(outcome);
    ASSERT_EQ(outcome.status, c.status) << outcome.body;
    if (c.status == 409) {
      EXPECT_EQ(body["conflit"], true);
      EXPECT_EQ(body["erreur"], "Conflit de version : cette fiche a été modifiée ailleurs.");
      EXPECT_EQ(body["current"]["version_enregistrement"], 3);
      EXPECT_EQ(body["current"]["nom_client"], "Diallo");
    } else {
      EXPECT_EQ(body["record"]["version_enregistrement"], c.stored_version);
      // cree_le comes from the stored record, not from the phone's.
      EXPECT_EQ(body["record"]["cree_le"], "2026-03-01T10:00:00.000Z");  // kept from the stored record
    }
    // Clears the queue so that the next case's snapshot is not overlaid by this case's accepted
    // change.
    pull_all();
  }
}

TEST_F(StateTest, NewRecordGetsVersionOneAndServerTimes) {
  std::string token = sign_in(login_body("koffi", kKoffiPin, kKoffiPassword));
  // For a new record the phone's cree_le and version are ignored. It starts at version 1, takes
  // both times from the clock, and both training and sample flags are forced false.
  Json body = upsert("op-new", "s9", {{"base_version", 5}});
  body["record"]["cree_le"] = "1999-01-01T00:00:00.000Z";
  body["record"]["version_enregistrement"] = 42;
  body["record"]["est_formation"] = true;
  clock.advance(1234);
  auto outcome = collab::on_the_wire(state->mutate(token, body));
  ASSERT_EQ(outcome.status, 200);
  Json record = body_of(outcome)["record"];
  EXPECT_EQ(record["version_enregistrement"], 1);
  EXPECT_EQ(record["cree_le"], collab::iso_time(kT0 + 1234));
  EXPECT_EQ(record["modifie_le"], collab::iso_time(kT0 + 1234));
  EXPECT_EQ(record["op_uuid"], "op-new");
  EXPECT_EQ(record["est_formation"], false);
  EXPECT_EQ(record["est_exemple"], false);
  Json pending = state->inspect()["pending"][0];
  // The queued entry records the account's stored identifier and the base version the request
  // sent, even though the record is new.
  EXPECT_EQ(pending, (Json{{"op_uuid", "op-new"}, {"type", "upsert"}, {"table", "sejours_passages"}, {"record", record},
                           {"utilisateur", "Koffi"}, {"base_version", 5}}));
}

// The principal device holds its own copy against the version a phone started from: every queued
// change carries the request's base_version when it was an unsigned integer, across a restart too.
TEST_F(StateTest, QueuedChangesCarryTheBaseVersionOfTheirRequest) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  struct Case {
    const char* name;
    const char* id;
    Json extra;
    std::optional<std::uint64_t> carried;
  };
  const Case cases[] = {
      {"base of an existing record", "s1", {{"base_version", 3}}, 3},
      {"base newer than the stored one", "s1", {{"base_version", 9}}, 9},
      {"older base, forced", "s1", {{"base_version", 2}, {"force", true}}, 2},
      {"new record, base zero", "s9", {{"base_version", 0}}, 0},
      {"no base", "s1", Json::object(), std::nullopt},
      {"negative base", "s1", {{"base_version", -1}}, std::nullopt},
      {"base as text", "s1", {{"base_version", "3"}}, std::nullopt},
      {"fractional base", "s1", {{"base_version", 3.5}}, std::nullopt},
      {"null base", "s1", {{"base_version", nullptr}}, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is emptied first so that the snapshot really puts s1 back at version 3 and the
    // pull below sees only this case's change.
    pull_all();
    state->apply_snapshot(hotel_snapshot());  // s1 back at version 3
    ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-b" + std::to_string(n++), c.id, c.extra))).status, 200);
    // A pull without confirmations only reads the queue.
    Json queued = state->pull()["mutations"];
    ASSERT_EQ(queued.size(), 1u);
    if (c.carried) {
      EXPECT_EQ(queued[0]["base_version"], *c.carried);
    } else {
      EXPECT_FALSE(queued[0].contains("base_version")) << queued[0].dump();
    }
  }
  pull_all();
  // A delete keeps its base version in the queue too, and a new record keeps the base it was sent
  // with.
  Json del{{"op_uuid", "op-bd"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}, {"base_version", 3}};
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, del)).status, 200);
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-bn", "s9", {{"base_version", 4}}))).status, 200);
  const Json before = state->pull()["mutations"];
  EXPECT_EQ(before[0], (Json{{"op_uuid", "op-bd"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"},
                             {"utilisateur", "awa"}, {"base_version", 3}}));
  EXPECT_EQ(before[1]["base_version"], 4);
  reset();  // the program closes before the owner confirmed: the journal brings them back whole
  // After the restart the journal restores the queue identically, including the base versions.
  EXPECT_EQ(state->pull()["mutations"], before);
}

// An edit of a record that was deleted meanwhile, on the principal device or by another phone,
// must not bring it back unless the phone's user chose to keep their version.
TEST_F(StateTest, EditOfADeletedRecordIsAConflictUnlessForced) {
  std::string owner = sign_in(login_body("proprietaire", kOwnerPin));
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  const Json owner_tombstone{{"table", "sejours_passages"}, {"id", "s1"}, {"deleted_at", "2026-03-03T10:00:00.000Z"}};
  const Json other_table{{"table", "menage_chambres"}, {"id", "s1"}};
  struct Case {
    const char* name;
    bool deleted_by_phone;  // otherwise: published without s1, with these tombstones
    Json tombstones;
    Json extra;
    int status;
  };
  // A tombstone turns an edit into a 409 only when the base is an unsigned integer, zero included,
  // and force is not the boolean true. Without a valid base the edit counts as a new record. A
  // tombstone for the same id in another table plays no part.
  const Case cases[] = {
      {"deleted on the principal device", false, {owner_tombstone}, {{"base_version", 3}}, 409},
      {"deleted by another phone", true, Json::array(), {{"base_version", 3}}, 409},
      {"base zero", false, {owner_tombstone}, {{"base_version", 0}}, 409},
      {"force not a boolean", false, {owner_tombstone}, {{"base_version", 3}, {"force", 1}}, 409},
      {"forced", false, {owner_tombstone}, {{"base_version", 3}, {"force", true}}, 200},
      {"deleted by another phone, forced", true, Json::array(), {{"base_version", 3}, {"force", true}}, 200},
      {"no base: a new record", false, {owner_tombstone}, Json::object(), 200},
      {"base as text: a new record", false, {owner_tombstone}, {{"base_version", "3"}}, 200},
      {"tombstone of another table", false, {other_table}, {{"base_version", 3}}, 200},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears earlier accepted changes so that they are not replayed over this case's snapshot.
    pull_all();
    Json snapshot = hotel_snapshot();
    if (c.deleted_by_phone) {
      state->apply_snapshot(snapshot);
      Json del{{"op_uuid", "op-x" + std::to_string(n)}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
      // Deleted through the owner's session, so the tombstone comes from a phone rather than from
      // the published list.
      ASSERT_EQ(collab::on_the_wire(state->mutate(owner, del)).status, 200);
    } else {
      snapshot["tables"]["sejours_passages"] = Json::array();
      snapshot["tombstones"] = c.tombstones;
      state->apply_snapshot(snapshot);
    }
    const Json before = state->inspect();
    const std::uint64_t revision = state->revision();
    auto outcome = collab::on_the_wire(state->mutate(token, upsert("op-e" + std::to_string(n++), "s1", c.extra)));
    Json after = state->inspect();
    ASSERT_EQ(outcome.status, c.status) << outcome.body;
    if (c.status == 409) {
      // The conflict body is compact with keys in byte order. It embeds the current revision,
      // which must not move.
      EXPECT_EQ(outcome.body, R"({"conflit":true,"current":null,"erreur":"Conflit : cette fiche a été supprimée sur l'ordinateur principal.","ok":false,"revision":)" +
                                  std::to_string(revision) + R"(,"supprime":true})");
      // A refused edit changes neither the tables, the tombstones, the queue nor the revision.
      EXPECT_EQ(after["tables"], before["tables"]);
      EXPECT_EQ(after["tombstones"], before["tombstones"]);
      EXPECT_EQ(after["pending"], before["pending"]);
      EXPECT_EQ(state->revision(), revision);
    } else {
      ASSERT_EQ(after["tables"]["sejours_passages"].size(), 1u);
      // An accepted edit recreates s1 as a new record and removes its tombstone.
      EXPECT_EQ(after["tables"]["sejours_passages"][0]["version_enregistrement"], 1);  // a record anew
      for (const Json& t : after["tombstones"]) {
        EXPECT_FALSE(t["table"] == "sejours_passages" && t["id"] == "s1") << t.dump();
      }
    }
  }
}

// A phone may turn a sample into a real record, never the other way: the owner's "remove the
// samples" action deletes what is flagged.
TEST_F(StateTest, SampleFlagCanOnlyBeClearedByAPhone) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  struct Case {
    const char* name;
    Json stored;  // s1's flag as published; null: s1 absent, the phone creates it
    Json sent;    // the phone's record's flag; null: key absent
    bool kept;
  };
  // The flag stays true only when the stored value is the boolean true and the phone did not send
  // the boolean false. Text values on either side, a stored record without the flag, and new
  // records all end with false.
  const Case cases[] = {
      {"sample edited, flag not sent", true, nullptr, true},
      {"sample edited, flag sent true", true, true, true},
      {"sample edited, flag sent as text", true, "false", true},
      {"sample edited, flag cleared", true, false, false},
      {"real record, phone says sample", false, true, false},
      {"flag absent from the stored record", "absent", true, false},
      {"stored flag as text", "true", true, false},
      {"new record, phone says sample", nullptr, true, false},
      {"new record, flag not sent", nullptr, nullptr, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pull_all();
    Json snapshot = hotel_snapshot();
    Json& s1 = snapshot["tables"]["sejours_passages"][0];
    // A null stored flag means s1 is removed from the snapshot, so the phone creates it.
    if (c.stored.is_null()) snapshot["tables"]["sejours_passages"] = Json::array();
    else if (c.stored == "absent") s1.erase("est_exemple");
    else s1["est_exemple"] = c.stored;
    state->apply_snapshot(snapshot);
    Json body = upsert("op-x" + std::to_string(n++), "s1");
    if (!c.sent.is_null()) body["record"]["est_exemple"] = c.sent;
    auto outcome = collab::on_the_wire(state->mutate(token, body));
    ASSERT_EQ(outcome.status, 200) << outcome.body;
    // The same flag must appear in the answer, in the table and in the queued change.
    EXPECT_EQ(body_of(outcome)["record"]["est_exemple"], c.kept);
    EXPECT_EQ(state->inspect()["tables"]["sejours_passages"][0]["est_exemple"], c.kept);
    EXPECT_EQ(state->pull()["mutations"][0]["record"]["est_exemple"], c.kept);
  }
}

TEST_F(StateTest, DeleteOfAnUnknownIdStillLeavesATrace) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  std::uint64_t revision = state->revision();
  // Deleting an id that is not stored still counts: the revision rises by one, and a tombstone
  // with the user and clock time is kept and queued.
  Json del{{"op_uuid", "op-d"}, {"type", "delete"}, {"table", "menage_chambres"}, {"id", "nulle-part"}};
  auto outcome = collab::on_the_wire(state->mutate(token, del));
  ASSERT_EQ(outcome.status, 200);
  EXPECT_EQ(body_of(outcome), (Json{{"ok", true}, {"revision", revision + 1}}));
  Json view = state->inspect();
  ASSERT_EQ(view["tombstones"].size(), 1u);
  EXPECT_EQ(view["tombstones"][0]["id"], "nulle-part");
  EXPECT_EQ(view["tombstones"][0]["deleted_by"], "awa");
  EXPECT_EQ(view["tombstones"][0]["deleted_at"], collab::iso_time(kT0));
  EXPECT_EQ(view["pending"][0], (Json{{"op_uuid", "op-d"}, {"type", "delete"}, {"table", "menage_chambres"},
                                      {"id", "nulle-part"}, {"utilisateur", "awa"}}));
}

TEST_F(StateTest, DeleteThenUpsertRevivesTheRecord) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  Json del{{"op_uuid", "op-d1"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
  // The delete empties the table. The upsert after it sends no base, so it revives s1 as version 1
  // and removes the tombstone.
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, del)).status, 200);
  EXPECT_TRUE(state->inspect()["tables"]["sejours_passages"].empty());
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-u1", "s1"))).status, 200);
  Json view = state->inspect();
  EXPECT_TRUE(view["tombstones"].empty());
  EXPECT_EQ(view["tables"]["sejours_passages"][0]["version_enregistrement"], 1);
}

TEST_F(StateTest, RolesAndMalformedRequests) {
  std::string reader = sign_in(login_body("lecteur1", kReaderPin));
  std::string op = sign_in(login_body("koffi", kKoffiPin, kKoffiPassword));
  std::string manager = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  const char* kReader = "Rôle Lecteur : accès strictement en lecture seule.";
  const char* kOperator = "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.";
  const char* kIncomplete = "Paramètres de mutation incomplets (table/op_uuid).";
  Json del{{"op_uuid", "op-r"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
  struct Case {
    const char* name;
    std::string token;
    Json body;
    int status;
    const char* erreur;
  };
  // The reader is refused before the body is looked at, even when it is empty. The operator's
  // delete refusal comes only once the body is a valid delete, since an empty body from the
  // operator is 400. Field checks follow in the order the messages show.
  const Case cases[] = {
      {"reader upsert", reader, upsert("op-r1", "x"), 403, kReader},
      {"reader delete", reader, del, 403, kReader},
      {"reader empty body", reader, Json::object(), 403, kReader},
      {"operator delete", op, del, 403, kOperator},
      {"operator empty body", op, Json::object(), 400, kIncomplete},
      {"missing table", manager, {{"op_uuid", "o"}, {"type", "upsert"}}, 400, kIncomplete},
      {"table of the wrong type", manager, {{"op_uuid", "o"}, {"type", "upsert"}, {"table", 3}}, 400, kIncomplete},
      {"unknown type", manager, {{"op_uuid", "o"}, {"type", "patch"}, {"table", "caisse_reception"}}, 400, "Type de mutation inconnu."},
      {"upsert without record", manager, {{"op_uuid", "o"}, {"type", "upsert"}, {"table", "caisse_reception"}}, 400,
       "Enregistrement manquant."},
      {"record without id", manager,
       {{"op_uuid", "o"}, {"type", "upsert"}, {"table", "caisse_reception"}, {"record", {{"id", ""}}}}, 400,
       "Identifiant d'enregistrement manquant."},
      {"delete without id", manager, {{"op_uuid", "o"}, {"type", "delete"}, {"table", "caisse_reception"}}, 400,
       "Identifiant à supprimer manquant."},
      {"operator upsert", op, upsert("op-o1", "s5"), 200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = collab::on_the_wire(state->mutate(c.token, c.body));
    EXPECT_EQ(outcome.status, c.status);
    if (c.erreur) {
      EXPECT_EQ(body_of(outcome)["erreur"], c.erreur);
    }
  }
  // Only the operator's upsert was accepted, so the queue holds one entry.
  EXPECT_EQ(state->inspect()["pending"].size(), 1u);  // only the operator's upsert
}

TEST_F(StateTest, RoleComesFromTheCurrentAccountAtEveryRequest) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));  // a manager at sign-in
  const char* kReader = "Rôle Lecteur : accès strictement en lecture seule.";
  const char* kOperator = "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.";
  struct Case {
    const char* name;
    Json role;  // the account's role in the newly published snapshot; null: key absent
    int del_status, upsert_status;
    const char* erreur;
  };
  // The role is read from the current account list at each request. An unknown role, a role in
  // another letter case, a role that is not text, or no role at all gives reader rights. Operators
  // may upsert but not delete; an account promoted to owner may do both.
  const Case cases[] = {
      {"demoted to reader", "lecteur", 403, 403, kReader},
      {"demoted to operator", "operateur", 403, 200, kOperator},
      {"unknown role", "superadmin", 403, 403, kReader},
      {"role in another case", "Proprietaire", 403, 403, kReader},
      {"role not a text", 3, 403, 403, kReader},
      {"no role", nullptr, 403, 403, kReader},
      {"promoted to owner", "proprietaire", 200, 200, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json snapshot = hotel_snapshot();
    if (c.role.is_null()) snapshot["comptes"][1].erase("role");
    else snapshot["comptes"][1]["role"] = c.role;
    state->apply_snapshot(snapshot);
    std::string suffix = std::to_string(n++);
    // Each case uses fresh ids and op_uuids, so idempotence plays no part.
    Json del{{"op_uuid", "op-rd" + suffix}, {"type", "delete"}, {"table", "menage_chambres"}, {"id", "m" + suffix}};
    auto deleted = collab::on_the_wire(state->mutate(token, del));
    EXPECT_EQ(deleted.status, c.del_status);
    if (c.erreur) {
      EXPECT_EQ(body_of(deleted)["erreur"], c.erreur);
    }
    EXPECT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-ru" + suffix, "s" + suffix))).status, c.upsert_status);
  }
}

TEST_F(StateTest, OnlyTheFiveModuleTablesCanBeChanged) {
  std::string owner = sign_in(login_body("proprietaire", kOwnerPin));
  const Json before = state->inspect();
  // Account, invitation, tombstone and journal tables are refused, and so are the module names
  // with another case or a trailing space. None of the refusals changes state or queues anything.
  for (const char* table : {"comptes", "invitations", "tombstones", "journal_audit", "Sejours_passages", "sejours_passages "}) {
    SCOPED_TRACE(table);
    Json body{{"op_uuid", std::string("op-") + table}, {"type", "upsert"}, {"table", table},
              {"record", {{"id", "c-awa"}, {"role", "proprietaire"}}}};
    auto outcome = collab::on_the_wire(state->mutate(owner, body));
    EXPECT_EQ(outcome.status, 400);
    EXPECT_EQ(body_of(outcome)["erreur"], "Table inconnue : seules les fiches des modules peuvent être modifiées.");
  }
  const Json after = state->inspect();
  EXPECT_EQ(after["tables"], before["tables"]);
  EXPECT_EQ(after["comptes"], before["comptes"]);
  EXPECT_TRUE(after["pending"].empty());
  // The five module tables accept an owner upsert.
  for (const char* table : {"chambres_hotel", "sejours_passages", "reservations_hotel", "menage_chambres", "caisse_reception"}) {
    EXPECT_EQ(collab::on_the_wire(state->mutate(owner, Json{{"op_uuid", std::string("ok-") + table}, {"type", "upsert"}, {"table", table},
                                        {"record", {{"id", "r1"}}}})).status,
              200)
        << table;
  }
}

TEST_F(StateTest, AppliedOperationListKeepsTheLast1000) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  // 1001 accepted changes: the list keeps 1000, so op-0 falls out and op-1 becomes the oldest.
  for (int i = 0; i < 1001; ++i) ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-" + std::to_string(i), "r"))).status, 200);
  Json applied = state->inspect()["applied_op_uuids"];
  ASSERT_EQ(applied.size(), 1000u);
  EXPECT_EQ(applied.front(), "op-1");
  EXPECT_EQ(applied.back(), "op-1000");
  // The forgotten op-0 is applied again as a new change, while op-500, still listed, is answered
  // as idempotent.
  EXPECT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-0", "r"))).status, 200);  // forgotten, so applied again
  EXPECT_EQ(body_of(collab::on_the_wire(state->mutate(token, upsert("op-500", "r"))))["idempotent"], true);
}

// ---- pull and snapshot replay ----------------------------------------------------------------

TEST_F(StateTest, PulledEntriesStayUntilConfirmed) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  collab::on_the_wire(state->mutate(token, upsert("op-p", "s7")));
  collab::on_the_wire(state->mutate(token, upsert("op-q", "s8")));
  collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.5"));
  // One pull carries the queued changes, the changed invitations and the session list together.
  Json first = state->pull();
  EXPECT_EQ(first["mutations"].size(), 2u);
  EXPECT_TRUE(first["invitations_maj"].is_array());
  EXPECT_EQ(first["sessions"].size(), 1u);
  // The principal device failed before writing: the next pull hands the same entries again.
  Json second = state->pull();
  EXPECT_EQ(second["mutations"], first["mutations"]);
  EXPECT_EQ(second["invitations_maj"], first["invitations_maj"]);
  // Confirming the sequence clears the copies without touching the revision.
  second = state->pull({}, first["maj_sequence"].get<std::uint64_t>());
  EXPECT_TRUE(second["comptes_maj"].is_null());
  EXPECT_TRUE(second["invitations_maj"].is_null());
  EXPECT_EQ(second["revision"], first["revision"]);
  // Confirming one (and an unknown op_uuid, ignored) leaves the other queued, oldest first.
  Json third = state->pull({"op-p", "op-inconnue"});
  ASSERT_EQ(third["mutations"].size(), 1u);
  EXPECT_EQ(third["mutations"][0]["op_uuid"], "op-q");
  EXPECT_TRUE(state->pull({"op-q"})["mutations"].empty());
}

TEST_F(StateTest, SnapshotReplaysPendingChangesUntilPulled) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  collab::on_the_wire(state->mutate(token, upsert("op-a", "s8")));
  Json del{{"op_uuid", "op-b"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
  collab::on_the_wire(state->mutate(token, del));
  std::uint64_t revision = state->revision();
  // The snapshot was published before the principal device pulled. The pending upsert of s8 and
  // delete of s1 are replayed on top, leaving only s8, and the revision rises by one for the
  // snapshot, not per replayed change.
  state->apply_snapshot(hotel_snapshot());  // published before the principal device pulled
  Json rows = state->inspect()["tables"]["sejours_passages"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "s8");
  EXPECT_EQ(state->revision(), revision + 1);
  pull_all();
  // Once the queue is confirmed, the published snapshot is taken as is and s1 is back.
  state->apply_snapshot(hotel_snapshot());
  EXPECT_EQ(state->inspect()["tables"]["sejours_passages"][0]["id"], "s1");
}

TEST_F(StateTest, ReplayCreatesAbsentTablesAndSkipsValuesThatAreNotLists) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  Json to_absent = upsert("op-r1", "m1");
  to_absent["table"] = "menage_chambres";
  Json to_null = upsert("op-r2", "c1");
  to_null["table"] = "chambres_hotel";
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, to_absent)).status, 200);
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, to_null)).status, 200);
  Json snapshot = hotel_snapshot();
  snapshot["tables"].erase("menage_chambres");
  snapshot["tables"]["chambres_hotel"] = nullptr;
  // Replay creates a table the snapshot lacks. It leaves a table whose value is null as null and
  // skips the change for it.
  state->apply_snapshot(snapshot);
  Json tables = state->inspect()["tables"];
  ASSERT_EQ(tables["menage_chambres"].size(), 1u);
  EXPECT_EQ(tables["menage_chambres"][0]["id"], "m1");
  EXPECT_TRUE(tables["chambres_hotel"].is_null());
}

TEST_F(StateTest, SnapshotEndpointFollowsEveryChange) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  // Each call reads the rows a signed-in phone would see now.
  auto rows = [&] { return body_of(collab::on_the_wire(state->snapshot(token)))["tables"]["sejours_passages"]; };
  EXPECT_EQ(rows().size(), 1u);
  collab::on_the_wire(state->mutate(token, upsert("op-c1", "s3")));
  EXPECT_EQ(rows().size(), 2u);
  Json del{{"op_uuid", "op-c2"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
  collab::on_the_wire(state->mutate(token, del));
  Json body = body_of(collab::on_the_wire(state->snapshot(token)));
  EXPECT_EQ(body["tables"]["sejours_passages"].size(), 1u);
  // The answer shows the delete's tombstone, the current revision, and an account summary without
  // digests.
  EXPECT_EQ(body["tombstones"].size(), 1u);
  EXPECT_EQ(body["revision"], state->revision());
  EXPECT_FALSE(body["compte"].contains("pin_hash_hex"));
  pull_all();
  Json snapshot = hotel_snapshot();
  snapshot["tables"]["sejours_passages"].push_back({{"id", "s4"}});
  // After the queue is confirmed, a republished snapshot with one extra row shows exactly its own
  // rows.
  state->apply_snapshot(snapshot);
  EXPECT_EQ(rows().size(), 2u);
}

// The desk's day closes reach signed-in phones with the snapshot, as published last.
TEST_F(StateTest, SnapshotAnswerCarriesTheDayCloses) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  const Json day1{{"id", "cl1"}, {"date", "2026-05-27"}, {"total", 125000}};
  const Json day2{{"id", "cl2"}, {"date", "2026-05-28"}, {"total", 98000}};
  struct Case {
    const char* name;
    Json published;  // null: the key is absent from the snapshot
    Json seen;
  };
  // Cases run in order on one state. A snapshot without the key keeps the last list, a value that
  // is not a list is ignored, elements that are not objects are dropped, and an empty list clears
  // it.
  const Case cases[] = {
      {"never published", nullptr, Json::array()},
      {"a list", {day1, day2}, {day1, day2}},
      {"a snapshot without the list keeps the last one", nullptr, {day1, day2}},
      {"not a list: kept", {{"id", "cl3"}}, {day1, day2}},
      {"elements that are not objects are dropped", {day2, 3, "x", nullptr, Json::array()}, {day2}},
      {"an empty list", Json::array(), Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json snapshot = hotel_snapshot();
    if (!c.published.is_null()) snapshot["clotures_caisse"] = c.published;
    state->apply_snapshot(snapshot);
    auto outcome = collab::on_the_wire(state->snapshot(token));
    ASSERT_EQ(outcome.status, 200);
    Json body = body_of(outcome);
    EXPECT_EQ(body["clotures_caisse"], c.seen);
    // The body equals its own compact dump, so the reply is compact with keys in ascending order.
    EXPECT_EQ(outcome.body, body.dump());  // keys in ascending byte order, compact
  }
  // Cached with the tables: a phone's change does not lose it.
  Json snapshot = hotel_snapshot();
  snapshot["clotures_caisse"] = {day1};
  state->apply_snapshot(snapshot);
  // An accepted change rebuilds the cached tables without losing the published day closes.
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-cl", "s5"))).status, 200);
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(token)))["clotures_caisse"], Json::array({day1}));
}

TEST_F(StateTest, SnapshotKeysOfTheWrongTypeAreIgnored) {
  Json snapshot = hotel_snapshot();
  snapshot["clotures_caisse"] = Json::array({{{"id", "cl1"}}});
  state->apply_snapshot(snapshot);
  // Each key of the wrong type is ignored on its own, while the revision still rises by one for
  // the application.
  Json odd{{"app_nom", 3}, {"structure", "x"}, {"comptes", {{"a", 1}}}, {"tables", Json::array()}, {"tombstones", "none"},
           {"clotures_caisse", {{"id", "cl2"}}}};
  Json before = state->inspect();
  state->apply_snapshot(odd);
  Json after = state->inspect();
  EXPECT_EQ(after["clotures_caisse"], Json::array({{{"id", "cl1"}}}));
  for (const char* key : {"app_nom", "structure", "comptes", "tables", "tombstones", "invitations", "clotures_caisse"}) {
    EXPECT_EQ(after[key], before[key]) << key;
  }
  EXPECT_EQ(after["revision"], before["revision"].get<std::uint64_t>() + 1);
}

TEST_F(StateTest, InfoAndSalt) {
  Json info = body_of(collab::on_the_wire(state->info()));
  // info answers with the app and structure names, the main-mode flag and the current revision,
  // with no sign-in needed.
  EXPECT_EQ(info, (Json{{"ok", true}, {"mode_principal", true}, {"app_nom", "ORVELA Norvane"}, {"app_version", "1.0.1"},
                        {"structure_nom", "Hôtel du Fleuve"}, {"revision", state->revision()}}));
  auto salt = [&](const std::string& query) { return body_of(collab::on_the_wire(state->salt(http::query_value(query, "identifiant"), "10.0.0.5"))); };
  const std::string real = hex64("5a").substr(0, 32);
  // Known, inactive, unknown or empty: the same shape, a salt, a nonce of its own each time.
  struct Case {
    const char* query;
    bool real_salt;
  };
  // query_value decodes %20, and the state trims and lower-cases the identifier. "identifiantx" is
  // not the same parameter and counts as empty. A known account gets its real salt even when
  // inactive.
  const Case cases[] = {{"identifiant=awa", true},    {"x=1&identifiant=%20AWA%20", true}, {"identifiant=ancien", true},
                        {"identifiant=inconnu", false}, {"", false},                       {"identifiantx=awa", false}};
  std::set<std::string> nonces;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto outcome = collab::on_the_wire(state->salt(http::query_value(c.query, "identifiant"), "10.0.0.5"));
    Json body = body_of(outcome);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(body["ok"], true);
    const std::string sel = body["sel_hex"];
    EXPECT_EQ(sel.size(), 32u);
    EXPECT_EQ(sel.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(sel == real, c.real_salt);
    const std::string nonce = body["nonce"];
    EXPECT_EQ(nonce.size(), 64u);
    nonces.insert(nonce);
  }
  // Every request, whatever the identifier, got a nonce of its own.
  EXPECT_EQ(nonces.size(), std::size(cases));
  Json awa = salt("identifiant=awa");
  awa.erase("nonce");
  EXPECT_EQ(awa, (Json{{"ok", true}, {"sel_hex", real}, {"a_mot_de_passe", true}, {"premier_acces", false}}));
  // The owner has no password, and a first-access account says so, which lets the page know what
  // to ask for.
  EXPECT_EQ(salt("identifiant=proprietaire")["a_mot_de_passe"], false);
  EXPECT_EQ(salt("identifiant=nouveau")["premier_acces"], true);
  Json unknown = salt("identifiant=inconnu");
  // An unknown identifier gets the same flags as an ordinary account, so the answer's shape gives
  // nothing away.
  EXPECT_EQ(unknown["a_mot_de_passe"], true);
  EXPECT_EQ(unknown["premier_acces"], false);
  // An unknown identifier's salt is its own, and the same at every request, after a restart too.
  EXPECT_NE(salt("identifiant=autre")["sel_hex"], unknown["sel_hex"]);
  EXPECT_EQ(salt("identifiant=INCONNU")["sel_hex"], unknown["sel_hex"]);
  reset();
  EXPECT_EQ(salt("identifiant=inconnu")["sel_hex"], unknown["sel_hex"]);
}

// ---- state file -----------------------------------------------------------------------------

TEST_F(StateTest, StateFileKeepsLiveSessionsOperationsAndRevision) {
  std::string live = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  std::string gone = sign_in(login_body("proprietaire", kOwnerPin));
  collab::on_the_wire(state->sign_out(gone));
  auto path = state->state_file_path();
  ASSERT_TRUE(path);
  // The state file lives in a fixed subfolder of the app-data root.
  EXPECT_EQ(*path, dir.path() / "ORVELA" / "com.orvela.norvane" / "collab-fenetre" / "wifi_state.json");
  Json file = Json::parse(std::ifstream(*path));
  // The signed-out session is kept, marked revoked, so its device can be told why later.
  ASSERT_EQ(file["sessions"].size(), 2u);  // the signed-out one as revoked, so its device is told why
  EXPECT_EQ(file["sessions"][0]["token"], live);
  EXPECT_EQ(file["sessions"][1]["revoquee"], true);
  auto perms = std::filesystem::status(*path).permissions();
  // Neither group nor others get any permission on the file.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
  EXPECT_EQ(file["revision"], state->revision());

  reset();
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  Json sessions = state->inspect()["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0]["token"], live);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(live)).status, 200);
  // After the restart the live session works, and only it is listed as connected.
  EXPECT_EQ(state->status(true)["sessions"].size(), 1u);
}

TEST_F(StateTest, RevokedSessionIsStillToldSoAfterARestartUntilItsDayEnds) {
  std::string revoked = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  std::string kept = sign_in(login_body("proprietaire", kOwnerPin));
  // The revoked session is still recognised after a restart, and its requests get the revocation
  // message, mutations included. It is never listed as connected.
  state->revoke(revoked);

  reset();  // the program closes and starts again
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(revoked)))["erreur"], "Session révoquée par le Propriétaire.");
  auto refused = collab::on_the_wire(state->mutate(revoked, upsert("op-r", "s5")));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(body_of(refused)["erreur"], "Session révoquée par le Propriétaire.");
  EXPECT_EQ(collab::on_the_wire(state->snapshot(kept)).status, 200);
  ASSERT_EQ(state->status(true)["sessions"].size(), 1u);  // never listed as connected
  EXPECT_EQ(state->status(true)["sessions"][0]["token"], kept);

  // A day after sign-in the session is over for good: a restart forgets it.
  clock.advance(collab::kSessionLifetimeMs);
  reset();
  EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(revoked)))["erreur"], "Session inconnue ou expirée.");
}

// A session the server's own checks ended stays ended across a restart, as one the owner revoked:
// its device is told the same, and the owner never sees it connected again. Nothing is saved in
// between (no sign-in, no revocation), so only the end itself can have reached the file.
TEST_F(StateTest, SessionsEndedByTheServerStayEndedAfterARestart) {
  Json inactive = hotel_snapshot();
  inactive["comptes"][1]["actif"] = false;  // awa
  struct Case {
    const char* name;
    std::function<void(const std::string& token)> end;
  };
  // Deactivating then reactivating the account, or idling past the limit, ends the session the
  // same way the owner's revocation does.
  const Case cases[] = {
      {"account deactivated, then active again before the restart",
       [&](const std::string&) {
         state->apply_snapshot(inactive);
         state->apply_snapshot(hotel_snapshot());
       }},
      {"idle past the limit",
       [&](const std::string& token) {
         clock.advance(collab::kSessionIdleLimitMs + 1);
         EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(token)))["erreur"], "Session expirée après 5 minutes d'inactivité.");
       }},
  };
  for (const Case& c : cases) {
    // Each case signs in a fresh session on the same state, so the first case's token does not
    // affect the second.
    const std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
    c.end(token);
    const Json told = body_of(collab::on_the_wire(state->snapshot(token)))["erreur"];
    EXPECT_EQ(told, "Session révoquée par le Propriétaire.") << c.name;

    reset();  // the program closes and starts again
    EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(token)))["erreur"], told) << c.name;
    const Json listed = state->status(true)["sessions"];
    // After the restart the ended session is not listed, and its mutation is refused with 401.
    for (const Json& session : listed) EXPECT_NE(session["token"], token) << c.name;
    EXPECT_EQ(collab::on_the_wire(state->mutate(token, upsert(std::string("op-") + c.name, "s9"))).status, 401) << c.name;
  }
}

// Between saves of the state file a session's last activity lives in memory: written when the
// server stops, a restart a minute later finds the phone active, not idle since it signed in.
TEST_F(StateTest, LastActivityWrittenWhenTheServerStopsSurvivesARestart) {
  const std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  // The session has been active for the idle limit minus 1000 ms, and nothing has been saved since
  // sign-in.
  clock.advance(collab::kSessionIdleLimitMs - 1000);
  ASSERT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200);  // active just now; nothing else saved since the sign-in
  // save_activity writes the last activity. Without it the restart would measure idleness from
  // sign-in: 1000 ms under the limit plus 60000 ms would exceed it. Measured from the poll, only
  // 60000 ms have passed.
  state->save_activity();
  reset();  // the program closes and starts again
  clock.advance(60'000);
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200);
}

// What a phone's first access sets (new digests, consumed or reserved invitations) was answered
// 200: it must reach the principal device even when the program closes before its next pull.
TEST_F(StateTest, FirstAccessCopiesSurviveARestartUntilConfirmed) {
  // The reservation, the new digests and the consumed invitation are all answered 200 before any
  // pull, so all of them must reach the disk.
  ASSERT_EQ(collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.5")).status, 200);
  Json body = login_body("nouveau", kNewPin, hex64("99"));
  body["nouveau_sel_hex"] = hex64("11").substr(0, 32);
  body["nouveau_pin_hash_hex"] = hex64("22");
  body["nouveau_mdp_hash_hex"] = hex64("33");
  body["code_invite"] = "777777";
  sign_in(body);
  // The sequence in force before the close; the pull after the restart offers the same one, so a
  // confirmation sent earlier still matches.
  const std::uint64_t sequence = state->inspect()["maj_sequence"];

  reset();  // closed before any pull; the start publishes the old accounts again
  Json pulled = state->pull();
  ASSERT_TRUE(pulled["comptes_maj"].is_array()) << pulled.dump();
  expect_first_access_done(pulled);
  ASSERT_TRUE(pulled["invitations_maj"].is_array());
  for (const auto& invitation : pulled["invitations_maj"]) {
    if (invitation["code"] == "777777") {
      EXPECT_EQ(invitation["statut"], "active");  // the code of other accounts: not spent by this one
    } else if (invitation["code"] == "111111") {
      EXPECT_EQ(invitation["statut"], "reservee");
    }
  }
  EXPECT_EQ(pulled["maj_sequence"], sequence);  // a confirmation sent before the close still matches
  // The collaborator signs in with the credentials they chose, not the published ones.
  EXPECT_EQ(try_sign_in(login_body("nouveau", hex64("22"), hex64("33")), "10.0.0.5").status, 200);
  EXPECT_EQ(try_sign_in(login_body("nouveau", kNewPin, hex64("99")), "10.0.0.6").status, 401);

  // Confirmed: gone from the disk too, and the published list wins again after a restart.
  state->pull({}, sequence);
  reset();
  Json after = state->pull();
  EXPECT_TRUE(after["comptes_maj"].is_null());
  EXPECT_TRUE(after["invitations_maj"].is_null());
  EXPECT_EQ(state->inspect()["comptes"], hotel_snapshot()["comptes"]);
  EXPECT_GE(state->inspect()["maj_sequence"].get<std::uint64_t>(), sequence);  // never backwards

  // A reservation alone (no sign-in after it) is kept as well.
  ASSERT_EQ(collab::on_the_wire(state->reserve_invitation(Json{{"code", "222222"}}, "10.0.0.5")).status, 400);
  reset();
  Json expired = state->pull()["invitations_maj"];
  ASSERT_TRUE(expired.is_array());
  EXPECT_EQ(expired[1]["code"], "222222");
  EXPECT_EQ(expired[1]["statut"], "expiree");
}

// Files written before these fields existed, or with them damaged, still load.
TEST_F(StateTest, OlderOrMistypedStateFilesStillLoad) {
  auto path = *state->state_file_path();
  // The live session expires at kT0 + 1000 and the clock stands at kT0, so it is still valid after
  // load.
  Json live_session{{"token", hex64("ab")}, {"compte_id", "c-awa"}, {"identifiant", "awa"}, {"role", "gestionnaire"},
                    {"cree_le_ms", kT0}, {"derniere_activite_ms", kT0}, {"expire_le_ms", kT0 + 1000}, {"revoquee", false}};
  Json revoked_session = live_session;
  revoked_session["token"] = hex64("cd");
  revoked_session["revoquee"] = true;
  Json older{{"applied_op_uuids", {"op-old"}}, {"journal_seq", 0}, {"pending", Json::array()}, {"revision", 50},
             {"sessions", {live_session}}};
  Json mistyped = older;
  mistyped["comptes_maj"] = "x";
  mistyped["invitations_maj"] = {{"code", "111111"}};
  mistyped["maj_sequence"] = -3;
  mistyped["sessions"] = {1, "x", {{"token", hex64("ef")}}, live_session, revoked_session};
  // Copies mixed with junk: only the account objects among them are kept.
  Json mixed = older;  // copies among junk: only the account objects are kept
  mixed["comptes_maj"] = hotel_snapshot()["comptes"];
  mixed["comptes_maj"].push_back(1);
  mixed["comptes_maj"].push_back("x");
  mixed["maj_sequence"] = 9;

  struct Case {
    const char* name;
    Json file;
    bool knows_revoked;
    int comptes_maj_size;  // -1: no copies
  };
  // older lacks the newer fields; mistyped has every field of the wrong type or holding junk;
  // mixed has valid copies among junk and a sequence of 9.
  for (const Case& c : {Case{"older", older, false, -1}, Case{"mistyped", mistyped, true, -1}, Case{"mixed", mixed, false, 6}}) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::trunc) << c.file.dump();
    // The journal is removed so that only the written file is loaded.
    std::filesystem::remove(path.parent_path() / "wifi_state.journal");
    reset();
    EXPECT_EQ(collab::on_the_wire(state->snapshot(hex64("ab"))).status, 200);
    EXPECT_EQ(body_of(collab::on_the_wire(state->snapshot(hex64("cd"))))["erreur"],
              c.knows_revoked ? "Session révoquée par le Propriétaire." : "Session inconnue ou expirée.");
    // The loaded revision of 50 is raised at load, so it never goes backwards.
    EXPECT_GT(state->revision(), 50u);
    std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
    // op-old, from the loaded applied list, is answered as idempotent in every case.
    EXPECT_EQ(body_of(collab::on_the_wire(state->mutate(token, upsert("op-old", "s5"))))["idempotent"], true);
    Json pulled = state->pull();
    EXPECT_TRUE(pulled["invitations_maj"].is_null());
    if (c.comptes_maj_size < 0) {
      EXPECT_TRUE(pulled["comptes_maj"].is_null());
      EXPECT_EQ(state->inspect()["comptes"], hotel_snapshot()["comptes"]);
    } else {
      ASSERT_TRUE(pulled["comptes_maj"].is_array());
      EXPECT_EQ(pulled["comptes_maj"].size(), static_cast<std::size_t>(c.comptes_maj_size));
      EXPECT_EQ(pulled["maj_sequence"], 9);
    }
  }
}

TEST_F(StateTest, DamagedStateFileIsKeptAsideAndReported) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  auto path = *state->state_file_path();
  // The state file is overwritten with text that does not parse. Loading then moves it aside under
  // a name ending in the clock time, reports that path on stderr, and starts with no sessions.
  std::ofstream(path, std::ios::trunc) << "{pas du json";
  ::testing::internal::CaptureStderr();
  reset();
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(state->inspect()["sessions"].empty());
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token)).status, 401);

  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    if (entry.path().filename().string().rfind("wifi_state.json.endommage-", 0) == 0) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].filename().string(), "wifi_state.json.endommage-" + std::to_string(kT0));
  std::ifstream kept(aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{pas du json");
  EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
  // The file in its place is whole again, and private from its creation.
  EXPECT_TRUE(Json::parse(std::ifstream(path), nullptr, false).is_object());
  auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);
}

TEST_F(StateTest, AcceptedChangeReachesThePrincipalDeviceAcrossRestartsAndFailedPulls) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  Json change = upsert("op-keep", "s5");
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, change)).status, 200);
  Json del{{"op_uuid", "op-del"}, {"type", "delete"}, {"table", "sejours_passages"}, {"id", "s1"}};
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, del)).status, 200);
  // This pull is never confirmed, so both changes stay queued.
  ASSERT_EQ(state->pull()["mutations"].size(), 2u);  // the principal device fails before writing

  reset();  // the program closes and starts again
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  Json pulled = state->pull();
  // After the restart the queue comes back in order, and both changes are replayed over the
  // published snapshot.
  ASSERT_EQ(pulled["mutations"].size(), 2u);
  EXPECT_EQ(pulled["mutations"][0]["record"]["id"], "s5");
  EXPECT_EQ(pulled["mutations"][1]["id"], "s1");
  // Collaborators still see their changes over the published snapshot.
  Json rows = state->inspect()["tables"]["sejours_passages"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "s5");
  // A retry from the phone is not applied twice.
  token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  // The phone's retry is recognised after the restart, so the queue still holds two entries.
  EXPECT_EQ(body_of(collab::on_the_wire(state->mutate(token, change)))["idempotent"], true);
  EXPECT_EQ(state->pull()["mutations"].size(), 2u);

  // Confirmed entries are gone for good, across a restart too.
  state->pull({"op-keep"});
  reset();
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  pulled = state->pull();
  ASSERT_EQ(pulled["mutations"].size(), 1u);
  EXPECT_EQ(pulled["mutations"][0]["op_uuid"], "op-del");
}

TEST_F(StateTest, JournalLinesPastTheStateFileAreReplayedAndATornLastLineIsNot) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-j1", "s5"))).status, 200);
  ASSERT_EQ(collab::on_the_wire(state->mutate(token, upsert("op-j2", "s6"))).status, 200);
  const auto journal = state->state_file_path()->parent_path() / "wifi_state.journal";
  std::ifstream in(journal);
  const std::string lines(std::istreambuf_iterator<char>(in), {});
  // Each accepted change is in the journal before the answer leaves.
  EXPECT_NE(lines.find("op-j2"), std::string::npos);  // on disk when the phone got its answer
  // The program died in the middle of a third line.
  std::ofstream(journal, std::ios::app) << R"({"mutation":{"op_uuid":"op-j3","ty)";

  // At load the two whole lines are replayed and the incomplete third is ignored. The entries are
  // then moved into the state file and the journal no longer holds them.
  reset();
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  Json pulled = state->pull();
  ASSERT_EQ(pulled["mutations"].size(), 2u);
  EXPECT_EQ(pulled["mutations"][1]["op_uuid"], "op-j2");
  std::ifstream after(journal);
  const std::string rest(std::istreambuf_iterator<char>(after), {});
  EXPECT_EQ(rest.find("op-j"), std::string::npos) << rest;  // absorbed by the state file
}

TEST_F(StateTest, QueueEntriesReadFromDiskAreCheckedOneByOne) {
  auto path = *state->state_file_path();
  Json good{{"op_uuid", "op-ok"}, {"type", "delete"}, {"table", "menage_chambres"}, {"id", "m1"}, {"utilisateur", "awa"}};
  // Each queued entry is checked on its own. A record that is not an object, a delete without id,
  // an unknown type, a missing op_uuid and a non-object entry are each dropped, and only the valid
  // delete remains.
  Json file{{"revision", 40},
            {"journal_seq", 0},
            {"pending", Json::array({good,
                                     {{"op_uuid", "op-a"}, {"type", "upsert"}, {"table", "menage_chambres"}, {"record", "x"}},
                                     {{"op_uuid", "op-b"}, {"type", "delete"}, {"table", "menage_chambres"}},
                                     {{"op_uuid", "op-c"}, {"type", "patch"}, {"table", "menage_chambres"}, {"id", "m2"}},
                                     {{"type", "delete"}, {"table", "menage_chambres"}, {"id", "m3"}},
                                     "op-d"})}};
  std::ofstream(path, std::ios::trunc) << file.dump();
  reset();
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  EXPECT_EQ(state->pull()["mutations"], Json::array({good}));
  // The loaded revision of 40 is raised, as with every load.
  EXPECT_GT(state->revision(), 40u);
}

TEST_F(StateTest, StartingAgainKeepsSessionsActiveSinceSignIn) {
  std::string token = sign_in(login_body("awa", kAwaPin, kAwaPassword));
  for (int i = 0; i < 3; ++i) {
    clock.advance(240'000);
    // 12 minutes after sign-in, longer than the idle limit, but each poll is within it.
    ASSERT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200);  // the phone polls: 12 minutes signed in
  }
  // Starting again on the same instance keeps the sessions and their recent activity.
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));  // the owner starts the server again
  EXPECT_EQ(collab::on_the_wire(state->snapshot(token)).status, 200);
  EXPECT_EQ(state->status(true)["sessions"].size(), 1u);
}

TEST_F(StateTest, RevisionNeverMovesBackwardsAcrossRuns) {
  // reset's own application plus 100 republications raise the revision by at least 101.
  for (int i = 0; i < 100; ++i) state->apply_snapshot(hotel_snapshot());  // republished, nothing else
  const std::uint64_t before = state->revision();
  EXPECT_GE(before, 101u);
  reset();
  ASSERT_TRUE(state->apply_snapshot_and_load(hotel_snapshot()));
  // The restart continues above the last revision instead of restarting from the saved one.
  EXPECT_GT(state->revision(), before);
}

// Bounds, in memory only (no state file): thousands of changes without waiting for the disk.
class BoundsTest : public ::testing::Test {
 protected:
  // The options are built in a lambda because state is initialized before the constructor body
  // runs. clock is declared before state, so clock.fn() is valid here. With no data folder,
  // nothing is written to disk.
  BoundsTest() : state([this] {
    CollabState::Options options;
    options.clock = clock.fn();
    options.limits = wide_limits();
    return options;
  }()) {
    state.apply_snapshot(hotel_snapshot());
    // The manager's token from construction is the session the later pruning case expects to see
    // evicted.
    token = body_of(sign_in(login_body("awa", kAwaPin, kAwaPassword)))["token"];
  }
  collab::WireReply sign_in(const Json& plain) { return collab::on_the_wire(state.sign_in(proven(state, plain), "10.0.0.5")); }
  // Each index gives a distinct op_uuid and id in the housekeeping table.
  Json del(int i) {
    return Json{{"op_uuid", "op-d" + std::to_string(i)}, {"type", "delete"}, {"table", "menage_chambres"}, {"id", "m" + std::to_string(i)}};
  }

  FakeClock clock;
  CollabState state;
  std::string token;
};

TEST_F(BoundsTest, DeletesTrimTheAppliedListAndTombstonesKeepTheNewest2000) {
  // 2001 deletes: the applied list keeps the last 1000, and tombstones keep the newest 2000, so m0
  // is dropped and m1 becomes the oldest.
  for (int i = 0; i < 2001; ++i) ASSERT_EQ(collab::on_the_wire(state.mutate(token, del(i))).status, 200) << i;
  Json view = state.inspect();
  ASSERT_EQ(view["applied_op_uuids"].size(), 1000u);
  EXPECT_EQ(view["applied_op_uuids"].back(), "op-d2000");
  ASSERT_EQ(view["tombstones"].size(), 2000u);
  EXPECT_EQ(view["tombstones"].front()["id"], "m1");
  EXPECT_EQ(view["tombstones"].back()["id"], "m2000");
  // A published list longer than that is cut the same way.
  Json snapshot = hotel_snapshot();
  // A published list over the limit is trimmed from its oldest end, so the first 100 added entries
  // go and x100 is first.
  for (int i = 0; i < 2100; ++i) snapshot["tombstones"].push_back({{"table", "menage_chambres"}, {"id", "x" + std::to_string(i)}});
  state.apply_snapshot(snapshot);
  view = state.inspect();
  ASSERT_EQ(view["tombstones"].size(), 2000u);
  EXPECT_EQ(view["tombstones"].front()["id"], "x100");
}

TEST_F(BoundsTest, FullQueueRefusesWith503UntilThePrincipalDeviceConfirms) {
  std::vector<std::string> ops;
  // Fills the queue to kPendingMaxEntries with upserts of one record; each has its own op_uuid, so
  // each is queued.
  for (std::size_t i = 0; i < collab::kPendingMaxEntries; ++i) {
    ops.push_back("op-f" + std::to_string(i));
    Json change{{"op_uuid", ops.back()}, {"type", "upsert"}, {"table", "menage_chambres"}, {"record", {{"id", "m1"}}}};
    ASSERT_EQ(collab::on_the_wire(state.mutate(token, change)).status, 200) << i;
  }
  const std::uint64_t revision = state.revision();
  // Any further change, delete or upsert, is refused with 503, and the revision and queue stay as
  // they were.
  auto refused = collab::on_the_wire(state.mutate(token, del(-1)));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(body_of(refused)["erreur"],
            "File d'attente pleine : l'appareil principal n'a pas encore enregistré les modifications précédentes. "
            "Réessayez dans quelques instants.");
  Json upsert{{"op_uuid", "op-u"}, {"type", "upsert"}, {"table", "sejours_passages"}, {"record", {{"id", "s9"}}}};
  EXPECT_EQ(collab::on_the_wire(state.mutate(token, upsert)).status, 503);
  EXPECT_EQ(state.revision(), revision);  // refused, not dropped: nothing changed
  EXPECT_EQ(state.inspect()["pending"].size(), collab::kPendingMaxEntries);
  // The retry after a refusal is a new change, not an idempotent answer.
  state.pull(std::vector<std::string>(ops.begin(), ops.begin() + 10));
  auto retried = collab::on_the_wire(state.mutate(token, del(-1)));
  EXPECT_EQ(retried.status, 200);
  EXPECT_FALSE(body_of(retried).contains("idempotent"));
}

TEST_F(BoundsTest, RevokedSessionsStayToldUntilTheirDayEndsAndTheListIsCapped) {
  std::string gone = body_of(sign_in(login_body("proprietaire", kOwnerPin)))["token"];
  state.revoke(gone);
  EXPECT_EQ(body_of(collab::on_the_wire(state.snapshot(gone)))["erreur"], "Session révoquée par le Propriétaire.");
  // Another device signs in (pruning runs): the revoked phone polling afterwards is still told why.
  sign_in(login_body("proprietaire", kOwnerPin));
  // The manager's session, the revoked owner session and the new owner session.
  EXPECT_EQ(state.inspect()["sessions"].size(), 3u);
  EXPECT_EQ(body_of(collab::on_the_wire(state.snapshot(gone)))["erreur"], "Session révoquée par le Propriétaire.");
  EXPECT_EQ(state.status(true)["sessions"].size(), 2u);  // never listed as connected
  // kSessionsKept plus 20 more sign-ins, one millisecond apart, force pruning. The revoked session
  // goes first, then the least recently active one: the manager's session from construction.
  for (std::size_t i = 0; i < collab::kSessionsKept + 20; ++i) {
    clock.advance(1);
    ASSERT_EQ(sign_in(login_body("proprietaire", kOwnerPin)).status, 200);
  }
  EXPECT_EQ(state.inspect()["sessions"].size(), collab::kSessionsKept);
  EXPECT_EQ(body_of(collab::on_the_wire(state.snapshot(gone)))["erreur"], "Session inconnue ou expirée.");  // revoked gave way first
  EXPECT_EQ(collab::on_the_wire(state.snapshot(token)).status, 401);  // then the least recently active
}

TEST(StateFileless, WithoutAFolderNothingIsWritten) {
  // Without an app-data root there is no state file path and nothing is written, yet signing in
  // works.
  collab::CollabState state(collab::CollabState::Options{});
  state.apply_snapshot(hotel_snapshot(collab::system_now_ms()));
  EXPECT_FALSE(state.state_file_path());
  EXPECT_EQ(collab::on_the_wire(state.sign_in(proven(state, login_body("proprietaire", kOwnerPin)), "10.0.0.1")).status, 200);
}

TEST(IsoTime, Format) {
  // Milliseconds since the epoch become UTC text with three fraction digits, leap day included.
  EXPECT_EQ(collab::iso_time(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(collab::iso_time(951782400123), "2000-02-29T00:00:00.123Z");
  EXPECT_EQ(collab::iso_time(1780000000000), "2026-05-28T20:26:40.000Z");
}

// ---- sign-in throttle -----------------------------------------------------------------------

TEST_F(StateTest, FiveWrongPinsLockTheIdentifierWithDoublingDelays) {
  // Five failures on one identifier lock it whatever the address: right credentials from another
  // address get 429 with a one-minute wait, while other accounts can still sign in.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(try_sign_in(login_body("awa", kKoffiPin, kAwaPassword), "10.0.0.5").status, 401);
  // Right credentials, other address: the identifier itself is locked.
  auto locked = try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.9");
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(body_of(locked), (Json{{"ok", false}, {"erreur", "Trop de tentatives de connexion. Réessayez dans 1 minute(s)."}}));
  EXPECT_EQ(try_sign_in(login_body("proprietaire", kOwnerPin), "10.0.0.5").status, 200);  // others unaffected

  clock.advance(60'000);
  // Once the lock has passed, a sixth failure locks again with the wait doubled to 2 minutes.
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, "bad"), "10.0.0.5").status, 401);  // sixth failure: 2 minutes
  EXPECT_EQ(body_of(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5"))["erreur"],
            "Trop de tentatives de connexion. Réessayez dans 2 minute(s).");
  clock.advance(120'000);
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5").status, 200);
  // The success reset the count: four more failures do not lock.
  for (int i = 0; i < 4; ++i) try_sign_in(login_body("awa", "", kAwaPassword), "10.0.0.5");
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5").status, 200);
}

TEST_F(StateTest, DelayIsCappedAtOneHour) {
  for (int i = 0; i < 30; ++i) {
    // Each failure comes from a new address and an hour after the previous one, past the longest
    // lock, so each is counted rather than refused. Doubling from one minute would give 64 minutes
    // by the eleventh wait; it is capped at 60.
    try_sign_in(login_body("awa", "", ""), "10.0.0." + std::to_string(i));
    clock.advance(3'600'000);
  }
  try_sign_in(login_body("awa", "", ""), "10.0.1.1");
  EXPECT_EQ(body_of(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.1.2"))["erreur"],
            "Trop de tentatives de connexion. Réessayez dans 60 minute(s).");
}

TEST_F(StateTest, TwentyFailuresFromOneAddressLockThatAddress) {
  limits = wide_limits();  // the throttle alone, without the request rates
  reset();
  for (int i = 0; i < 20; ++i) {
    // Twenty failures from one address, each on a different unknown identifier, lock the address
    // rather than any identifier.
    auto outcome = try_sign_in(login_body("inconnu" + std::to_string(i), "x"), "10.0.0.66");
    ASSERT_EQ(outcome.status, 401) << i;
  }
  auto locked = try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.66");
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(body_of(locked)["erreur"], "Trop de tentatives de connexion. Réessayez dans 1 minute(s).");
  // Invitation codes from that address too: guessing them is the same attack.
  EXPECT_EQ(collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.66")).status, 429);
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.67").status, 200);
  clock.advance(60'000);
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.66").status, 200);
}

// Twenty wrong codes from one address lock it, whatever the pace.
TEST_F(StateTest, GuessedInvitationCodesLockTheAddress) {
  for (int i = 0; i < 20; ++i) {
    // Waiting one refill interval between codes keeps the request rate out of play, so only the
    // count of wrong codes locks the address.
    ASSERT_EQ(collab::on_the_wire(state->reserve_invitation(Json{{"code", std::to_string(900000 + i)}}, "10.0.0.70")).status, 404) << i;
    clock.advance(collab::SignInLimits{}.join_per_address.refill_ms);  // never the request rate
  }
  auto locked = collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.70"));
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(body_of(locked)["erreur"], "Trop de tentatives de connexion. Réessayez dans 1 minute(s).");
  EXPECT_EQ(collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, "10.0.0.71")).status, 200);
}

// An attacker trying one account from many addresses, between the real user's sign-ins: the
// consecutive count is reset by each success, the slow bucket is not, and it stops everyone.
TEST_F(StateTest, TheAccountsSlowLimitIsNotResetByASuccessFromElsewhere) {
  limits = wide_limits();
  reset();
  int address = 0;
  auto attacker_tries = [&] {
    return try_sign_in(login_body("awa", kKoffiPin, kAwaPassword), "10.0.1." + std::to_string(address++)).status;
  };
  // Four rounds of four failures from new addresses, each round ending with a real success: the
  // success resets the consecutive count, so no identifier lock occurs.
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(attacker_tries(), 401);
    ASSERT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5").status, 200) << round;
  }
  // Sixteen plus four makes twenty failures, which fill the account's slow bucket. The success did
  // not empty it, and the right credentials are now refused too.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(attacker_tries(), 401);
  // Twenty failures in all: the account waits until one has leaked away, for the real user too.
  auto stopped = try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5");
  EXPECT_EQ(stopped.status, 429);
  EXPECT_EQ(body_of(stopped)["erreur"], "Trop de tentatives de connexion. Réessayez dans 3 minute(s).");
  EXPECT_EQ(try_sign_in(login_body("koffi", kKoffiPin, kKoffiPassword), "10.0.0.5").status, 200);  // others unaffected
  // The bucket releases one failure after kIdentifierBucketLeakMs, not a millisecond earlier.
  clock.advance(collab::kIdentifierBucketLeakMs - 1);
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5").status, 429);
  clock.advance(1);
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5").status, 200);
  // One more failure fills it again at once.
  EXPECT_EQ(try_sign_in(login_body("awa", kKoffiPin, kAwaPassword), "10.0.2.1").status, 401);
  EXPECT_EQ(try_sign_in(login_body("awa", kAwaPin, kAwaPassword), "10.0.0.5").status, 429);
}

// Requests that cost the server (a nonce each, a state file write per sign-in) are limited per
// address, and successful sign-ins per account; the limit refills with time.
TEST_F(StateTest, SaltInvitationAndSignInRequestsAreLimited) {
  const collab::SignInLimits defaults;
  const std::string kPerDevice = "Trop de demandes depuis cet appareil. Réessayez dans ";
  const std::string kPerAccount = "Trop de connexions à ce compte. Réessayez dans ";
  struct Case {
    const char* name;
    collab::RateLimit rate;
    std::function<collab::WireReply(const std::string& address)> request;
    int allowed_status;
    std::string refusal;  // the start of the 429's erreur
  };
  // Each case sends a burst of requests that pass, then one that gets 429. One refill interval
  // allows exactly one more request before the next refusal.
  const Case cases[] = {
      {"salt per address", defaults.salt_per_address, [&](const std::string& a) { return collab::on_the_wire(state->salt("identifiant=awa", a)); }, 200,
       kPerDevice},
      {"invitation per address", defaults.join_per_address,
       [&](const std::string& a) { return collab::on_the_wire(state->reserve_invitation(Json{{"code", "111111"}}, a)); }, 200, kPerDevice},
      // A page from before the nonces: refused, but not counted as a failed guess.
      {"sign-in attempts per address", defaults.login_per_address,
       [&](const std::string& a) { return collab::on_the_wire(state->sign_in(login_body("awa", kAwaPin, kAwaPassword), a)); }, 400, kPerDevice},
      {"successful sign-ins per account", defaults.signins_per_account,
       [&](const std::string& a) { return collab::on_the_wire(state->sign_in(proven(*state, login_body("awa", kAwaPin, kAwaPassword), a), a)); }, 200,
       kPerAccount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // reset gives every case fresh counters.
    reset();
    for (std::uint32_t i = 0; i < c.rate.burst; ++i) ASSERT_EQ(c.request("10.0.3.1").status, c.allowed_status) << i;
    auto refused = c.request("10.0.3.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(body_of(refused)["erreur"].get<std::string>().rfind(c.refusal, 0), 0u) << refused.body;
    clock.advance(c.rate.refill_ms);
    EXPECT_EQ(c.request("10.0.3.1").status, c.allowed_status);
    EXPECT_EQ(c.request("10.0.3.1").status, 429);
  }
}

}  // namespace
}  // namespace norvane::testing
