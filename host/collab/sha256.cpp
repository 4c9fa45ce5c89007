/*
 * Computes SHA-256 over whole byte strings and builds HMAC-SHA-256 on it. A local Sha256 class
 * buffers input into 64-byte blocks and compresses each one as it fills. finish pads, appends the
 * bit length and reads the eight state words out big-endian. hmac_sha256 runs two such hashes: the
 * inner one over the key XORed with 0x36 bytes followed by the message, the outer one over the key
 * XORed with 0x5c bytes followed by the inner digest.
 */
#include "host/collab/sha256.h"

#include <algorithm>

#include "host/common/sha256_rounds.h"
#include "host/common/text.h"

namespace norvane::collab {
namespace {

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

class Sha256 {
 public:
  void update(std::string_view data) {
    for (unsigned char c : data) {
      block_[filled_++] = c;
      if (filled_ == 64) {
        compress();
        filled_ = 0;
      }
    }
    // length_ also counts the padding that finish feeds through here, but finish reads the bit
    // count before padding, so the extra never reaches the digest.
    length_ += data.size();
  }

  Sha256Digest finish() {
    const std::uint64_t bits = length_ * 8;
    const unsigned char one = 0x80, zero = 0;
    update(std::string_view(reinterpret_cast<const char*>(&one), 1));
    while (filled_ != 56) update(std::string_view(reinterpret_cast<const char*>(&zero), 1));
    // Length goes most significant byte first: a 3-byte input gives 24 bits, so the last length
    // byte is 0x18 and the seven before it are zero.
    for (int i = 7; i >= 0; --i) {
      const unsigned char b = static_cast<unsigned char>(bits >> (i * 8));
      update(std::string_view(reinterpret_cast<const char*>(&b), 1));
    }
    Sha256Digest out{};
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<std::uint8_t>(state_[i] >> (24 - j * 8));
    }
    return out;
  }

 private:
  void compress() {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = std::uint32_t{block_[i * 4]} << 24 | std::uint32_t{block_[i * 4 + 1]} << 16 | std::uint32_t{block_[i * 4 + 2]} << 8 |
             std::uint32_t{block_[i * 4 + 3]};
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }

  std::uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char block_[64] = {};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

std::string_view view(const Sha256Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

}  // namespace

Sha256Digest sha256(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

Sha256Digest hmac_sha256(std::string_view key, std::string_view message) {
  unsigned char block[64] = {};
  // Keys longer than one 64-byte block are replaced by their 32-byte digest; shorter ones are
  // zero-filled by the block's initialiser.
  if (key.size() > 64) {
    const Sha256Digest hashed = sha256(key);
    std::copy(hashed.begin(), hashed.end(), block);
  } else {
    std::copy(key.begin(), key.end(), block);
  }
  std::string inner_pad(64, '\0'), outer_pad(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner_pad[i] = static_cast<char>(block[i] ^ 0x36);
    outer_pad[i] = static_cast<char>(block[i] ^ 0x5c);
  }
  Sha256 inner;
  inner.update(inner_pad);
  inner.update(message);
  const Sha256Digest inner_digest = inner.finish();
  Sha256 outer;
  outer.update(outer_pad);
  outer.update(view(inner_digest));
  return outer.finish();
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
  const Sha256Digest d = hmac_sha256(key, message);
  return text::hex_encode(d.data(), d.size());
}

}  // namespace norvane::collab
