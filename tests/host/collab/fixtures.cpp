/*
 * Builds the inputs that the collaboration tests share. A snapshot of a hotel's accounts,
 * invitations and records is made for a given clock value. Plain login bodies that carry the
 * credential digests are turned into nonce-bound proofs. The nonce comes either from the state's
 * salt route in-process (nonce_for, proven) or from a running server over HTTP (http_proven,
 * http_sign_in), and it must be fetched before prove is called. FaultyDisk hands out journal-file
 * factories and a file writer that hold copies of its shared_ptr flags, so a flag the test flips
 * later still reaches objects already handed out.
 */
#include "tests/host/collab/fixtures.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <random>

#include "host/collab/sha256.h"
#include "host/http/query.h"
#include "host/platform/platform.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {

// Appends the pair 32 times, so a two-character pair gives 64 characters, for example "5a" gives
// "5a5a…5a"; a pair of any other length gives 32 times its length.
std::string hex64(const std::string& pair) {
  std::string out;
  for (int i = 0; i < 32; ++i) out += pair;
  return out;
}

TempDir::TempDir() {
  std::random_device rd;
  // Two random_device draws are joined into the folder name so that concurrent test runs are
  // unlikely to share a folder; create_directories throws if it cannot create it.
  path_ = std::filesystem::temp_directory_path() / ("norvane-collab-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

Json hotel_snapshot(std::uint64_t now) {
  // The salt is the first 32 characters of hex64("5a"), and an empty password leaves the
  // password-hash key out, so PIN-only accounts carry no password field at all.
  auto account = [](std::string id, std::string identifiant, std::string role, std::string pin, std::string password) {
    Json a{{"id", id},         {"identifiant", identifiant}, {"nom_complet", "Nom " + identifiant},
           {"role", role},     {"actif", true},              {"premier_acces", false},
           {"sel_hex", hex64("5a").substr(0, 32)}, {"pin_hash_hex", pin}, {"cree_le", "2026-01-02T03:04:05.000Z"}};
    if (!password.empty()) a["mot_de_passe_hash_hex"] = password;
    return a;
  };
  Json comptes = Json::array({
      account("c-owner", "proprietaire", "proprietaire", kOwnerPin, ""),
      account("c-awa", "awa", "gestionnaire", kAwaPin, kAwaPassword),
      account("c-koffi", "Koffi", "operateur", kKoffiPin, kKoffiPassword),
      account("c-reader", "lecteur1", "lecteur", kReaderPin, ""),
      account("c-new", "nouveau", "operateur", kNewPin, hex64("99")),
      account("c-old", "ancien", "operateur", hex64("88"), ""),
  });
  // These indexes follow the array order above: the fifth account is flagged as a first access and
  // the sixth as inactive, so reordering the list moves these flags.
  comptes[4]["premier_acces"] = true;
  comptes[5]["actif"] = false;
  auto invitation = [&](std::string code, std::string compte, std::string identifiant, std::int64_t expires, std::string statut) {
    return Json{{"code", code}, {"collaborateur_id", compte}, {"identifiant", identifiant},
                {"expire_le_ms", expires}, {"statut", statut}};
  };
  // Times are in milliseconds: with now = kT0 this is kT0 + 900000, while the second invitation
  // expires at now - 1 and is already past at snapshot time.
  const auto later = static_cast<std::int64_t>(now + 900'000);
  Json invitations = Json::array({
      invitation("111111", "c-koffi", "koffi", later, "active"),
      invitation("222222", "c-koffi", "koffi", static_cast<std::int64_t>(now) - 1, "active"),
      invitation("333333", "c-koffi", "koffi", later, "consommee"),
      invitation("444444", "c-koffi", "koffi", later, "annulee"),
      invitation("555555", "c-gone", "personne", later, "active"),
      invitation("666666", "c-old", "ancien", later, "active"),
      invitation("777777", "c-koffi", "koffi", later, "active"),
      invitation("777777", "c-awa", "awa", later, "active"),
  });
  // One record at version 3, so tests can send changes against a known version.
  Json stay{{"id", "s1"},          {"op_uuid", "op-s1"},  {"version_enregistrement", 3},
            {"cree_le", "2026-03-01T10:00:00.000Z"}, {"modifie_le", "2026-03-02T10:00:00.000Z"},
            {"est_exemple", false}, {"est_formation", false}, {"nom_client", "Diallo"}};
  return Json{{"app_nom", "ORVELA Norvane"},
              {"app_version", "1.0.1"},
              {"identifiant_paquet", "com.orvela.norvane"},
              {"structure", {{"nomOrganisme", "Hôtel du Fleuve"}, {"devise", "FCFA"}}},
              {"comptes", comptes},
              {"invitations", invitations},
              {"tables", {{"sejours_passages", Json::array({stay})}, {"chambres_hotel", Json::array()}}},
              {"tombstones", Json::array()}};
}

Json login_body(const std::string& identifiant, const std::string& pin, const std::string& password) {
  Json body{{"identifiant", identifiant}, {"pin_hash_hex", pin}, {"device_label", "Téléphone réception"}};
  // The password digest is added only when given, matching the account fixtures that have none.
  if (!password.empty()) body["mot_de_passe_hash_hex"] = password;
  return body;
}

namespace {

// Wraps the real disk journal file and checks the shared flags on each call, so failures can be
// switched on and off between calls.
class FaultyJournalFile final : public collab::JournalFile {
 public:
  explicit FaultyJournalFile(FaultyDisk disk) : disk_(std::move(disk)) {}
  Status open(const std::filesystem::path& path) override {
    if (disk_.fail_open->load()) return Failure{"Permission non accordée"};
    return real_->open(path);
  }
  bool is_open() const override { return real_->is_open(); }
  Status append_and_sync(std::string_view bytes) override {
    // The append is counted before the hold and the failure check, so a test sees a held or
    // failing append in the count, and a fail flag set while holding still applies.
    ++*disk_.appends;
    while (disk_.hold_appends->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (disk_.fail_append->load()) return Failure{"Aucun espace disponible sur le périphérique"};
    return real_->append_and_sync(bytes);
  }
  Status truncate() override { return real_->truncate(); }

 private:
  FaultyDisk disk_;
  std::unique_ptr<collab::JournalFile> real_ = collab::disk_journal_file();
};

}  // namespace

std::function<std::unique_ptr<collab::JournalFile>()> FaultyDisk::journal_file() const {
  // Copying the struct copies the shared_ptrs, so every journal file made by the factory shares
  // flags with the test's FaultyDisk.
  FaultyDisk disk = *this;
  return [disk] { return std::make_unique<FaultyJournalFile>(disk); };
}

collab::CollabState::FileWriter FaultyDisk::writer() const {
  auto fail = fail_write;
  return [fail](const std::filesystem::path& path, std::string_view bytes) -> Status {
    if (fail->load()) return Failure{"Aucun espace disponible sur le périphérique"};
    return platform::write_file_durably(path, bytes);
  };
}

bool eventually(const std::function<bool()>& condition) {
  // 20000 one-millisecond sleeps give at least 20 s; a final check after the loop catches a
  // condition that became true during the last sleep.
  for (int i = 0; i < 20'000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

Json prove(const Json& plain, const std::string& nonce) {
  Json body = plain;
  body.erase("pin_hash_hex");
  body.erase("mot_de_passe_hash_hex");
  body["nonce"] = nonce;
  // The HMAC is keyed by the digest's hex text over the nonce; a body with no PIN digest is keyed
  // by the empty string.
  body["pin_preuve_hex"] = collab::hmac_sha256_hex(plain.value("pin_hash_hex", ""), nonce);
  const std::string password = plain.value("mot_de_passe_hash_hex", "");
  // With no password the proof field is present but empty, not omitted.
  body["mot_de_passe_preuve_hex"] = password.empty() ? "" : collab::hmac_sha256_hex(password, nonce);
  return body;
}

namespace {

// Encodes every byte, letters included, as an upper-case %XX, for example "awa" becomes
// "%61%77%61"; the 4-byte buffer holds '%', two digits and the terminator.
std::string percent_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

}  // namespace

std::string nonce_for(collab::CollabState& state, const Json& plain, const std::string& address) {
  // The identifier goes through a query string and back out through http::query_value, then the
  // salt reply is put on the wire and parsed; a reply without a nonce yields "".
  return body_of(collab::on_the_wire(state.salt(http::query_value("identifiant=" + percent_encoded(plain.value("identifiant", "")), "identifiant"), address))).value("nonce", "");
}

Json http_proven(std::uint16_t port, const Json& plain) {
  const Json salt = http_get(port, "/api/wifi/salt?identifiant=" + percent_encoded(plain.value("identifiant", ""))).json();
  // When the salt answer is not a JSON object, the proof is made with an empty nonce.
  return prove(plain, salt.is_object() ? salt.value("nonce", "") : "");
}

std::string http_sign_in(std::uint16_t port, const Json& plain) {
  const Json answer = http_post(port, "/api/wifi/login", http_proven(port, plain).dump()).json();
  // A refused or non-JSON answer gives an empty token.
  return answer.is_object() ? answer.value("token", "") : std::string();
}

Json proven(collab::CollabState& state, const Json& plain, const std::string& address) {
  return prove(plain, nonce_for(state, plain, address));
}

collab::SignInLimits wide_limits() {
  collab::SignInLimits limits;
  // All four limits get the same pair.
  for (collab::RateLimit* rate : {&limits.salt_per_address, &limits.join_per_address, &limits.login_per_address, &limits.signins_per_account}) {
    *rate = {100'000, 1};
  }
  return limits;
}

// Json::parse throws when the body is not JSON.
Json body_of(const collab::WireReply& outcome) { return Json::parse(outcome.body); }

}  // namespace norvane::testing
