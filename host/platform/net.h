// Sockets behind the platform layer: an IPv4 TCP listener, accepted connections with timeouts,
// and the UDP "connect without sending" trick that reveals the local-network address.
// One implementation per OS: net_linux.cpp (POSIX), net_windows.cpp (Winsock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/common/result.h"

namespace norvane::platform::net {

// Owns one socket; closes it on destruction.
class Socket {
 public:
  using Native = std::intptr_t;  // int on POSIX, SOCKET on Windows
  static constexpr Native kInvalid = -1;

  Socket() = default;
  explicit Socket(Native handle) : handle_(handle) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool valid() const { return handle_ != kInvalid; }
  Native native() const { return handle_; }
  Native release() {
    Native h = handle_;
    handle_ = kInvalid;
    return h;
  }
  void close();  // per OS

 private:
  Native handle_ = kInvalid;
};

using norvane::Failure;
using norvane::Result;
using norvane::Status;

// Winsock start-up on Windows (idempotent); nothing on POSIX. Called by the functions below.
void ensure_initialised();

// TCP listener on an IPv4 address and port (0: the system picks), with address reuse suited to
// the OS (never sharing a port another listener holds).
Result<Socket> listen_tcp4(const std::string& address, std::uint16_t port, int backlog = 512);

// The port a bound socket actually uses (IPv4 or IPv6 form).
Result<std::uint16_t> local_port(const Socket& socket);

// Non-blocking mode for the listener; the OS's message on failure.
Status set_nonblocking(const Socket& socket);

// Waits up to timeout_ms for the listener to be readable. True when a connection may be waiting.
bool wait_readable(const Socket& socket, int timeout_ms);

// Waits up to timeout_ms for any of several sockets to be readable (data, end or error): each
// entry's `ready` tells. False when none is.
struct Watched {
  Socket::Native handle;
  bool ready = false;
};
bool wait_any_readable(std::vector<Watched>& watched, int timeout_ms);

enum class AcceptStatus { accepted, nothing_waiting, error };
struct Accepted {
  AcceptStatus status;
  Socket socket;               // blocking mode, whatever the listener's mode
  std::string peer_address;    // textual IP of the peer
};
Accepted accept_connection(const Socket& listener);

// Read and write timeouts on a connected socket.
void set_timeouts(const Socket& socket, int read_ms, int write_ms);
// Caps what the system queues for the peer on a connected socket (no automatic growth past it).
void set_send_buffer(const Socket& socket, int bytes);

// Reads at most `capacity` bytes: > 0 bytes read, 0 peer closed, < 0 error or timeout.
long receive(const Socket& socket, char* buffer, std::size_t capacity);
// The same without waiting: kNothingYet when no byte is there yet.
inline constexpr long kNothingYet = -2;
long receive_available(const Socket& socket, char* buffer, std::size_t capacity);

// Writes everything; the OS's message on error or timeout.
Status send_all(const Socket& socket, const char* data, std::size_t length);

// Half-closes the sending side so that the peer sees the end of the answer.
void shutdown_send(const Socket& socket);

// Ends both directions of a connection that another thread owns and may be waiting on: its wait
// returns and its reads see the end. The caller guarantees the handle is still open.
void shutdown_both(Socket::Native handle);

// Opens a UDP socket on 0.0.0.0:0, connects it to target:port (no packet leaves the machine)
// and returns the local IPv4 address the system chose, dotted. nullopt on any failure.
// Written once (net_common.cpp) over the three OS parts below.
std::optional<std::string> udp_route_source(const std::string& target_ipv4, std::uint16_t port);
// A UDP socket of IPv4 bound to 0.0.0.0:0; nullopt when none can be made.
std::optional<Socket> open_udp4();
// Connects a datagram socket to target:port: the system picks the route and source address,
// nothing is sent. False on failure (an address that is no dotted IPv4 included).
bool connect_udp4(const Socket& socket, const std::string& target_ipv4, std::uint16_t port);
// The IPv4 address a bound socket uses, dotted; nullopt when it has none.
std::optional<std::string> local_ipv4(const Socket& socket);

// Runs `body` on a new thread created already detached. Fails when the thread cannot be created.
Status spawn_detached(std::function<void()> body, std::size_t stack_bytes = 1024 * 1024);

}  // namespace norvane::platform::net
