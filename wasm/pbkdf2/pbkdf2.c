// PBKDF2-HMAC-SHA-256 for one 32-byte block, built for WebAssembly (no libc): the credential
// digest of pages without WebCrypto. The page copies the secret then the salt into `io`, calls
// pbkdf2_begin, then pbkdf2_run in slices (so the engine can move the hot loop to its optimising
// tier between calls and the caller can report progress), then pbkdf2_finish, and reads the
// 32 bytes back from `io`. HMAC's inner and outer states are computed once; each iteration is two
// compressions of one block whose padding is fixed, which the compiler folds into the schedule.
#include <stdint.h>

#include "../../host/common/sha256_rounds.h"

#define IO_BYTES 4096
#define EXPORT(name) __attribute__((export_name(name)))

static uint8_t io[IO_BYTES];
static uint32_t inner[8], outer[8], u[8], acc[8];

static const uint32_t IV[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The compiler turns copy and clear loops into calls to these; there is no libc to provide them.
void* memcpy(void* dst, const void* src, unsigned long n) {
  uint8_t* d = dst;
  const uint8_t* s = src;
  while (n--) *d++ = *s++;
  return dst;
}
void* memset(void* dst, int c, unsigned long n) {
  uint8_t* d = dst;
  while (n--) *d++ = (uint8_t)c;
  return dst;
}

static inline uint32_t rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// One compression of `state` over the 16 words `m`, into `out` (which may be `state`). Always
// inlined and unrolled, so that a caller passing constant words gets them folded.
static inline __attribute__((always_inline)) void compress(const uint32_t state[8], const uint32_t m[16], uint32_t out[8]) {
  // The schedule is computed round by round (a window of 16 words), not all ahead: 64 words alive at
  // once would not fit the machine's registers.
  uint32_t w[16];
#pragma clang loop unroll(full)
  for (int i = 0; i < 16; i++) w[i] = m[i];
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // Ch and Maj in their shorter forms; Maj reuses the previous round's a ^ b.
  uint32_t bc = b ^ c;
#pragma clang loop unroll(full)
  for (int i = 0; i < 64; i++) {
    if (i >= 16) {
      uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
      w[i & 15] += (rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3)) + w[(i - 7) & 15] + (rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10));
    }
    uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + kSha256Rounds[i] + w[i & 15];
    uint32_t ab = a ^ b;
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + (b ^ (ab & bc));
    bc = ab;
    h = g; g = f; f = e; e = d + t1;
    d = c; c = b; b = a; a = t1 + t2;
  }
  out[0] = state[0] + a; out[1] = state[1] + b; out[2] = state[2] + c; out[3] = state[3] + d;
  out[4] = state[4] + e; out[5] = state[5] + f; out[6] = state[6] + g; out[7] = state[7] + h;
}

// A 32-byte message after one 64-byte block: words 8 to 15 are the padding, the same every time.
static __attribute__((noinline)) void compress_padded32(const uint32_t state[8], const uint32_t digest[8], uint32_t out[8]) {
  const uint32_t m[16] = {digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7],
                          0x80000000u, 0, 0, 0, 0, 0, 0, (64 + 32) * 8};
  compress(state, m, out);
}

// The same for the few compressions of set-up, kept out of line: only the loop needs the unrolled copy.
static __attribute__((noinline)) void compress_once(const uint32_t state[8], const uint32_t m[16], uint32_t out[8]) {
  compress(state, m, out);
}

static uint32_t load_be(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void store_be(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24); p[1] = (uint8_t)(v >> 16); p[2] = (uint8_t)(v >> 8); p[3] = (uint8_t)v;
}

// Plain SHA-256 from `state` of `len` bytes at `bytes`, after `prefix` bytes already hashed (whole blocks).
static void sha256_from(const uint32_t state[8], const uint8_t* bytes, uint32_t len, uint32_t prefix, uint32_t out[8]) {
  uint32_t h[8], m[16];
  uint8_t block[64];
  for (int i = 0; i < 8; i++) h[i] = state[i];
  uint32_t off = 0;
  for (; len - off >= 64; off += 64) {
    for (int i = 0; i < 16; i++) m[i] = load_be(bytes + off + i * 4);
    compress_once(h, m, h);
  }
  uint32_t rest = len - off;
  for (uint32_t i = 0; i < 64; i++) block[i] = i < rest ? bytes[off + i] : 0;
  block[rest] = 0x80;
  if (rest >= 56) {
    for (int i = 0; i < 16; i++) m[i] = load_be(block + i * 4);
    compress_once(h, m, h);
    for (int i = 0; i < 64; i++) block[i] = 0;
  }
  uint64_t bits = ((uint64_t)len + prefix) * 8;
  store_be(block + 56, (uint32_t)(bits >> 32));
  store_be(block + 60, (uint32_t)bits);
  for (int i = 0; i < 16; i++) m[i] = load_be(block + i * 4);
  compress_once(h, m, h);
  for (int i = 0; i < 8; i++) out[i] = h[i];
}

EXPORT("io_buffer") uint8_t* io_buffer(void) { return io; }
EXPORT("io_capacity") uint32_t io_capacity(void) { return IO_BYTES; }

// The secret is io[0, key_len), the salt io[key_len, key_len + salt_len). Computes the HMAC
// states and the first iteration; returns 0, or -1 when the inputs do not fit.
EXPORT("pbkdf2_begin") int pbkdf2_begin(uint32_t key_len, uint32_t salt_len) {
  if (key_len > IO_BYTES || salt_len > IO_BYTES - key_len || key_len + salt_len > IO_BYTES - 4) return -1;
  uint8_t key[64];
  uint32_t m[16];
  for (int i = 0; i < 64; i++) key[i] = 0;
  if (key_len > 64) {
    uint32_t d[8];
    sha256_from(IV, io, key_len, 0, d);
    for (int i = 0; i < 8; i++) store_be(key + i * 4, d[i]);
  } else {
    for (uint32_t i = 0; i < key_len; i++) key[i] = io[i];
  }
  for (int i = 0; i < 16; i++) m[i] = load_be(key + i * 4) ^ 0x36363636u;
  compress_once(IV, m, inner);
  for (int i = 0; i < 16; i++) m[i] = load_be(key + i * 4) ^ 0x5c5c5c5cu;
  compress_once(IV, m, outer);
  // U1 = HMAC(secret, salt || INT(1)); the salt is moved to the front of io to append the counter.
  uint8_t* salt = io + key_len;
  for (uint32_t i = 0; i < salt_len; i++) io[i] = salt[i];
  store_be(io + salt_len, 1);
  uint32_t t[8];
  sha256_from(inner, io, salt_len + 4, 64, t);
  compress_padded32(outer, t, u);
  for (int i = 0; i < 8; i++) acc[i] = u[i];
  return 0;
}

// Runs `rounds` more iterations.
EXPORT("pbkdf2_run") void pbkdf2_run(uint32_t rounds) {
  uint32_t x[8], t[8];
  for (int i = 0; i < 8; i++) x[i] = u[i];
  for (uint32_t r = 0; r < rounds; r++) {
    compress_padded32(inner, x, t);
    compress_padded32(outer, t, x);
    for (int i = 0; i < 8; i++) acc[i] ^= x[i];
  }
  for (int i = 0; i < 8; i++) u[i] = x[i];
}

// Writes the 32-byte derived key to io[0, 32).
EXPORT("pbkdf2_finish") void pbkdf2_finish(void) {
  for (int i = 0; i < 8; i++) store_be(io + i * 4, acc[i]);
}
