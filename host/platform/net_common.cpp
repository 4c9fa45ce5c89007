// The socket logic that is the same on every OS, over the OS parts of net_<os>.cpp.
#include "host/platform/net.h"

namespace norvane::platform::net {

std::optional<std::string> udp_route_source(const std::string& target_ipv4, std::uint16_t port) {
  auto socket = open_udp4();
  if (!socket || !connect_udp4(*socket, target_ipv4, port)) return std::nullopt;
  return local_ipv4(*socket);
}

}  // namespace norvane::platform::net
