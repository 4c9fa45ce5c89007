// Winsock.
#include "host/platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <memory>
#include <mutex>

namespace norvane::platform::net {
namespace {

std::string wsa_text(int err) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(err), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  // When the system has no message, the text is "WSA " followed by the code.
  std::string out = text ? text : ("WSA " + std::to_string(err));
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

SOCKET sock_of(const Socket& s) { return static_cast<SOCKET>(s.native()); }

// INVALID_SOCKET maps to kInvalid so Socket::valid behaves the same on both systems.
Socket::Native native_of(SOCKET s) { return s == INVALID_SOCKET ? Socket::kInvalid : static_cast<Socket::Native>(s); }

std::string ip_text(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

void Socket::close() {
  if (handle_ != kInvalid) {
    ::closesocket(static_cast<SOCKET>(handle_));
    // Resetting to kInvalid makes a second close do nothing.
    handle_ = kInvalid;
  }
}

void ensure_initialised() {
  static std::once_flag once;
  // call_once runs the Winsock 2.2 start-up a single time per process, even when several threads
  // call in at once.
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

Result<Socket> listen_tcp4(const std::string& address, std::uint16_t port, int backlog) {
  // Winsock must be started before the first socket call.
  ensure_initialised();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Only dotted IPv4 text parses, so a host name is refused before any socket is made.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    return Failure{"adresse IPv4 invalide : " + address};
  }
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return Failure{wsa_text(WSAGetLastError())};
  // Wrapping the socket at once closes it on each early return below.
  Socket sock(native_of(s));
  // SO_REUSEADDR on Windows would let another process steal the port: ask for exclusivity instead.
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Failure{wsa_text(WSAGetLastError())};
  if (::listen(s, backlog) != 0) return Failure{wsa_text(WSAGetLastError())};
  return sock;
}

Result<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_storage addr{};
  // Winsock's getsockname takes an int length, not a socklen_t.
  int len = sizeof addr;
  if (getsockname(sock_of(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return Failure{wsa_text(WSAGetLastError())};
  }
  // getsockname may report either family, so both port fields are read.
  if (addr.ss_family == AF_INET) return static_cast<std::uint16_t>(ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port));
  if (addr.ss_family == AF_INET6) return static_cast<std::uint16_t>(ntohs(reinterpret_cast<sockaddr_in6&>(addr).sin6_port));
  return Failure{"famille d'adresse inconnue"};
}

Status set_nonblocking(const Socket& socket) {
  // A mode of 1 switches non-blocking on for the socket.
  u_long mode = 1;
  if (ioctlsocket(sock_of(socket), FIONBIO, &mode) != 0) return Failure{wsa_text(WSAGetLastError())};
  return {};
}

bool wait_readable(const Socket& socket, int timeout_ms) {
  WSAPOLLFD p{};
  p.fd = sock_of(socket);
  // POLLRDNORM is the readable-data event; on a listener it signals a pending connection.
  p.events = POLLRDNORM;
  // Returns false both on timeout and on a WSAPoll error.
  return WSAPoll(&p, 1, timeout_ms) > 0;
}

bool wait_any_readable(std::vector<Watched>& watched, int timeout_ms) {
  std::vector<WSAPOLLFD> fds;
  fds.reserve(watched.size());
  for (const auto& w : watched) {
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(w.handle);
    // Each entry asks only for readable data; error and hang-up bits still come back in revents.
    p.events = POLLRDNORM;
    fds.push_back(p);
  }
  // A failure returns a negative value, which clears every ready flag below.
  int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
  // Any revents bit, error or hang-up included, marks an entry ready.
  for (std::size_t i = 0; i < watched.size(); ++i) watched[i].ready = n > 0 && fds[i].revents != 0;
  return n > 0;
}

Accepted accept_connection(const Socket& listener) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  SOCKET s = ::accept(sock_of(listener), reinterpret_cast<sockaddr*>(&addr), &len);
  if (s == INVALID_SOCKET) {
    int err = WSAGetLastError();
    // WSAEINTR is treated like an empty queue, so the caller simply tries again.
    if (err == WSAEWOULDBLOCK || err == WSAEINTR) return {AcceptStatus::nothing_waiting, Socket{}, {}};
    return {AcceptStatus::error, Socket{}, {}};
  }
  // Accepted sockets inherit the listener's non-blocking mode on Windows.
  u_long mode = 0;
  // A mode of 0 switches the connection back to blocking, so its reads wait up to the timeouts
  // from set_timeouts.
  ioctlsocket(s, FIONBIO, &mode);
  // peer_address is empty for a family ip_text does not handle.
  return {AcceptStatus::accepted, Socket(native_of(s)), ip_text(addr)};
}

void set_timeouts(const Socket& socket, int read_ms, int write_ms) {
  // Winsock takes the timeouts as a DWORD of milliseconds rather than a timeval.
  DWORD r = static_cast<DWORD>(read_ms), w = static_cast<DWORD>(write_ms);
  setsockopt(sock_of(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&r), sizeof r);
  setsockopt(sock_of(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&w), sizeof w);
}

void set_send_buffer(const Socket& socket, int bytes) {
  setsockopt(sock_of(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

long receive(const Socket& socket, char* buffer, std::size_t capacity) {
  // recv takes an int length, so the capacity is clamped to 0x7fffffff bytes per call.
  int chunk = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
  return ::recv(sock_of(socket), buffer, chunk, 0);
}

long receive_available(const Socket& socket, char* buffer, std::size_t capacity) {
  // Winsock has no per-call "don't wait": switch the socket for this one read.
  u_long on = 1, off = 0;
  ioctlsocket(sock_of(socket), FIONBIO, &on);
  int chunk = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
  // The length is clamped as in receive because recv takes an int.
  int n = ::recv(sock_of(socket), buffer, chunk, 0);
  // The error is read before the next ioctlsocket call can overwrite it.
  int err = n < 0 ? WSAGetLastError() : 0;
  // Blocking mode is restored, since other reads on this socket expect to wait.
  ioctlsocket(sock_of(socket), FIONBIO, &off);
  if (n < 0 && err == WSAEWOULDBLOCK) return kNothingYet;
  // Any other failure passes through as a negative value, and a closed peer as 0.
  return n;
}

Status send_all(const Socket& socket, const char* data, std::size_t length) {
  while (length > 0) {
    // At most 0x100000 bytes (1 MiB) go per call, so a 3 MiB answer takes at least three sends.
    int chunk = length > 0x100000 ? 0x100000 : static_cast<int>(length);
    int n = ::send(sock_of(socket), data, chunk, 0);
    // A send that returns 0 is reported as a reset connection.
    if (n <= 0) return Failure{wsa_text(n < 0 ? WSAGetLastError() : WSAECONNRESET)};
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return {};
}

void shutdown_send(const Socket& socket) { ::shutdown(sock_of(socket), SD_SEND); }

void shutdown_both(Socket::Native handle) { ::shutdown(static_cast<SOCKET>(handle), SD_BOTH); }

std::optional<Socket> open_udp4() {
  // Winsock must be started before the socket is created.
  ensure_initialised();
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return std::nullopt;
  Socket sock(native_of(s));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  return sock;
}

bool connect_udp4(const Socket& socket, const std::string& target_ipv4, std::uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  if (inet_pton(AF_INET, target_ipv4.c_str(), &target.sin_addr) != 1) return false;
  // connect on a datagram socket only records the peer and settles the source address; no packet
  // is sent.
  return ::connect(sock_of(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
}

std::optional<std::string> local_ipv4(const Socket& socket) {
  sockaddr_storage local{};
  int len = sizeof local;
  if (getsockname(sock_of(socket), reinterpret_cast<sockaddr*>(&local), &len) != 0) return std::nullopt;
  // An unbound or non-IPv4 socket yields nullopt rather than text.
  if (local.ss_family != AF_INET) return std::nullopt;
  return ip_text(local);
}

namespace {
DWORD WINAPI run_detached(LPVOID arg) {
  // Takes ownership of the function from spawn_detached, so it is freed when the body returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}
}  // namespace

Status spawn_detached(std::function<void()> body, std::size_t stack_bytes) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // STACK_SIZE_PARAM_IS_A_RESERVATION makes stack_bytes the reserved stack size rather than the
  // committed one.
  HANDLE thread = CreateThread(nullptr, stack_bytes, &run_detached, owned.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  // The GetLastError code is formatted by wsa_text, which goes through FormatMessage for system
  // codes.
  if (thread == nullptr) return Failure{wsa_text(static_cast<int>(GetLastError()))};
  // Ownership passes to run_detached only after a successful create, so a failed create frees the
  // function here.
  owned.release();  // the thread owns it now
  // Closing the handle leaves the thread running on its own: Windows' equivalent of detached.
  CloseHandle(thread);
  return {};
}

}  // namespace norvane::platform::net
