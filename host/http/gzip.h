// gzip answers (zlib). A shared answer is compressed once as raw deflate pieces that each end on a
// byte boundary, so that a reader's own part can be compressed alone and spliced between them
// without compressing the shared text again.
// Without zlib (a build configured without it) nothing is compressed and every answer goes plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace norvane::http {

// Bodies up to this size go plain: below it, compressing saves less than it costs.
inline constexpr std::size_t kGzipMinBytes = 4096;

bool gzip_available();
// Whether an Accept-Encoding value allows gzip ("gzip", "x-gzip" or "*", without q=0).
bool accepts_gzip(std::string_view accept_encoding);

// Part of a deflate stream. All but the last end with an empty stored block (byte-aligned,
// not final); the last ends the stream. `crc` and `length` are those of the uncompressed text.
struct DeflatePiece {
  std::string bytes;
  std::uint32_t crc = 0;
  std::uint64_t length = 0;
};
DeflatePiece deflate_piece(std::string_view text, bool last);
// The gzip member holding the pieces' texts in order; the last piece must be last.
std::string gzip_join(std::initializer_list<const DeflatePiece*> pieces);
// The same member's frame, for a writer that sends the pieces' bytes as they are: the 10-byte
// header before them, and the 8-byte trailer (CRC and length of their texts) after them.
const std::string& gzip_header();
std::string gzip_trailer(std::initializer_list<const DeflatePiece*> pieces);
std::string gzip(std::string_view text);

}  // namespace norvane::http
