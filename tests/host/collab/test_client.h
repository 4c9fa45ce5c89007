// A raw HTTP client for tests: sends bytes to 127.0.0.1, reads until the server closes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace norvane::testing {

struct RawResponse {
  bool answered = false;        // false: the server closed without a byte
  int status = 0;
  std::string status_line;
  std::string head;             // status line and headers as received
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  nlohmann::json json() const;  // body parsed (discarded value when not JSON)
};

// Sends `request` (may be sent in two parts with a pause between, see send_raw_paused) and
// reads the whole answer.
RawResponse send_raw(std::uint16_t port, const std::string& request);
RawResponse send_raw_paused(std::uint16_t port, const std::string& first, int pause_ms, const std::string& second);

RawResponse http_get(std::uint16_t port, const std::string& target, const std::string& extra_headers = "");
RawResponse http_post(std::uint16_t port, const std::string& target, const std::string& body,
                      const std::string& extra_headers = "");
RawResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::string& body = "", const std::string& extra_headers = "");

// One open connection to 127.0.0.1:port from a chosen loopback address (127.0.0.0/8 is all
// this machine's, so each address counts as another client), for tests that pace their bytes.
class RawConnection {
 public:
  // Throws std::runtime_error when the connection cannot be made.
  RawConnection(std::uint16_t port, const std::string& source = "127.0.0.1");
  RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RawConnection(const RawConnection&) = delete;
  ~RawConnection();
  // False once the server has closed or reset the connection.
  bool send(const std::string& bytes);
  // Everything until the server closes, waiting at most timeout_ms in all; closes this side.
  RawResponse read_answer(int timeout_ms);
  // True when the server closed its side (or reset) within timeout_ms.
  bool closed_within(int timeout_ms);

 private:
  int fd_;
};

// A port that was free a moment ago (bound to 127.0.0.1:0, then released).
std::uint16_t free_port();

// Holds a listening socket on 127.0.0.1:port; nullopt when the port is taken.
class PortHolder {
 public:
  static std::optional<PortHolder> take(std::uint16_t port);
  PortHolder(PortHolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PortHolder(const PortHolder&) = delete;
  ~PortHolder();

 private:
  explicit PortHolder(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace norvane::testing
