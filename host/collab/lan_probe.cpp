#include "host/collab/lan_probe.h"

#include "host/platform/net.h"

namespace norvane::collab {

const std::vector<ProbeTarget>& default_probe_targets() {
  // Built once on first call. The order matters because the first target with a shareable source
  // wins, so the private gateways are tried before 8.8.8.8.
  static const std::vector<ProbeTarget> targets = {
      {"192.168.1.1", 80}, {"192.168.0.1", 80}, {"192.168.137.1", 80}, {"192.168.43.1", 80},
      {"10.0.0.1", 80},    {"172.16.0.1", 80},  {"8.8.8.8", 80},
  };
  return targets;
}

bool is_shareable_address(std::string_view ipv4) {
  unsigned octets[4];
  int parts = 0;
  unsigned value = 0;
  int digits = 0;
  for (std::size_t i = 0; i <= ipv4.size(); ++i) {
    if (i == ipv4.size() || ipv4[i] == '.') {
      if (digits == 0 || value > 255 || parts == 4) return false;
      octets[parts++] = value;
      value = 0;
      digits = 0;
    } else if (ipv4[i] >= '0' && ipv4[i] <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(ipv4[i] - '0');
      ++digits;
    } else {
      return false;
    }
  }
  if (parts != 4) return false;
  if (octets[0] == 127) return false;
  if (octets[0] == 0 && octets[1] == 0 && octets[2] == 0 && octets[3] == 0) return false;
  if (octets[0] == 169 && octets[1] == 254) return false;
  return true;
}

std::string probe_lan_address(const std::vector<ProbeTarget>& targets) {
  for (const auto& target : targets) {
    auto source = platform::net::udp_route_source(target.ipv4, target.port);
    // A target with no route, or one that yields an unshareable address, moves the search on to
    // the next target.
    if (source && is_shareable_address(*source)) return *source;
  }
  return "127.0.0.1";
}

}  // namespace norvane::collab
