// Shared fixtures: a settable clock, a temporary folder, a small snapshot of a hotel's accounts,
// invitations and records.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/collab/router.h"
#include "host/collab/state.h"
#include "host/collab/throttle.h"

namespace norvane::testing {

using Json = nlohmann::json;

inline constexpr std::uint64_t kT0 = 1'780'000'000'000;  // a fixed "now" in 2026

// 64 lower-case hex characters built from one repeated digit pair, for readable digests.
std::string hex64(const std::string& pair);

inline const std::string kOwnerPin = hex64("a1");
inline const std::string kAwaPin = hex64("b2");
inline const std::string kAwaPassword = hex64("c3");
inline const std::string kKoffiPin = hex64("d4");
inline const std::string kKoffiPassword = hex64("e5");
inline const std::string kReaderPin = hex64("f6");
inline const std::string kNewPin = hex64("07");

struct FakeClock {
  std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(kT0);
  collab::CollabState::Clock fn() const {
    auto n = now;
    return [n] { return n->load(); };
  }
  void advance(std::uint64_t ms) { *now += ms; }
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A disk that fails on demand: the journal's file (opening it, appending to it) and the state
// file's writer, each switched by a flag the test sets at any time.
struct FaultyDisk {
  std::shared_ptr<std::atomic<bool>> fail_open = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> fail_append = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> fail_write = std::make_shared<std::atomic<bool>>(false);
  // Appends seen so far, failed ones included.
  std::shared_ptr<std::atomic<int>> appends = std::make_shared<std::atomic<int>>(0);
  // While set, an append waits (after counting itself) until the test clears it.
  std::shared_ptr<std::atomic<bool>> hold_appends = std::make_shared<std::atomic<bool>>(false);

  std::function<std::unique_ptr<collab::JournalFile>()> journal_file() const;
  collab::CollabState::FileWriter writer() const;
};

// Waits, up to 20 s, until `condition` holds; false if it never did (a broken server must not
// hang the test run).
bool eventually(const std::function<bool()>& condition);

// Accounts: proprietaire (PIN only), awa (gestionnaire), koffi (operateur), lecteur1 (lecteur),
// nouveau (operateur, first access), ancien (inactive). Invitations: 111111 for koffi (active),
// 222222 expired, 333333 consumed, 444444 cancelled, 555555 for a missing account, 666666 for
// ancien, 777777 twice (koffi and awa). Table sejours_passages holds s1 at version 3.
Json hotel_snapshot(std::uint64_t now = kT0);

// What a page before the nonces sent to sign in: the digests themselves.
Json login_body(const std::string& identifiant, const std::string& pin, const std::string& password = "");

// What the page sends now for the same credentials: `plain` with its digests replaced by their
// proofs for `nonce` (HMAC-SHA-256 keyed by each digest's hexadecimal text).
Json prove(const Json& plain, const std::string& nonce);
// A nonce from the state's /salt answer for the identifier of `plain`, asked from `address`.
std::string nonce_for(collab::CollabState& state, const Json& plain, const std::string& address = "10.0.0.5");
// `plain` proven with a nonce the state has just handed out.
Json proven(collab::CollabState& state, const Json& plain, const std::string& address = "10.0.0.5");

// The same over HTTP: the nonce from GET /api/wifi/salt of the server on 127.0.0.1:port.
Json http_proven(std::uint16_t port, const Json& plain);
// Signs in over HTTP as the page does; "" when refused.
std::string http_sign_in(std::uint16_t port, const Json& plain);

// Rates wide enough for tests that sign in hundreds of times from one address.
collab::SignInLimits wide_limits();

// The parsed body of an outcome.
Json body_of(const collab::WireReply& outcome);

}  // namespace norvane::testing
