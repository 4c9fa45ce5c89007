// SHA-256 and HMAC-SHA-256 for the sign-in: the phone proves it holds a credential digest by an
// HMAC of a one-time nonce, and salts for unknown identifiers come from an HMAC of a server
// secret. The host links no crypto library, so this is the small standard algorithm itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::collab {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
Sha256Digest hmac_sha256(std::string_view key, std::string_view message);
// Lower-case hexadecimal, 64 characters.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

}  // namespace norvane::collab
