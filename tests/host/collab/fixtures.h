// Shared fixtures: a settable clock, a temporary folder, a small snapshot of a hotel's accounts,
// invitations and records.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/collab/state.h"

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

// Accounts: proprietaire (PIN only), awa (gestionnaire), koffi (operateur), lecteur1 (lecteur),
// nouveau (operateur, first access), ancien (inactive). Invitations: 111111 for koffi (active),
// 222222 expired, 333333 consumed, 444444 cancelled, 555555 for a missing account, 666666 for
// ancien, 777777 twice (koffi and awa). Table sejours_passages holds s1 at version 3.
Json hotel_snapshot(std::uint64_t now = kT0);

// Sign-in body for an account.
Json login_body(const std::string& identifiant, const std::string& pin, const std::string& password = "");

// The parsed body of an outcome.
Json body_of(const collab::Outcome& outcome);

}  // namespace norvane::testing
