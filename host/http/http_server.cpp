#include "host/http/http_server.h"

#include <algorithm>
#include <chrono>

#include "host/http/connection_limits.h"
#include "host/http/request_reader.h"
#include "host/platform/net.h"

namespace norvane::http {

namespace net = platform::net;

const std::string& Request::header(const std::string& name) const {
  static const std::string empty;
  auto it = headers.find(name);
  return it == headers.end() ? empty : it->second;
}

Response text_response(int status, std::string body) {
  return Response{status, "text/plain", std::move(body), {}};
}

Response json_response(int status, std::string body) {
  return Response{status, "application/json; charset=utf-8", std::move(body), {}};
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::string serialize_response(const Response& response, bool head_only) {
  std::string out;
  out.reserve(200 + (head_only ? 0 : response.body.size()));
  out += "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += reason_phrase(response.status);
  out += "\r\nContent-Type: ";
  out += response.content_type;
  out += "\r\nContent-Length: ";
  out += std::to_string(response.body.size());
  // nosniff: a browser never reads an answer as another type than the one given here.
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n";
  for (const auto& [name, value] : response.extra_headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += "\r\n";
  if (!head_only) out += response.body;
  return out;
}

struct Server::Shared {
  explicit Shared(const ServerOptions& o)
      : options(o),
        limits(Limits{o.max_connections, o.max_connections_per_client, o.max_buffered_bytes,
                      o.max_buffered_bytes_per_client}) {}
  std::atomic<bool> running{false};
  Handler handler;
  const ServerOptions options;
  ConnectionLimits limits;
};

Response busy_response(std::string_view erreur) {
  // Built by hand: the generic server has no JSON library. Keys in ascending order.
  Response response = json_response(503, "{\"erreur\":\"" + std::string(erreur) + "\",\"ok\":false}");
  response.extra_headers.emplace_back("Retry-After", "1");
  return response;
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTooManyConnections = "Serveur occupé : trop de connexions en cours. Réessayez dans un instant.";
constexpr std::string_view kTooManyBytes = "Serveur occupé : trop de données en attente. Réessayez dans un instant.";

// Milliseconds left before `deadline`, at most `cap`; 0 once it has passed.
int remaining_ms(Clock::time_point deadline, int cap) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left < cap ? static_cast<int>(left) : cap;
}

// Time allowed to move `bytes` at the minimum pace, on top of one ordinary wait.
Clock::duration paced(std::size_t bytes, const ServerOptions& options) {
  const std::size_t rate = options.min_bytes_per_second == 0 ? 1 : options.min_bytes_per_second;
  return std::chrono::milliseconds(options.read_timeout_ms) + std::chrono::milliseconds(bytes * 1000 / rate);
}

// Writes the answer before its deadline; false when the client stopped reading in time.
bool send_before(const net::Socket& socket, const std::string& bytes, const ServerOptions& options) {
  constexpr std::size_t kPiece = 64 * 1024;
  const Clock::time_point deadline = Clock::now() + paced(bytes.size(), options);
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const int left = remaining_ms(deadline, options.write_timeout_ms);
    if (left == 0) return false;
    net::set_timeouts(socket, options.read_timeout_ms, left);
    if (!net::send_all(socket, bytes.data() + at, std::min(kPiece, bytes.size() - at))) return false;
  }
  return true;
}

// After an answer sent before the whole body was read, read (and drop) what the client is still
// sending, so that closing does not reset the connection before the client has read the answer.
// Bounded in bytes and time.
void drain(const net::Socket& socket) {
  constexpr int kDrainTimeoutMs = 200;
  constexpr std::size_t kDrainMaxBytes = 1 << 20;
  net::set_timeouts(socket, kDrainTimeoutMs, kDrainTimeoutMs);
  char scratch[kReadChunkBytes];
  std::size_t total = 0;
  while (total < kDrainMaxBytes) {
    long n = net::receive(socket, scratch, sizeof scratch);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
}

void answer(const net::Socket& socket, const Response& response, bool head_only, bool body_pending,
            const ServerOptions& options) {
  if (send_before(socket, serialize_response(response, head_only), options)) {
    net::shutdown_send(socket);
    if (body_pending) drain(socket);
  }
}

template <class F>
Response guarded(F&& produce) {
  try {
    return produce();
  } catch (...) {
    return text_response(500, "Internal Server Error");
  }
}

// Reads one request (head under its deadline, body at the minimum pace), answers it, closes.
void serve_connection(const net::Socket& socket, const std::string& peer, Server::Shared& shared, Admission& admission) {
  const ServerOptions& options = shared.options;
  net::set_timeouts(socket, options.read_timeout_ms, options.write_timeout_ms);
  RequestReader reader(options.max_body_bytes);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.head_deadline_ms);
  bool head_seen = false;
  char chunk[kReadChunkBytes];
  for (;;) {
    auto state = reader.state();
    if (state == RequestReader::State::complete) break;
    if (state == RequestReader::State::rejected) return;  // closed unanswered
    const int wait = remaining_ms(deadline, options.read_timeout_ms);
    long n = wait > 0 && net::wait_readable(socket, wait) ? net::receive(socket, chunk, sizeof chunk) : -1;
    if (n <= 0) {
      if (state == RequestReader::State::need_head) return;  // closed unanswered
      break;  // the body ends early: answer with what arrived
    }
    state = reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    if (head_seen || state == RequestReader::State::need_head || state == RequestReader::State::rejected) continue;
    head_seen = true;
    admission.head_read();
    const bool head_only = reader.peek().method == "HEAD";
    const bool body_pending = state == RequestReader::State::need_body;
    if (options.head_check) {
      Request head = reader.peek();
      head.client_address = peer;
      auto early = [&]() -> std::optional<Response> {
        try {
          return options.head_check(head);
        } catch (...) {
          return text_response(500, "Internal Server Error");
        }
      }();
      if (early) return answer(socket, *early, head_only, body_pending, options);
    }
    if (!admission.reserve(reader.body_length())) {
      return answer(socket, busy_response(kTooManyBytes), head_only, body_pending, options);
    }
    reader.reserve_body();
    deadline = Clock::now() + paced(reader.body_length(), options);
  }
  const bool capped = reader.body_capped();
  Request request = reader.take();
  request.client_address = peer;
  Response response = guarded([&] { return shared.handler(request); });
  answer(socket, response, request.method == "HEAD", capped, options);
}

// Past a connection cap: answered from the accept thread without reading, in one short write.
void refuse(net::Socket socket) {
  static const std::string bytes = serialize_response(busy_response(kTooManyConnections), false);
  net::set_timeouts(socket, 50, 50);
  net::send_all(socket, bytes.data(), bytes.size());
  net::shutdown_send(socket);
}

void start_connection(net::Accepted accepted, const std::shared_ptr<Server::Shared>& shared) {
  auto id = shared->limits.admit(accepted.peer_address, accepted.socket.native());
  if (!id) return refuse(std::move(accepted.socket));
  const auto native = accepted.socket.release();
  bool started = false;
  try {
    started = net::spawn_detached([native, id = *id, peer = std::move(accepted.peer_address), shared]() {
      net::Socket socket(native);
      // Declared after the socket: its slot is released before the socket closes.
      Admission admission(shared->limits, id);
      try {
        serve_connection(socket, peer, *shared, admission);
      } catch (...) {
        // Out of memory or anything else: this connection ends, the program does not.
      }
    });
  } catch (...) {
  }
  if (!started) {
    // Out of threads or memory under a flood: drop this connection rather than the whole program.
    shared->limits.release(*id);
    net::Socket dropped(native);
    std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptErrorPauseMs));
  }
}

void accept_loop(net::Socket listener, std::shared_ptr<Server::Shared> shared) {
  while (shared->running.load(std::memory_order_acquire)) {
    // Waiting on readiness rather than sleeping keeps latency low; the timeout bounds how long
    // a stop takes to be seen.
    if (!net::wait_readable(listener, kAcceptPollMs)) continue;
    // Take every connection already waiting before polling again.
    while (shared->running.load(std::memory_order_acquire)) {
      net::Accepted accepted = net::accept_connection(listener);
      if (accepted.status == net::AcceptStatus::nothing_waiting) break;
      if (accepted.status == net::AcceptStatus::error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptErrorPauseMs));
        break;
      }
      try {
        start_connection(std::move(accepted), shared);
      } catch (...) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptErrorPauseMs));
      }
    }
  }
  // The listener closes here, on leaving.
}

}  // namespace

Server::Server() = default;

Server::~Server() { stop(); }

std::optional<StartError> Server::start(const ServerOptions& options, Handler handler) {
  std::lock_guard lock(mutex_);
  if (shared_ && shared_->running.load(std::memory_order_acquire)) {
    return StartError{StartError::Stage::bind, "serveur déjà démarré"};
  }
  net::ensure_initialised();

  net::Result<net::Socket> bound{std::nullopt, {}};
  std::uint32_t port = options.port;
  int attempts = options.port_attempts < 1 ? 1 : options.port_attempts;
  for (int i = 0; i < attempts; ++i, ++port) {
    if (i > 0 && port >= 65535) break;
    bound = net::listen_tcp4(options.bind_address, static_cast<std::uint16_t>(port));
    if (bound) break;
  }
  if (!bound && options.system_port_fallback) bound = net::listen_tcp4(options.bind_address, 0);
  if (!bound) return StartError{StartError::Stage::bind, bound.error};

  net::Socket listener = std::move(*bound.value);
  auto actual = net::local_port(listener);
  if (!actual) return StartError{StartError::Stage::local_address, actual.error};
  std::string nb = net::set_nonblocking(listener);
  if (!nb.empty()) return StartError{StartError::Stage::nonblocking, nb};

  if (accept_thread_.joinable()) accept_thread_.join();  // a previous loop that already ended
  shared_ = std::make_shared<Shared>(options);
  shared_->handler = std::move(handler);
  shared_->running.store(true, std::memory_order_release);
  port_ = *actual.value;
  try {
    accept_thread_ = std::thread(accept_loop, std::move(listener), shared_);
  } catch (const std::exception& e) {
    shared_->running.store(false);
    return StartError{StartError::Stage::thread, e.what()};
  }
  return std::nullopt;
}

void Server::stop() {
  std::lock_guard lock(mutex_);
  if (shared_) shared_->running.store(false, std::memory_order_release);
  if (accept_thread_.joinable()) accept_thread_.join();
}

bool Server::running() const {
  std::lock_guard lock(mutex_);
  return shared_ && shared_->running.load(std::memory_order_acquire);
}

std::uint16_t Server::port() const { return port_; }

}  // namespace norvane::http
