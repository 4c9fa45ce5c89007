// An answer text shared by every phone asking the same thing at the same revision (the whole
// snapshot, or what changed since one revision): built once, compressed once, and only the
// reader's own account (`compte`) put in per reader. The shared parts go out as they are, held by
// each answer being written rather than copied into it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/http/gzip.h"

namespace norvane::collab {

using SharedParts = std::vector<std::shared_ptr<const std::string>>;

class SharedAnswer {
 public:
  SharedAnswer(std::string text, std::size_t compte_at);

  // The bulk of the text (from the reader's part to the end), the one every plain answer holds.
  const std::shared_ptr<const std::string>& tail() const { return after_; }
  // The body for one reader, as parts to send in order: `"compte":<compte_json>,` at its place;
  // gzip-compressed when `gzip` and the body is large enough, which `compressed` then says.
  SharedParts parts_for(const std::string& compte_json, bool gzip, bool& compressed) const;

 private:
  std::shared_ptr<const std::string> before_;  // the text before the reader's part
  std::shared_ptr<const std::string> after_;   // and after it
  // The same two compressed, by the first reader that needs them.
  mutable std::once_flag compressed_once_;
  mutable std::shared_ptr<const http::DeflatePiece> head_;
  mutable std::shared_ptr<const http::DeflatePiece> tail_;
};

}  // namespace norvane::collab
