/*
 * Splits an answer text at the reader's `compte` position and builds each reader's body from the
 * shared halves around that reader's own part, compressing the halves at most once per
 * SharedAnswer.
 */
#include "host/collab/shared_answer.h"

namespace norvane::collab {
namespace {

// A piece's compressed bytes, kept alive by the piece itself.
std::shared_ptr<const std::string> bytes_of(const std::shared_ptr<const http::DeflatePiece>& piece) {
  // Aliasing constructor: the result points at the bytes but keeps the whole piece alive.
  return std::shared_ptr<const std::string>(piece, &piece->bytes);
}

}  // namespace

SharedAnswer::SharedAnswer(std::string text, std::size_t compte_at)
    : before_(std::make_shared<const std::string>(text, 0, compte_at)) {
  // Example: 1000 chars with compte_at 12 leave 12 copied into before_ and the remaining 988 moved
  // into after_.
  text.erase(0, compte_at);  // the bulk moves, never copied
  after_ = std::make_shared<const std::string>(std::move(text));
}

SharedParts SharedAnswer::parts_for(const std::string& compte_json, bool gzip, bool& compressed) const {
  std::string reader_part = "\"compte\":";
  reader_part += compte_json;
  reader_part += ',';
  compressed = gzip && before_->size() + reader_part.size() + after_->size() > http::kGzipMinBytes && http::gzip_available();
  if (compressed) {
    // Concurrent first readers wait for this one compression; only the tail is passed true, as the
    // last piece.
    std::call_once(compressed_once_, [&] {
      head_ = std::make_shared<const http::DeflatePiece>(http::deflate_piece(*before_, false));
      tail_ = std::make_shared<const http::DeflatePiece>(http::deflate_piece(*after_, true));
    });
    const auto own = std::make_shared<const http::DeflatePiece>(http::deflate_piece(reader_part, false));
    static const auto header = std::make_shared<const std::string>(http::gzip_header());
    return {header, bytes_of(head_), bytes_of(own), bytes_of(tail_),
            std::make_shared<const std::string>(http::gzip_trailer({head_.get(), own.get(), tail_.get()}))};
  }
  return {before_, std::make_shared<const std::string>(std::move(reader_part)), after_};
}

}  // namespace norvane::collab
