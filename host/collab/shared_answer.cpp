#include "host/collab/shared_answer.h"

namespace norvane::collab {

std::string SharedAnswer::body_for(const std::string& compte_json, bool gzip, bool& compressed) const {
  std::string reader_part = "\"compte\":";
  reader_part += compte_json;
  reader_part += ',';
  compressed = gzip && text_.size() + reader_part.size() > http::kGzipMinBytes && http::gzip_available();
  if (compressed) {
    std::call_once(compressed_once_, [&] {
      head_ = http::deflate_piece(std::string_view(text_).substr(0, compte_at_), false);
      tail_ = http::deflate_piece(std::string_view(text_).substr(compte_at_), true);
    });
    const http::DeflatePiece own = http::deflate_piece(reader_part, false);
    return http::gzip_join({&head_, &own, &tail_});
  }
  std::string body;
  body.reserve(text_.size() + reader_part.size());
  body.append(text_, 0, compte_at_);
  body += reader_part;
  body.append(text_, compte_at_, std::string::npos);
  return body;
}

}  // namespace norvane::collab
