#include "host/http/http_server.h"

#include <chrono>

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
    default: return "Internal Server Error";
  }
}

std::string serialize_response(const Response& response, bool head_only) {
  std::string out;
  out.reserve(160 + (head_only ? 0 : response.body.size()));
  out += "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += reason_phrase(response.status);
  out += "\r\nContent-Type: ";
  out += response.content_type;
  out += "\r\nContent-Length: ";
  out += std::to_string(response.body.size());
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\n";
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
  std::atomic<bool> running{false};
  Handler handler;
  ServerOptions options;
};

namespace {

// After the answer to a capped body, read (and drop) what the client is still sending, so that
// closing does not reset the connection before the client has read the answer. Bounded in bytes
// and time.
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

void serve_connection(net::Socket socket, std::string peer, const std::shared_ptr<Server::Shared>& shared) {
  const ServerOptions& options = shared->options;
  net::set_timeouts(socket, options.read_timeout_ms, options.write_timeout_ms);
  RequestReader reader(options.max_body_bytes);
  char chunk[kReadChunkBytes];
  for (;;) {
    auto state = reader.state();
    if (state == RequestReader::State::complete) break;
    if (state == RequestReader::State::rejected) return;  // closed unanswered
    long n = net::receive(socket, chunk, sizeof chunk);
    if (n <= 0) {
      if (state == RequestReader::State::need_head) return;  // closed unanswered
      break;  // the body ends early: answer with what arrived
    }
    reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
  }
  const bool capped = reader.body_capped();
  Request request = reader.take();
  request.client_address = std::move(peer);

  Response response;
  try {
    response = shared->handler(request);
  } catch (...) {
    response = text_response(500, "Internal Server Error");
  }
  std::string bytes = serialize_response(response, request.method == "HEAD");
  if (net::send_all(socket, bytes.data(), bytes.size())) {
    net::shutdown_send(socket);
    if (capped) drain(socket);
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
      auto native = accepted.socket.release();
      bool started = net::spawn_detached([native, peer = std::move(accepted.peer_address), shared]() mutable {
        serve_connection(net::Socket(native), std::move(peer), shared);
      });
      if (!started) {
        // Out of threads under a flood: drop this connection rather than the whole program.
        net::Socket dropped(native);
        std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptErrorPauseMs));
        break;
      }
    }
  }
  // The listener closes here, on leaving.
}

}  // namespace

Server::Server() = default;

Server::~Server() { stop(); }

std::optional<StartError> Server::start(const ServerOptions& options, Handler handler) {
  if (running()) return StartError{StartError::Stage::bind, "serveur déjà démarré"};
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
  shared_ = std::make_shared<Shared>();
  shared_->handler = std::move(handler);
  shared_->options = options;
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
  if (shared_) shared_->running.store(false, std::memory_order_release);
  if (accept_thread_.joinable()) accept_thread_.join();
}

bool Server::running() const { return shared_ && shared_->running.load(std::memory_order_acquire); }

std::uint16_t Server::port() const { return port_; }

}  // namespace norvane::http
