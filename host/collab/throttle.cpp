#include "host/collab/throttle.h"

#include <algorithm>

namespace norvane::collab {

std::uint64_t SignInThrottle::wait_ms(const std::string& identifier, const std::string& address, std::uint64_t now) const {
  std::uint64_t until = 0;
  if (auto it = identifiers_.find(identifier); it != identifiers_.end()) until = std::max(until, it->second.blocked_until);
  if (auto it = addresses_.find(address); it != addresses_.end()) until = std::max(until, it->second.blocked_until);
  return until > now ? until - now : 0;
}

void SignInThrottle::count(Counter& counter, std::uint32_t limit, std::uint64_t now) {
  if (counter.failures < UINT32_MAX) ++counter.failures;
  if (counter.failures < limit) return;
  std::uint32_t doublings = counter.failures - limit;
  std::uint64_t delay = doublings >= 6 ? kThrottleMaxDelayMs : std::min(kThrottleMaxDelayMs, kThrottleBaseDelayMs << doublings);
  counter.blocked_until = now + delay;
}

void SignInThrottle::count_address(const std::string& address, std::uint64_t now) {
  if (addresses_.size() >= kMaxTrackedAddresses && addresses_.find(address) == addresses_.end()) {
    std::erase_if(addresses_, [now](const auto& entry) { return entry.second.blocked_until <= now; });
    if (addresses_.size() >= kMaxTrackedAddresses) return;
  }
  count(addresses_[address], kAddressFailureLimit, now);
}

void SignInThrottle::credential_failure(const std::string& identifier, const std::string& address, std::uint64_t now) {
  count(identifiers_[identifier], kIdentifierFailureLimit, now);
  count_address(address, now);
}

void SignInThrottle::other_failure(const std::string& address, std::uint64_t now) { count_address(address, now); }

void SignInThrottle::success(const std::string& identifier, const std::string& address) {
  identifiers_.erase(identifier);
  addresses_.erase(address);
}

}  // namespace norvane::collab
