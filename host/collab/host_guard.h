// Who may talk to the collaboration server: devices of the hotel's own network, asking for it by
// the address it shows. A page of another site whose name was made to point at this computer (DNS
// rebinding) still sends its own name in Host, and is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::collab {

// Loopback, private (10/8, 172.16/12, 192.168/16) and link-local IPv4 addresses, and their IPv6
// counterparts (::1, fc00::/7, fe80::/10, IPv4-mapped forms of the former).
bool is_local_network_address(std::string_view address);

// The Host header names this server: "<lan address>:<port>", "127.0.0.1:<port>",
// "localhost:<port>" (any case), or "<extra name>:<port>" when an extra name is given.
bool is_own_host(std::string_view host, std::string_view lan_address, std::uint16_t port, std::string_view extra_name = {});

}  // namespace norvane::collab
