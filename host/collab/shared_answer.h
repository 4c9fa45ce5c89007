// An answer text shared by every phone asking the same thing at the same revision (the whole
// snapshot, or what changed since one revision): built once, compressed once, and only the
// reader's own account (`compte`) put in per reader.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "host/http/gzip.h"

namespace norvane::collab {

class SharedAnswer {
 public:
  SharedAnswer(std::string text, std::size_t compte_at) : text_(std::move(text)), compte_at_(compte_at) {}

  const std::string& text() const { return text_; }
  // The body for one reader: `"compte":<compte_json>,` at its place; gzip-compressed when `gzip`
  // and the body is large enough, which `compressed` then says.
  std::string body_for(const std::string& compte_json, bool gzip, bool& compressed) const;

 private:
  std::string text_;
  std::size_t compte_at_;
  // The text before and after the reader's part, compressed by the first reader that needs them.
  mutable std::once_flag compressed_once_;
  mutable http::DeflatePiece head_;
  mutable http::DeflatePiece tail_;
};

}  // namespace norvane::collab
