/*
 * Three in-memory limiters, each fed the current time by its caller. SignInThrottle counts
 * failures per address and per identifier, blocking for a delay that doubles past a limit, and
 * keeps a leaky bucket per identifier. RequestRate gives each key a burst of tokens that return
 * one per refill period. NonceBook issues random single-use nonces bound to an identifier. Each
 * map is capped, pruning entries that no longer restrict anything before a new key is added.
 */
#include "host/collab/throttle.h"

#include <algorithm>
#include <cmath>

#include "host/common/text.h"
#include "host/platform/platform.h"

namespace norvane::collab {

// ---- SignInThrottle ---------------------------------------------------------------------------

double SignInThrottle::leaked(const Bucket& bucket, std::uint64_t now) {
  // The level falls by one per leak period, floored at zero: a level of 3 after 1.5 periods is
  // 1.5. A time before bucket.at leaks nothing.
  const double gone = now > bucket.at ? static_cast<double>(now - bucket.at) / static_cast<double>(kIdentifierBucketLeakMs) : 0.0;
  return std::max(0.0, bucket.level - gone);
}

std::uint64_t SignInThrottle::address_wait_ms(const std::string& address, std::uint64_t now) const {
  auto it = addresses_.find(address);
  return it != addresses_.end() && it->second.blocked_until > now ? it->second.blocked_until - now : 0;
}

std::uint64_t SignInThrottle::wait_ms(const std::string& identifier, const std::string& address, std::uint64_t now) const {
  std::uint64_t wait = address_wait_ms(address, now);
  if (auto it = identifiers_.find(identifier); it != identifiers_.end() && it->second.blocked_until > now) {
    wait = std::max(wait, it->second.blocked_until - now);
  }
  if (auto it = buckets_.find(identifier); it != buckets_.end()) {
    // Full: the next attempt waits until one failure has leaked away.
    const double over = leaked(it->second, now) - (kIdentifierBucketFailures - 1);
    if (over > 0) wait = std::max(wait, static_cast<std::uint64_t>(std::ceil(over * static_cast<double>(kIdentifierBucketLeakMs))));
  }
  return wait;
}

void SignInThrottle::count(Counter& counter, std::uint32_t limit, std::uint64_t now) {
  // Saturates instead of wrapping to zero.
  if (counter.failures < UINT32_MAX) ++counter.failures;
  if (counter.failures < limit) return;
  // At the limit the delay is the base, one more failure doubles it, and from six doublings on the
  // maximum is used directly.
  std::uint32_t doublings = counter.failures - limit;
  std::uint64_t delay = doublings >= 6 ? kThrottleMaxDelayMs : std::min(kThrottleMaxDelayMs, kThrottleBaseDelayMs << doublings);
  counter.blocked_until = now + delay;
}

void SignInThrottle::count_address(const std::string& address, std::uint64_t now) {
  // A new address meets a full map: unblocked entries are dropped, and if it is still full this
  // failure is not counted.
  if (addresses_.size() >= kMaxTrackedKeys && addresses_.find(address) == addresses_.end()) {
    std::erase_if(addresses_, [now](const auto& entry) { return entry.second.blocked_until <= now; });
    if (addresses_.size() >= kMaxTrackedKeys) return;
  }
  count(addresses_[address], kAddressFailureLimit, now);
}

void SignInThrottle::credential_failure(const std::string& identifier, const std::string& address, std::uint64_t now) {
  if (identifiers_.size() >= kMaxTrackedKeys && identifiers_.find(identifier) == identifiers_.end()) {
    std::erase_if(identifiers_, [now](const auto& entry) { return entry.second.blocked_until <= now; });
  }
  // An identifier is counted only when there is room or it is already tracked, so tracked ones are
  // never forgotten to make space.
  if (identifiers_.size() < kMaxTrackedKeys || identifiers_.count(identifier)) count(identifiers_[identifier], kIdentifierFailureLimit, now);
  if (buckets_.size() >= kMaxTrackedKeys && buckets_.find(identifier) == buckets_.end()) {
    std::erase_if(buckets_, [now](const auto& entry) { return leaked(entry.second, now) <= 0.0; });
  }
  if (buckets_.size() < kMaxTrackedKeys || buckets_.count(identifier)) {
    Bucket& bucket = buckets_[identifier];
    // Leaks up to now first, then adds one failure.
    bucket.level = leaked(bucket, now) + 1.0;
    bucket.at = now;
  }
  count_address(address, now);
}

void SignInThrottle::other_failure(const std::string& address, std::uint64_t now) { count_address(address, now); }

// The identifier's bucket is not cleared here; it only leaks away with time.
void SignInThrottle::success(const std::string& identifier, const std::string& address) {
  identifiers_.erase(identifier);
  addresses_.erase(address);
}

// ---- RequestRate ------------------------------------------------------------------------------

RequestRate::Tokens RequestRate::current(const std::string& key, std::uint64_t now) const {
  auto it = keys_.find(key);
  // An unknown key has used nothing.
  if (it == keys_.end()) return {0, now};
  Tokens t = it->second;
  if (now > t.at && limit_.refill_ms > 0) {
    // Only whole periods return: with refill_ms 1000, used 3 at 0, now 2500 gives used 1 at 2000,
    // so the half period is kept. A refill_ms of 0 never refills.
    const std::uint64_t refilled = (now - t.at) / limit_.refill_ms;
    if (refilled >= t.used) return {0, now};
    t.used -= refilled;
    t.at += refilled * limit_.refill_ms;
  }
  return t;
}

std::uint64_t RequestRate::wait_ms(const std::string& key, std::uint64_t now) const {
  const Tokens t = current(key, now);
  // The wait runs to the end of the current period, when one token returns.
  if (t.used < limit_.burst) return 0;
  const std::uint64_t next = t.at + limit_.refill_ms;
  return next > now ? next - now : 0;
}

bool RequestRate::take(const std::string& key, std::uint64_t now) {
  Tokens t = current(key, now);
  // A refusal records nothing, so refused calls do not lengthen the wait.
  if (t.used >= limit_.burst) return false;
  if (keys_.size() >= kMaxTrackedKeys && keys_.find(key) == keys_.end()) {
    // Keys that have fully refilled carry no state worth keeping.
    std::erase_if(keys_, [&](const auto& entry) { return current(entry.first, now).used == 0; });
    // Still full of busy keys: refuse rather than forget one that is being limited.
    if (keys_.size() >= kMaxTrackedKeys) return false;
  }
  ++t.used;
  keys_[key] = t;
  return true;
}

// ---- NonceBook --------------------------------------------------------------------------------

std::string NonceBook::issue(const std::string& identifier, std::uint64_t now) {
  // Full: expired nonces go first, otherwise the one closest to expiry.
  if (nonces_.size() >= kMaxNonces) {
    std::erase_if(nonces_, [now](const auto& entry) { return entry.second.expires <= now; });
    if (nonces_.size() >= kMaxNonces) {
      auto soonest = std::min_element(nonces_.begin(), nonces_.end(),
                                      [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
      nonces_.erase(soonest);
    }
  }
  std::string nonce = platform::secure_random_hex(32);
  nonces_[nonce] = Issued{identifier, now + kNonceLifetimeMs};
  return nonce;
}

bool NonceBook::spend(const std::string& nonce, const std::string& identifier, std::uint64_t now) {
  auto it = nonces_.find(nonce);
  if (it == nonces_.end()) return false;
  // The nonce is erased whether or not it matches or has expired, so it works at most once.
  const bool good = it->second.expires > now && text::constant_time_equal(it->second.identifier, identifier);
  nonces_.erase(it);
  return good;
}

}  // namespace norvane::collab
