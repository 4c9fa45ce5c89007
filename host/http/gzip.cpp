/*
 * This file decides from a comma-separated list of codings with q weights whether gzip may be
 * sent, and builds gzip data from raw deflate pieces. deflate_piece compresses one text with a
 * fresh zlib stream and records that text's CRC-32 and length. gzip_join writes the fixed header,
 * then the pieces' bytes in order, then a trailer whose CRC and size gzip_trailer combines from
 * the pieces. Without zlib, gzip_available is false and the building functions throw logic_error.
 */
#include "host/http/gzip.h"

#include <cctype>
#include <stdexcept>

#ifdef NORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace norvane::http {
namespace {

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The comparison is case-insensitive for ASCII letters, so "GZip" matches "gzip".
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// "q=0", "q=0.0", "q=0.000": the coding is refused.
bool refused_by_weight(std::string_view params) {
  while (!params.empty()) {
    std::size_t semi = params.find(';');
    std::string_view param = trim_view(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    // Parameters other than q are skipped. The first q parameter decides the outcome, and later
    // ones are never looked at.
    if (param.size() < 2 || std::tolower(static_cast<unsigned char>(param[0])) != 'q' || param[1] != '=') continue;
    std::string_view value = trim_view(param.substr(2));
    if (value.empty() || value[0] != '0') return false;
    // A weight is a refusal only when it starts with '0' and then has nothing but zeros and dots.
    // "q=0.000" refuses, while "q=0.5" stops at '5' and "q=1" fails the first test, so neither
    // refuses.
    return value.find_first_not_of("0.", 1) == std::string_view::npos;
  }
  return false;
}

}  // namespace

bool accepts_gzip(std::string_view header) {
  // Without zlib this always answers no, so the building functions below are not reached through
  // this check.
  if (!gzip_available()) return false;
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    std::size_t semi = item.find(';');
    std::string_view coding = trim_view(item.substr(0, semi));
    // Only gzip, x-gzip or "*" count, in any letter case for the first two. The first such coding
    // not refused by its weight gives true. For example, "br, gzip;q=0.8" accepts.
    if (!same_letters(coding, "gzip") && !same_letters(coding, "x-gzip") && coding != "*") continue;
    if (!refused_by_weight(semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1))) return true;
  }
  return false;
}

#ifdef NORVANE_HAVE_ZLIB

bool gzip_available() { return true; }

DeflatePiece deflate_piece(std::string_view text, bool last) {
  z_stream stream{};
  // Level 6 (zlib's default): JSON shrinks about tenfold; raw deflate (-15), the gzip frame is ours.
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  DeflatePiece piece;
  // The buffer is deflateBound plus a margin, sized so that the single deflate call below can
  // write all of its output.
  piece.bytes.resize(deflateBound(&stream, static_cast<uLong>(text.size())) + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(piece.bytes.data());
  stream.avail_out = static_cast<uInt>(piece.bytes.size());
  // A piece that is not last is sync-flushed and left without a final block. It ends on a byte
  // boundary, so the next piece's bytes can follow it directly. Only the last piece, which must
  // come last, closes the stream with Z_FINISH.
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  piece.bytes.resize(stream.total_out);
  // The stream is freed before a failure is thrown, so a throw leaks no zlib state.
  deflateEnd(&stream);
  if (!done) throw std::runtime_error("deflate");
  // This CRC and length are per piece. gzip_trailer combines them in join order into the CRC and
  // size of the whole text.
  piece.crc = static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  piece.length = text.size();
  return piece;
}

const std::string& gzip_header() {
  // Magic, deflate, no flags, no time, no extra flags, unknown system.
  static const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  return header;
}

std::string gzip_trailer(std::initializer_list<const DeflatePiece*> pieces) {
  // The chain starts from zlib's initial CRC. Each crc32_combine appends the CRC of the next
  // piece's text, given its length.
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t length = 0;
  for (const DeflatePiece* piece : pieces) {
    crc = crc32_combine(crc, piece->crc, static_cast<z_off_t>(piece->length));
    length += piece->length;
  }
  std::string out;
  auto put32 = [&](std::uint32_t v) {
    // Each value is written little-endian, low byte first.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put32(static_cast<std::uint32_t>(crc));
  // The size field holds the total length modulo 2^32. For example, a 5 GiB text records 1 GiB.
  put32(static_cast<std::uint32_t>(length & 0xffffffffu));
  return out;
}

std::string gzip_join(std::initializer_list<const DeflatePiece*> pieces) {
  // The 18 bytes are the 10-byte header plus the 8-byte trailer.
  std::size_t size = 18;
  for (const DeflatePiece* piece : pieces) size += piece->bytes.size();
  std::string out;
  out.reserve(size);
  out += gzip_header();
  for (const DeflatePiece* piece : pieces) out += piece->bytes;
  out += gzip_trailer(pieces);
  return out;
}

#else

bool gzip_available() { return false; }

// These run only in a build without zlib, where accepts_gzip answers false.
DeflatePiece deflate_piece(std::string_view, bool) { throw std::logic_error("gzip indisponible"); }

std::string gzip_join(std::initializer_list<const DeflatePiece*>) { throw std::logic_error("gzip indisponible"); }

const std::string& gzip_header() { throw std::logic_error("gzip indisponible"); }

std::string gzip_trailer(std::initializer_list<const DeflatePiece*>) { throw std::logic_error("gzip indisponible"); }

#endif

std::string gzip(std::string_view text) {
  // The whole text becomes one final piece, so the output is a single-member gzip. It throws
  // runtime_error if deflate fails, or logic_error without zlib.
  const DeflatePiece piece = deflate_piece(text, true);
  return gzip_join({&piece});
}

}  // namespace norvane::http
