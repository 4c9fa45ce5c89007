/*
 * Sends raw HTTP bytes to a loopback server and parses what comes back. connect_loopback opens a
 * socket with 20 s send and receive timeouts, bound to a source address when one is given.
 * send_raw and the http_* helpers write a whole request, then read until the server closes, and
 * parse_answer splits the bytes into a RawResponse. RawConnection keeps one socket open for paced
 * tests, and its reads share one overall deadline enforced with poll. free_port and PortHolder
 * find a port or keep one occupied.
 */
#include "tests/host/collab/test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "host/common/text.h"

namespace norvane::testing {
namespace {

int connect_loopback(std::uint16_t port, const char* source = nullptr) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // Both timeouts bound every blocking send and recv on this socket at 20 s.
  timeval tv{20, 0};  // a test never waits forever on a broken server
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // With no source the kernel picks the local address; with one, bind uses port 0, so only the
  // address is fixed.
  if (source) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // inet_pton returns 1 only for a valid dotted address; on a bad or unusable source the socket
    // is closed before throwing, so no descriptor leaks.
    if (inet_pton(AF_INET, source, &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      throw std::runtime_error("bind source");
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  return fd;
}

void send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    // Stops quietly, leaving whatever answer the server already sent for the read that follows.
    if (n <= 0) return;  // the server may close early (e.g. after a capped body)
    sent += static_cast<std::size_t>(n);
  }
}

RawResponse parse_answer(const std::string& all);

RawResponse read_answer(int fd) {
  std::string all;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Ends on the server's close, an error, or the 20 s receive timeout, so a silent server ends
    // the read after 20 s.
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_answer(all);
}

RawResponse parse_answer(const std::string& all) {
  RawResponse r;
  // No bytes at all leaves answered false and status 0.
  if (all.empty()) return r;
  r.answered = true;
  std::size_t head_end = all.find("\r\n\r\n");
  r.head = all.substr(0, head_end);
  // Without a blank line the whole text is the head and the body is empty.
  r.body = head_end == std::string::npos ? std::string() : all.substr(head_end + 4);
  std::size_t line_end = r.head.find("\r\n");
  r.status_line = r.head.substr(0, line_end);
  // In "HTTP/1.1 200 OK", characters 9 to 11 are "200"; a shorter status line keeps status 0, and
  // non-digits there make stoi throw.
  if (r.status_line.size() >= 12) r.status = std::stoi(r.status_line.substr(9, 3));
  std::size_t pos = line_end == std::string::npos ? r.head.size() : line_end + 2;
  while (pos < r.head.size()) {
    std::size_t end = r.head.find("\r\n", pos);
    std::string line = r.head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? r.head.size() : end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Skips a colon and one space; a repeated header name keeps its last value.
    r.headers[norvane::text::to_lower_ascii(name)] = line.substr(colon + 2);
  }
  return r;
}

using Steady = std::chrono::steady_clock;

int ms_left(Steady::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
  // A passed deadline gives 0, which ends the read loops.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawConnection::RawConnection(std::uint16_t port, const std::string& source) : fd_(connect_loopback(port, source.c_str())) {}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

RawResponse RawConnection::read_answer(int timeout_ms) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  std::string all;
  char buffer[8192];
  // One deadline covers the whole read, not each recv; the loop also stops on a poll timeout, a
  // close or an error.
  for (int left; (left = ms_left(deadline)) > 0;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) break;
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd_);
  // Marks the descriptor closed so the destructor does not close it again.
  fd_ = -1;
  return parse_answer(all);
}

bool RawConnection::closed_within(int timeout_ms) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  for (int left; (left = ms_left(deadline)) > 0;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return false;
    // Answer bytes read here are discarded; only a close or a reset counts.
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

// Exceptions are off, so a non-JSON body gives a discarded value instead of throwing.
nlohmann::json RawResponse::json() const { return nlohmann::json::parse(body, nullptr, false); }

RawResponse send_raw(std::uint16_t port, const std::string& request) {
  int fd = connect_loopback(port);
  send_all(fd, request);
  return read_answer(fd);
}

RawResponse send_raw_paused(std::uint16_t port, const std::string& first, int pause_ms, const std::string& second) {
  int fd = connect_loopback(port);
  send_all(fd, first);
  // The pause lets the server see the first part on its own before the rest arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  send_all(fd, second);
  return read_answer(fd);
}

RawResponse http_request(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                         const std::string& extra_headers) {
  // The server's own name: the collaboration server refuses any other (a later Host line wins).
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra_headers;
  // An empty POST still announces Content-Length: 0; extra_headers must end each of its lines with
  // CRLF.
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  return send_raw(port, request);
}

RawResponse http_get(std::uint16_t port, const std::string& target, const std::string& extra_headers) {
  return http_request(port, "GET", target, "", extra_headers);
}

RawResponse http_post(std::uint16_t port, const std::string& target, const std::string& body, const std::string& extra_headers) {
  return http_request(port, "POST", target, body, extra_headers);
}

std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Errors from socket, bind and getsockname go unchecked, and the port is free again once closed,
  // so another process may take it before the test binds it.
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::optional<PortHolder> PortHolder::take(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Listening, not just binding, makes the port look taken to a server that tries to bind it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return PortHolder(fd);
}

PortHolder::~PortHolder() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace norvane::testing
