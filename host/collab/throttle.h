// Limits on the sign-in side of the server. A six-digit PIN is only 10^6 guesses, the owner signs
// in with the PIN alone, an invitation code is six digits too, and guests share the hotel's Wi-Fi.
// - SignInThrottle: consecutive failures per identifier and per address, with doubling delays,
//   and a slow bucket per identifier that only time empties: a success, from anywhere, does not,
//   so that an attacker cannot hide among the real user's sign-ins.
// - RequestRate: requests per key (address or identifier) as a token bucket.
// - NonceBook: the one-time nonces handed out with the salt, each good for one sign-in attempt.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace norvane::collab {

inline constexpr std::uint32_t kIdentifierFailureLimit = 5;   // consecutive failed PIN/password checks
inline constexpr std::uint32_t kAddressFailureLimit = 20;     // consecutive failed sign-ins of any kind
inline constexpr std::uint64_t kThrottleBaseDelayMs = 60'000;  // doubles with each further failure
inline constexpr std::uint64_t kThrottleMaxDelayMs = 3'600'000;
// The slow bucket of an identifier: 20 failures, one forgotten every 3 minutes (20 guesses an hour).
inline constexpr std::uint32_t kIdentifierBucketFailures = 20;
inline constexpr std::uint64_t kIdentifierBucketLeakMs = 180'000;
inline constexpr std::size_t kMaxTrackedKeys = 4096;           // bounds memory under a flood of addresses
inline constexpr std::uint64_t kNonceLifetimeMs = 120'000;
inline constexpr std::size_t kMaxNonces = 4096;

struct RateLimit {
  std::uint32_t burst = 1;        // requests at once
  std::uint64_t refill_ms = 1000;  // one more request allowed after this long
};

// The request rates of the sign-in side; tests that sign in hundreds of times widen them.
struct SignInLimits {
  RateLimit salt_per_address{30, 2'000};
  RateLimit join_per_address{10, 6'000};
  RateLimit login_per_address{20, 3'000};
  RateLimit signins_per_account{10, 6'000};  // successful sign-ins: each one writes the state file
};

class SignInThrottle {
 public:
  // Milliseconds before this identifier (lower-cased) and address may try again; 0 when allowed.
  std::uint64_t wait_ms(const std::string& identifier, const std::string& address, std::uint64_t now) const;
  // The same, for requests that name no identifier (invitation codes).
  std::uint64_t address_wait_ms(const std::string& address, std::uint64_t now) const;
  // A wrong PIN or password (or an unknown identifier): counts for the identifier and the address.
  void credential_failure(const std::string& identifier, const std::string& address, std::uint64_t now);
  // Any other refused attempt: counts for the address only.
  void other_failure(const std::string& address, std::uint64_t now);
  // A successful sign-in clears the consecutive counts of both; the identifier's bucket stays.
  void success(const std::string& identifier, const std::string& address);

 private:
  struct Counter {
    std::uint32_t failures = 0;
    std::uint64_t blocked_until = 0;
  };
  struct Bucket {
    double level = 0;
    std::uint64_t at = 0;  // when `level` was last brought up to date
  };
  static void count(Counter& counter, std::uint32_t limit, std::uint64_t now);
  static double leaked(const Bucket& bucket, std::uint64_t now);
  void count_address(const std::string& address, std::uint64_t now);

  std::map<std::string, Counter> identifiers_;
  std::map<std::string, Counter> addresses_;
  std::map<std::string, Bucket> buckets_;
};

class RequestRate {
 public:
  explicit RequestRate(RateLimit limit) : limit_(limit) {}
  // Milliseconds before `key` may make a request; 0 when it may now.
  std::uint64_t wait_ms(const std::string& key, std::uint64_t now) const;
  // Takes one request's token when there is one: true when the request may go on.
  bool take(const std::string& key, std::uint64_t now);

 private:
  struct Tokens {
    std::uint64_t used = 0;  // tokens spent and not yet refilled, as of `at`
    std::uint64_t at = 0;
  };
  Tokens current(const std::string& key, std::uint64_t now) const;

  RateLimit limit_;
  std::unordered_map<std::string, Tokens> keys_;
};

class NonceBook {
 public:
  // A new nonce (64 hex characters) for one sign-in attempt of `identifier` (lower-cased).
  std::string issue(const std::string& identifier, std::uint64_t now);
  // Spends the nonce whatever the outcome: true when it was handed out for this identifier and
  // has not expired.
  bool spend(const std::string& nonce, const std::string& identifier, std::uint64_t now);

 private:
  struct Issued {
    std::string identifier;
    std::uint64_t expires = 0;
  };
  std::unordered_map<std::string, Issued> nonces_;
};

}  // namespace norvane::collab
