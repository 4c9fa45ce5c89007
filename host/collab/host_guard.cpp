#include "host/collab/host_guard.h"

#include <array>
#include <optional>

#include "host/common/text.h"

namespace norvane::collab {
namespace {

// Accepts strict dotted IPv4 only: exactly four groups of 1 to 3 digits, each at most 255. Leading
// zeros are read as decimal, so "010" is 10. The loop runs one step past the end to close the last
// group.
std::optional<std::array<unsigned, 4>> ipv4_octets(std::string_view text) {
  std::array<unsigned, 4> octets{};
  int parts = 0;
  unsigned value = 0;
  int digits = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      // Rejects an empty group (as in "1..2.3") and a fifth group, before it would be written past
      // the array.
      if (digits == 0 || value > 255 || parts == 4) return std::nullopt;
      octets[parts++] = value;
      value = 0;
      digits = 0;
    } else if (text[i] >= '0' && text[i] <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (parts != 4) return std::nullopt;
  return octets;
}

// 127/8, 10/8, 172.16/12, 192.168/16 and 169.254/16.
bool is_local_ipv4(const std::array<unsigned, 4>& o) {
  return o[0] == 127 || o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168) ||
         (o[0] == 169 && o[1] == 254);
}

}  // namespace

bool is_local_network_address(std::string_view address) {
  if (auto v4 = ipv4_octets(address)) return is_local_ipv4(*v4);
  const std::string lower = text::to_lower_ascii(address);
  if (lower == "::1") return true;
  if (lower.rfind("::ffff:", 0) == 0) {
    auto mapped = ipv4_octets(std::string_view(lower).substr(7));
    return mapped && is_local_ipv4(*mapped);
  }
  if (lower.find(':') == std::string::npos || lower.size() < 2) return false;
  // fc00::/7 (unique local) and fe80::/10 (link-local) by their first group.
  const std::size_t end = lower.find(':');
  // The first group must be exactly 4 hex characters. "fe80::1" gives "fe80" and is link-local,
  // "fd12::1" is unique local, "fec0::1" is refused, and "fe8::1" is refused by length.
  if (end != 4) return false;
  const std::string_view group = std::string_view(lower).substr(0, 4);
  if (group[0] != 'f') return false;
  if (group[1] == 'c' || group[1] == 'd') return true;
  return group[1] == 'e' && (group[2] == '8' || group[2] == '9' || group[2] == 'a' || group[2] == 'b');
}

bool is_own_host(std::string_view host, std::string_view lan_address, std::uint16_t port, std::string_view extra_name) {
  const std::string lower = text::to_lower_ascii(host);
  const std::string suffix = ":" + std::to_string(port);
  // The Host header must end in ":<port>" with a name before it, so a Host without a port is
  // refused. With port 8080, "LocalHost:8080" lower-cases to the name "localhost". A bracketed
  // "[::1]:8080" leaves the name "[::1]", which none of the accepted names equals.
  if (lower.size() <= suffix.size() || lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string_view name = std::string_view(lower).substr(0, lower.size() - suffix.size());
  if (name == "127.0.0.1" || name == "localhost") return true;
  if (!lan_address.empty() && name == text::to_lower_ascii(lan_address)) return true;
  return !extra_name.empty() && name == text::to_lower_ascii(extra_name);
}

}  // namespace norvane::collab
