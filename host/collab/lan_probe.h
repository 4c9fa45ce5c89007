// Which address to show collaborators: the source address the system would use to reach a few
// usual gateways. UDP sockets are connected, never written to, so nothing leaves the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::collab {

struct ProbeTarget {
  std::string ipv4;
  std::uint16_t port;
};

// 192.168.1.1, 192.168.0.1, 192.168.137.1, 192.168.43.1, 10.0.0.1, 172.16.0.1, 8.8.8.8 — port 80.
const std::vector<ProbeTarget>& default_probe_targets();

// False for loopback (127/8), 0.0.0.0, link-local (169.254/16) and anything that is not dotted IPv4.
bool is_shareable_address(std::string_view ipv4);

// The first shareable source address over the targets, else "127.0.0.1".
std::string probe_lan_address(const std::vector<ProbeTarget>& targets = default_probe_targets());

}  // namespace norvane::collab
