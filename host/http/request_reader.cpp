/*
 * Turns raw request bytes into a Request. RequestReader buffers chunks until find_head_end sees
 * the blank line, hands the head to parse_head, sizes the body from the content-length header, and
 * appends chunks until that many body bytes are in. parse_request drives the same reader over a
 * byte string in slices of kReadChunkBytes. url_decode decodes the path here and query values in
 * query.cpp.
 */
#include "host/http/request_reader.h"

#include <algorithm>
#include <cstdint>

#include "host/common/text.h"

namespace norvane::http {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::size_t find_head_end(std::string_view buffer, std::size_t from) {
  std::size_t at = buffer.find("\r\n\r\n", from);
  // The index is past the four terminator bytes: for "GET / HTTP/1.1\r\n\r\nbody" it is 18, where
  // the body starts.
  return at == std::string_view::npos ? std::string_view::npos : at + 4;
}

namespace {
// Keeps n * 10 + 9 within std::size_t whatever cap the caller picks.
constexpr std::size_t kLengthGuard = (SIZE_MAX - 9) / 10;

// The announced length before capping, itself capped just past `limit` so it cannot overflow.
std::size_t announced_length(std::string_view value, std::size_t limit) {
  std::size_t i = 0;
  if (!value.empty() && value[0] == '+') i = 1;
  // An empty value or a lone "+" counts as length 0, as does any non-digit below.
  if (i == value.size()) return 0;
  std::size_t n = 0;
  for (; i < value.size(); ++i) {
    char c = value[i];
    if (c < '0' || c > '9') return 0;
    // Once n passes the limit, digits are still checked but no longer added. With limit 100,
    // "123456" stops at 123: enough to show the cap was exceeded, and never overflowing.
    if (n <= limit && n <= kLengthGuard) n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}
}  // namespace

std::size_t parse_content_length(std::string_view value, std::size_t max_body_bytes) {
  return std::min(announced_length(value, max_body_bytes), max_body_bytes);
}

std::string url_decode(std::string_view text) {
  // '+' becomes a space before percent-decoding, so "%2B" still yields a literal '+'.
  std::string plus_as_space(text);
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  return text::sanitize_utf8(text::percent_decode(plus_as_space));
}

bool parse_head(std::string_view head, Request& request) {
  std::size_t line_end = head.find('\n');
  std::string_view first = head.substr(0, line_end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);

  // The first two whitespace-separated tokens; the version and anything after are ignored.
  std::string_view tokens[2];
  std::size_t found = 0, i = 0;
  // Runs of spaces or tabs are skipped, so "GET  /a" gives tokens "GET" and "/a".
  while (found < 2 && i < first.size()) {
    while (i < first.size() && (first[i] == ' ' || first[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < first.size() && first[i] != ' ' && first[i] != '\t') ++i;
    if (i > start) tokens[found++] = first.substr(start, i - start);
  }
  if (found < 2) return false;
  request.method = std::string(tokens[0]);
  request.target = std::string(tokens[1]);
  std::size_t q = request.target.find('?');
  // Only the part before '?' is decoded into path. query keeps its raw text so each value can be
  // decoded after splitting on '&'.
  std::string_view raw_path = std::string_view(request.target).substr(0, q);
  request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
  request.path = url_decode(raw_path);

  request.headers.clear();
  // With no newline at all, there are no header lines to read.
  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 1;
  while (pos < head.size()) {
    std::size_t end = head.find('\n', pos);
    std::string_view line = head.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? head.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the blank line ends the head
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Names are lowercased and trimmed so lookups ignore case. A repeated header keeps its last
    // value, and lines without a colon are skipped.
    request.headers[text::to_lower_ascii(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
  }
  return true;
}

RequestReader::State RequestReader::feed(std::string_view chunk) {
  if (state_ == State::need_head) {
    // The search starts up to three bytes back, so a terminator split across chunks ("\r\n\r" then
    // "\n") is still found.
    std::size_t from = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
    buffer_.append(chunk);
    std::size_t head_end = find_head_end(buffer_, from);
    if (head_end == std::string::npos) {
      // Without a complete head, the buffer may grow only to kMaxHeaderBytes; past that the
      // request is rejected.
      if (buffer_.size() > kMaxHeaderBytes) state_ = State::rejected;
      return state_;
    }
    if (!parse_head(std::string_view(buffer_).substr(0, head_end), request_)) {
      state_ = State::rejected;
      return state_;
    }
    // announced_length is called directly rather than parse_content_length so the uncapped value
    // survives for body_capped_.
    const std::size_t announced = announced_length(request_.header("content-length"), max_body_bytes_);
    body_length_ = std::min(announced, max_body_bytes_);
    body_capped_ = announced > max_body_bytes_;
    // Bytes already received after the head start the body, cut to body_length_. The head buffer
    // is then freed.
    request_.body = buffer_.substr(head_end, body_length_);
    buffer_.clear();
    buffer_.shrink_to_fit();
  } else if (state_ == State::need_body) {
    // Only what still fits in body_length_ is taken, and the rest is dropped. The body never
    // exceeds body_length_, so the subtraction cannot underflow.
    request_.body.append(chunk.substr(0, body_length_ - request_.body.size()));
  } else {
    // complete and rejected are final; later chunks change nothing.
    return state_;
  }
  // A body length of 0 completes the request straight from the head.
  state_ = request_.body.size() >= body_length_ ? State::complete : State::need_body;
  return state_;
}

std::optional<Request> parse_request(std::string_view bytes, std::size_t max_body_bytes) {
  RequestReader reader(max_body_bytes);
  for (std::size_t i = 0; i < bytes.size() && reader.state() != RequestReader::State::complete &&
                          reader.state() != RequestReader::State::rejected;
       i += kReadChunkBytes) {
    reader.feed(bytes.substr(i, kReadChunkBytes));
  }
  // need_body means the input ended early; that partial request is still returned.
  if (reader.state() == RequestReader::State::need_head || reader.state() == RequestReader::State::rejected) {
    return std::nullopt;
  }
  return reader.take();
}

}  // namespace norvane::http
