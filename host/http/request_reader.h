// Reading an HTTP/1.1 request: pure functions over bytes, shared by the server and the fuzz target.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/http/http_server.h"

namespace norvane::http {

// Index just past the first CR LF CR LF found at or after `from`, or npos.
std::size_t find_head_end(std::string_view buffer, std::size_t from = 0);

// Parses the head (request line and header lines, up to the blank line) into `request`:
// method, target, path (decoded), query, headers. False when the request line has fewer than
// two tokens. Does not touch body or client_address.
bool parse_head(std::string_view head, Request& request);

// Decimal digits with an optional leading "+"; anything else is 0; capped at max_body_bytes.
std::size_t parse_content_length(std::string_view value, std::size_t max_body_bytes = kMaxBodyBytes);

// "+" → space, "%XX" → that byte, any other "%" kept; then invalid UTF-8 replaced by U+FFFD.
std::string url_decode(std::string_view text);

// Collects one request from successive chunks, exactly as the server reads them.
class RequestReader {
 public:
  enum class State { need_head, need_body, complete, rejected };

  explicit RequestReader(std::size_t max_body_bytes = kMaxBodyBytes) : max_body_bytes_(max_body_bytes) {}

  // Appends a chunk (bytes past the announced body length are dropped) and returns the new state.
  State feed(std::string_view chunk);
  State state() const { return state_; }
  // The request read so far; valid in need_body (input ended early) and complete.
  Request take() { return std::move(request_); }
  const Request& peek() const { return request_; }
  // The body length to read (announced, capped); known once the head is in.
  std::size_t body_length() const { return body_length_; }
  // Allocates the whole body at once, so that it never holds more than its length.
  void reserve_body() { request_.body.reserve(body_length_); }
  // True when the client announced more body than the cap (the server answers 413 unread).
  bool body_capped() const { return body_capped_; }

 private:
  std::size_t max_body_bytes_;
  State state_ = State::need_head;
  std::string buffer_;
  std::size_t body_length_ = 0;
  bool body_capped_ = false;
  Request request_;
};

// The request the reader collects from `bytes` alone: nullopt when the server would close without
// answering at the head (no blank line, oversize head, bad request line). A body shorter than
// announced, or cut at the cap, is kept as it came; the server itself never hands such a request
// to its handler.
std::optional<Request> parse_request(std::string_view bytes, std::size_t max_body_bytes = kMaxBodyBytes);

std::string trim(std::string_view text);

}  // namespace norvane::http
