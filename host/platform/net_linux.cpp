// POSIX sockets.
#include "host/platform/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace norvane::platform::net {
namespace {

std::string errno_text(int err) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  // A null result falls back to "errno N".
  return text ? std::string(text) : std::string("errno ") + std::to_string(err);
}

int fd_of(const Socket& s) { return static_cast<int>(s.native()); }

std::string ip_text(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  }
  // A family other than IPv4 or IPv6 leaves the buffer zeroed, giving an empty string.
  return text;
}

}  // namespace

void Socket::close() {
  if (handle_ != kInvalid) {
    ::close(static_cast<int>(handle_));
    // Resetting to kInvalid makes a second close do nothing.
    handle_ = kInvalid;
  }
}

// POSIX sockets need no start-up.
void ensure_initialised() {}

Result<Socket> listen_tcp4(const std::string& address, std::uint16_t port, int backlog) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Only dotted IPv4 text parses, so a host name is refused before any socket is made.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    return Failure{"adresse IPv4 invalide : " + address};
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{errno_text(errno)};
  // Wrapping the descriptor at once closes it on each early return below.
  Socket sock(fd);
  // Lets a restarted server rebind over connections in TIME_WAIT; a live listener still refuses.
  int one = 1;
  // SO_REUSEADDR lets the bind succeed despite connections left in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Failure{errno_text(errno)};
  if (::listen(fd, backlog) != 0) return Failure{errno_text(errno)};
  return sock;
}

Result<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return Failure{errno_text(errno)};
  }
  // getsockname may report either family, so both port fields are read.
  if (addr.ss_family == AF_INET) return static_cast<std::uint16_t>(ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port));
  if (addr.ss_family == AF_INET6) return static_cast<std::uint16_t>(ntohs(reinterpret_cast<sockaddr_in6&>(addr).sin6_port));
  return Failure{"famille d'adresse inconnue"};
}

Status set_nonblocking(const Socket& socket) {
  // The current flags are read first so adding O_NONBLOCK keeps the others.
  int flags = fcntl(fd_of(socket), F_GETFL, 0);
  if (flags < 0 || fcntl(fd_of(socket), F_SETFL, flags | O_NONBLOCK) != 0) return Failure{errno_text(errno)};
  return {};
}

bool wait_readable(const Socket& socket, int timeout_ms) {
  pollfd p{fd_of(socket), POLLIN, 0};
  // Returns false both on timeout and on a poll error.
  return ::poll(&p, 1, timeout_ms) > 0;
}

bool wait_any_readable(std::vector<Watched>& watched, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(watched.size());
  // Built in the same order as watched, so index i maps back to the same entry.
  for (const auto& w : watched) fds.push_back(pollfd{static_cast<int>(w.handle), POLLIN, 0});
  int n;
  do {
    n = ::poll(fds.data(), fds.size(), timeout_ms);
  } while (n < 0 && errno == EINTR);
  // Any revents bit, error or hang-up included, marks an entry ready, so a closed peer is reported
  // too. On timeout or failure every entry is cleared.
  for (std::size_t i = 0; i < watched.size(); ++i) watched[i].ready = n > 0 && fds[i].revents != 0;
  return n > 0;
}

Accepted accept_connection(const Socket& listener) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // accept4 without SOCK_NONBLOCK: the connection is blocking whatever the listener's mode.
  int fd = ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    // EINTR is treated like an empty queue, so the caller simply tries again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {AcceptStatus::nothing_waiting, Socket{}, {}};
    return {AcceptStatus::error, Socket{}, {}};
  }
  // peer_address is empty for a family ip_text does not handle.
  return {AcceptStatus::accepted, Socket(fd), ip_text(addr)};
}

void set_timeouts(const Socket& socket, int read_ms, int write_ms) {
  // Milliseconds are split into seconds and microseconds: 2500 ms gives {2, 500000}.
  timeval r{read_ms / 1000, (read_ms % 1000) * 1000};
  timeval w{write_ms / 1000, (write_ms % 1000) * 1000};
  setsockopt(fd_of(socket), SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  setsockopt(fd_of(socket), SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

void set_send_buffer(const Socket& socket, int bytes) {
  // An explicit SO_SNDBUF stops Linux from growing the buffer on its own. The kernel doubles the
  // value to leave room for its bookkeeping.
  setsockopt(fd_of(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

long receive(const Socket& socket, char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::recv(fd_of(socket), buffer, capacity, 0);
    // A signal retries the read, so only a real error, or a timeout from SO_RCVTIMEO, returns a
    // negative value.
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long receive_available(const Socket& socket, char* buffer, std::size_t capacity) {
  for (;;) {
    // MSG_DONTWAIT makes just this call non-blocking, leaving the socket's mode unchanged.
    ssize_t n = ::recv(fd_of(socket), buffer, capacity, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
    return static_cast<long>(n);
  }
}

Status send_all(const Socket& socket, const char* data, std::size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    ssize_t n = ::send(fd_of(socket), data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that returns 0 is reported as EPIPE.
    if (n <= 0) return Failure{errno_text(n < 0 ? errno : EPIPE)};
    // After a partial write, the pointer advances and the loop sends the rest.
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return {};
}

void shutdown_send(const Socket& socket) { ::shutdown(fd_of(socket), SHUT_WR); }

void shutdown_both(Socket::Native handle) { ::shutdown(static_cast<int>(handle), SHUT_RDWR); }

std::optional<Socket> open_udp4() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  Socket sock(fd);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  return sock;
}

bool connect_udp4(const Socket& socket, const std::string& target_ipv4, std::uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  if (inet_pton(AF_INET, target_ipv4.c_str(), &target.sin_addr) != 1) return false;
  // connect on a datagram socket only records the peer and settles the source address; no packet
  // is sent.
  return ::connect(fd_of(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
}

std::optional<std::string> local_ipv4(const Socket& socket) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&local), &len) != 0) return std::nullopt;
  // An unbound or non-IPv4 socket yields nullopt rather than text.
  if (local.ss_family != AF_INET) return std::nullopt;
  return ip_text(local);
}

namespace {
void* run_detached(void* arg) {
  // Takes ownership of the function allocated by spawn_detached, so it is freed when the body
  // returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}
}  // namespace

Status spawn_detached(std::function<void()> body, std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Failure{errno_text(rc)};
  // Created detached: detaching after the fact raced with thread exit inside glibc under load.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, stack_bytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t thread;
  // owned keeps the function until creation succeeds, so a failed create frees it on return.
  int rc = pthread_create(&thread, &attr, &run_detached, owned.get());
  // The attributes are no longer needed once pthread_create has used them.
  pthread_attr_destroy(&attr);
  if (rc != 0) return Failure{errno_text(rc)};
  // Ownership passes to run_detached only after a successful create, so the function is freed
  // exactly once.
  owned.release();  // the thread owns it now
  return {};
}

}  // namespace norvane::platform::net
