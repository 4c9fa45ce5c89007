// Refuses sign-ins for a while after repeated failures. A six-digit PIN is only 10^6 guesses,
// the owner signs in with the PIN alone, and guests share the hotel's Wi-Fi.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace norvane::collab {

inline constexpr std::uint32_t kIdentifierFailureLimit = 5;   // consecutive failed PIN/password checks
inline constexpr std::uint32_t kAddressFailureLimit = 20;     // consecutive failed sign-ins of any kind
inline constexpr std::uint64_t kThrottleBaseDelayMs = 60'000;  // doubles with each further failure
inline constexpr std::uint64_t kThrottleMaxDelayMs = 3'600'000;
inline constexpr std::size_t kMaxTrackedAddresses = 4096;      // bounds memory under a flood of addresses

class SignInThrottle {
 public:
  // Milliseconds before this identifier (lower-cased) and address may try again; 0 when allowed.
  std::uint64_t wait_ms(const std::string& identifier, const std::string& address, std::uint64_t now) const;
  // A wrong PIN or password: counts for the identifier and the address.
  void credential_failure(const std::string& identifier, const std::string& address, std::uint64_t now);
  // Any other refused sign-in: counts for the address only.
  void other_failure(const std::string& address, std::uint64_t now);
  // A successful sign-in clears both counters.
  void success(const std::string& identifier, const std::string& address);

 private:
  struct Counter {
    std::uint32_t failures = 0;
    std::uint64_t blocked_until = 0;
  };
  static void count(Counter& counter, std::uint32_t limit, std::uint64_t now);
  void count_address(const std::string& address, std::uint64_t now);

  std::map<std::string, Counter> identifiers_;
  std::map<std::string, Counter> addresses_;
};

}  // namespace norvane::collab
