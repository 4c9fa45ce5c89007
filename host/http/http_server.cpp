#include "host/http/http_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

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
  return Response{status, "text/plain", std::move(body), {}, {}};
}

Response json_response(int status, std::string body) {
  return Response{status, "application/json; charset=utf-8", std::move(body), {}, {}};
}

std::size_t Response::body_size() const {
  if (shared_body.empty()) return body.size();
  std::size_t size = 0;
  for (const auto& part : shared_body) size += part->size();
  return size;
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
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

namespace {

// Status line and headers; the body goes apart, so that an answer is never copied to be sent.
std::string serialize_head(const Response& response) {
  std::string out;
  out.reserve(200);
  out += "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += reason_phrase(response.status);
  out += "\r\nContent-Type: ";
  out += response.content_type;
  out += "\r\nContent-Length: ";
  out += std::to_string(response.body_size());
  // nosniff: a browser never reads an answer as another type than the one given here.
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n";
  for (const auto& [name, value] : response.extra_headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace

std::string serialize_response(const Response& response, bool head_only) {
  std::string out = serialize_head(response);
  if (head_only) return out;
  out += response.body;
  for (const auto& part : response.shared_body) out += *part;
  return out;
}

namespace {

// Connection threads still running. stop() waits on it; each thread holds it apart from the
// server's shared state, so that it counts the thread out only once it let go of everything else.
class InFlight {
 public:
  void begin() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void end() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

// A refusal with {"erreur":...,"ok":false}, built by hand: the generic server has no JSON
// library, and its texts hold no character to escape. Keys in ascending order.
Response refusal(int status, std::string_view erreur) {
  return json_response(status, "{\"erreur\":\"" + std::string(erreur) + "\",\"ok\":false}");
}

// "4 Mio", "64 Kio", "100 octets": the body cap as a person reads it.
std::string size_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " Mio";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " Kio";
  return std::to_string(bytes) + " octets";
}

}  // namespace

struct Server::Shared {
  explicit Shared(const ServerOptions& o)
      : options(o),
        limits(Limits{o.max_connections, o.max_connections_per_client, o.max_buffered_bytes,
                      o.max_buffered_bytes_per_client, std::chrono::milliseconds(o.cut_grace_ms)}) {}
  std::atomic<bool> running{false};
  Handler handler;
  const ServerOptions options;
  ConnectionLimits limits;
  const std::shared_ptr<InFlight> in_flight = std::make_shared<InFlight>();
};

Response busy_response(std::string_view erreur) {
  Response response = refusal(503, erreur);
  response.extra_headers.emplace_back("Retry-After", "1");
  return response;
}

Response too_large_response(std::size_t max_body_bytes) {
  return refusal(413, "Requête trop volumineuse (" + size_text(max_body_bytes) + " au plus).");
}

Response timeout_response() { return refusal(408, "Requête incomplète : l'envoi s'est interrompu. Réessayez."); }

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

// Writes the pieces of an answer before its one deadline; false when the client stopped reading
// in time.
// `judged`: the connection's admission, told what went so that it is judged on its reader's pace.
bool send_before(const net::Socket& socket, const std::vector<std::string_view>& pieces, const ServerOptions& options,
                 Admission* judged = nullptr) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  const Clock::time_point deadline = Clock::now() + paced(total, options);
  for (std::string_view piece : pieces) {
    for (std::size_t at = 0; at < piece.size(); at += kPiece) {
      const int left = remaining_ms(deadline, options.write_timeout_ms);
      if (left == 0) return false;
      net::set_timeouts(socket, options.read_timeout_ms, left);
      const std::size_t n = std::min(kPiece, piece.size() - at);
      if (!net::send_all(socket, piece.data() + at, n)) return false;
      if (judged && !judged->progress(n)) return false;  // cut to make room
    }
  }
  return true;
}

// After an answer sent before the whole body was read, read (and drop) what the client is still
// sending, so that closing does not reset the connection before the client has read the answer.
// One deadline for the whole drain: a client trickling a byte at a time holds the thread no longer.
void drain(const net::Socket& socket) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDrainDeadlineMs);
  char scratch[kReadChunkBytes];
  std::size_t total = 0;
  while (total < kDrainMaxBytes) {
    const int left = remaining_ms(deadline, kDrainDeadlineMs);
    if (left == 0 || !net::wait_readable(socket, left)) break;
    long n = net::receive(socket, scratch, sizeof scratch);
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
}

// Writes an answer under the byte budget. One past kSmallAnswerBytes is counted in it until the
// connection ends, and dropped for a 503 when the budget has no room: requests for big answers
// that their clients do not read cannot pile up. The system queues at most
// kAnswerSendBufferBytes of it, so that the rest waits here, counted, and while it is written
// the connection can be cut for a newcomer like a slow request. Smaller answers always go: the
// connection cap bounds them.
void answer(const net::Socket& socket, Admission& admission, Response response, bool head_only, bool body_pending,
            const ServerOptions& options) {
  std::string head = serialize_head(response);
  const std::size_t size = head.size() + (head_only ? 0 : response.body_size());
  Admission* judged = nullptr;
  if (size > kSmallAnswerBytes) {
    if (admission.reserve_answer(size) && admission.writing()) {
      net::set_send_buffer(socket, static_cast<int>(kAnswerSendBufferBytes));
      judged = &admission;
    } else {
      response = busy_response(kTooManyBytes);  // the big answer's memory goes now
      head = serialize_head(response);
    }
  }
  std::vector<std::string_view> pieces{head};
  if (!head_only) {
    pieces.emplace_back(response.body);
    for (const auto& part : response.shared_body) pieces.emplace_back(*part);
  }
  if (send_before(socket, pieces, options, judged)) {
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

// The rest of a request whose head is in, on the connection's own thread: the head check, the
// body at the minimum pace, the handler, the answer. Only a whole request reaches the handler: a
// body announced past the cap is answered 413 unread, one that stops coming 408, and one whose
// client closed or was cut gets no answer. Never a 400: a phone takes that as a final refusal of
// its change, where these make it send the change again.
void serve_request(const net::Socket& socket, const std::string& peer, Server::Shared& shared, Admission& admission,
                   RequestReader& reader) {
  const ServerOptions& options = shared.options;
  net::set_timeouts(socket, options.read_timeout_ms, options.write_timeout_ms);
  const bool head_only = reader.peek().method == "HEAD";
  const bool body_pending = reader.state() == RequestReader::State::need_body;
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
    if (early) return answer(socket, admission, std::move(*early), head_only, body_pending, options);
  }
  if (reader.body_capped()) {
    return answer(socket, admission, too_large_response(options.max_body_bytes), head_only, true, options);
  }
  // A client already holding its whole share (answers it leaves unread) gets nothing more made for
  // it until it reads them: a big answer is built whole before the budget can refuse it.
  if (admission.share_spent() || !admission.reserve(reader.body_length())) {
    return answer(socket, admission, busy_response(kTooManyBytes), head_only, body_pending, options);
  }
  reader.reserve_body();
  const Clock::time_point deadline = Clock::now() + paced(reader.body_length(), options);
  char chunk[kReadChunkBytes];
  while (reader.state() == RequestReader::State::need_body) {
    const int wait = remaining_ms(deadline, options.read_timeout_ms);
    if (wait == 0 || !net::wait_readable(socket, wait)) {
      return answer(socket, admission, timeout_response(), head_only, false, options);
    }
    long n = net::receive(socket, chunk, sizeof chunk);
    if (n <= 0) return;  // closed, reset, or cut to make room: nothing to answer
    if (!admission.progress(static_cast<std::size_t>(n))) return;
    reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
  }
  if (!admission.serving()) return;  // cut just as the body was complete
  Request request = reader.take();
  request.client_address = peer;
  Response response = guarded([&] { return shared.handler(request); });
  answer(socket, admission, std::move(response), head_only, false, options);
}

// Past a connection cap: answered from the accept thread without reading, in one short write.
void refuse(net::Socket socket) {
  static const std::string bytes = serialize_response(busy_response(kTooManyConnections), false);
  net::set_timeouts(socket, 50, 50);
  (void)net::send_all(socket, bytes.data(), bytes.size());  // one try: the connection closes either way
  net::shutdown_send(socket);
}

constexpr int kAcceptBatch = 32;

// A connection whose head is still arriving. The accept thread watches it, so that a slow client
// holds a socket and a few bytes, never a thread.
struct Waiting {
  net::Socket socket;
  std::string peer;
  ConnectionLimits::Id id;
  Clock::time_point deadline;
  std::shared_ptr<RequestReader> reader;
};

// Counts a connection thread out when it ends, after everything else it held is gone.
class InFlightTicket {
 public:
  explicit InFlightTicket(std::shared_ptr<InFlight> in_flight) : in_flight_(std::move(in_flight)) {}
  ~InFlightTicket() { in_flight_->end(); }
  InFlightTicket(const InFlightTicket&) = delete;
  InFlightTicket& operator=(const InFlightTicket&) = delete;

 private:
  std::shared_ptr<InFlight> in_flight_;
};

// The head is in: the rest runs on a thread of its own, created detached. A request already whole
// (no body, or its body came with the head) can no longer be cut to make room, however long its
// head check and handler take; one whose body is still to come can, until it is whole.
void hand_over(Waiting& waiting, const std::shared_ptr<Server::Shared>& shared) {
  if (waiting.reader->state() == RequestReader::State::complete && !shared->limits.serving(waiting.id)) return;
  const auto native = waiting.socket.release();
  std::shared_ptr<InFlight> in_flight = shared->in_flight;
  in_flight->begin();
  bool started = false;
  try {
    started = net::spawn_detached([native, id = waiting.id, peer = waiting.peer, reader = waiting.reader, shared,
                                   in_flight]() mutable {
      // Declared first, so destroyed last: stop() sees this thread end only once the server's
      // state (and the handler with what it holds) is let go below.
      InFlightTicket ticket(std::move(in_flight));
      std::shared_ptr<Server::Shared> held = std::move(shared);
      std::shared_ptr<RequestReader> request = std::move(reader);
      net::Socket socket(native);
      // Declared after the socket: its slot is released before the socket closes.
      Admission admission(held->limits, id);
      try {
        serve_request(socket, peer, *held, admission, *request);
      } catch (...) {
        // Out of memory or anything else: this connection ends, the program does not.
      }
    }).ok();
  } catch (...) {
  }
  if (!started) {
    // Out of threads or memory under a flood: drop this connection rather than the whole program.
    in_flight->end();
    shared->limits.release(waiting.id);
    net::Socket dropped(native);
  }
}

// Reads what arrived for a waiting head. False when the connection leaves the watch (handed over
// or closed unanswered).
bool read_head(Waiting& waiting, const std::shared_ptr<Server::Shared>& shared) {
  char chunk[kReadChunkBytes];
  long n = net::receive_available(waiting.socket, chunk, sizeof chunk);
  if (n == net::kNothingYet) return true;
  if (n <= 0) return false;  // closed, reset or cut: unanswered
  if (!shared->limits.progress(waiting.id, static_cast<std::size_t>(n))) return false;
  auto state = waiting.reader->feed(std::string_view(chunk, static_cast<std::size_t>(n)));
  if (state == RequestReader::State::need_head) return true;
  if (state != RequestReader::State::rejected) hand_over(waiting, shared);
  return false;
}

void accept_waiting(const net::Socket& listener, const std::shared_ptr<Server::Shared>& shared,
                    std::vector<std::unique_ptr<Waiting>>& waiting) {
  // A bounded batch: under a storm of connections the heads already accepted are read before
  // more come in, so that a normal client's head is in before its connection is the oldest.
  for (int taken = 0; taken < kAcceptBatch && shared->running.load(std::memory_order_acquire); ++taken) {
    net::Accepted accepted = net::accept_connection(listener);
    if (accepted.status == net::AcceptStatus::nothing_waiting) return;
    if (accepted.status == net::AcceptStatus::error) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptErrorPauseMs));
      return;
    }
    auto id = shared->limits.admit(accepted.peer_address, accepted.socket.native());
    if (!id) {
      refuse(std::move(accepted.socket));
      continue;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(shared->options.head_deadline_ms);
    waiting.push_back(std::make_unique<Waiting>(Waiting{std::move(accepted.socket), std::move(accepted.peer_address), *id,
                                                        deadline,
                                                        std::make_shared<RequestReader>(shared->options.max_body_bytes)}));
  }
}

// One thread accepts connections and reads their heads; each complete head gets a thread.
void accept_loop(net::Socket listener, std::shared_ptr<Server::Shared> shared) {
  std::vector<std::unique_ptr<Waiting>> waiting;
  std::vector<net::Watched> watched;
  auto leave = [&](std::unique_ptr<Waiting>& w) {
    if (w->socket.valid()) shared->limits.release(w->id);  // before the socket closes
    w.reset();
  };
  while (shared->running.load(std::memory_order_acquire)) {
    try {
      watched.assign(1, net::Watched{listener.native()});
      for (const auto& w : waiting) watched.push_back(net::Watched{w->socket.native()});
      // Waiting on readiness rather than sleeping keeps latency low; the timeout bounds how long
      // a stop takes to be seen, and how late a head deadline is enforced.
      net::wait_any_readable(watched, kAcceptPollMs);
      const auto now = Clock::now();
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        bool stays = watched[i + 1].ready ? read_head(*waiting[i], shared) : true;
        if (!stays || now >= waiting[i]->deadline) leave(waiting[i]);
      }
      std::erase(waiting, nullptr);
      if (watched[0].ready) accept_waiting(listener, shared, waiting);
    } catch (...) {
      // Out of memory under a flood: keep serving with what is already there.
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptErrorPauseMs));
    }
  }
  for (auto& w : waiting) leave(w);
  // The listener closes here, on leaving.
}

}  // namespace

Server::Server() = default;

Server::~Server() { stop(); }

Result<void, StartError> Server::start(const ServerOptions& options, Handler handler) {
  std::lock_guard lock(mutex_);
  if (shared_ && shared_->running.load(std::memory_order_acquire)) {
    return StartError{StartError::Stage::bind, "serveur déjà démarré"};
  }
  net::ensure_initialised();

  net::Result<net::Socket> bound = Failure{"aucun port essayé"};
  std::uint32_t port = options.port;
  int attempts = options.port_attempts < 1 ? 1 : options.port_attempts;
  for (int i = 0; i < attempts; ++i, ++port) {
    if (i > 0 && port >= 65535) break;
    bound = net::listen_tcp4(options.bind_address, static_cast<std::uint16_t>(port), kListenBacklog);
    if (bound) break;
  }
  if (!bound && options.system_port_fallback) bound = net::listen_tcp4(options.bind_address, 0, kListenBacklog);
  if (!bound) return StartError{StartError::Stage::bind, bound.error()};

  net::Socket listener = std::move(*bound);
  auto actual = net::local_port(listener);
  if (!actual) return StartError{StartError::Stage::local_address, actual.error()};
  if (auto nb = net::set_nonblocking(listener); !nb) return StartError{StartError::Stage::nonblocking, nb.error()};

  if (accept_thread_.joinable()) accept_thread_.join();  // a previous loop that already ended
  shared_ = std::make_shared<Shared>(options);
  shared_->handler = std::move(handler);
  shared_->running.store(true, std::memory_order_release);
  port_ = *actual;
  try {
    accept_thread_ = std::thread(accept_loop, std::move(listener), shared_);
  } catch (const std::exception& e) {
    shared_->running.store(false);
    return StartError{StartError::Stage::thread, e.what()};
  }
  return {};
}

bool Server::stop() {
  std::shared_ptr<Shared> shared;
  std::thread accept_thread;
  {
    std::lock_guard lock(mutex_);
    shared = shared_;
    if (shared) shared->running.store(false, std::memory_order_release);
    accept_thread = std::move(accept_thread_);
  }
  // Outside the lock: a handler that asks running() meanwhile is not held up.
  if (accept_thread.joinable()) accept_thread.join();
  if (!shared) return true;
  shared->limits.cut_all();
  return shared->in_flight->wait_idle(std::chrono::milliseconds(kStopWaitMs));
}

bool Server::running() const {
  std::lock_guard lock(mutex_);
  return shared_ && shared_->running.load(std::memory_order_acquire);
}

std::uint16_t Server::port() const { return port_; }

std::size_t Server::held_bytes() const {
  std::lock_guard lock(mutex_);
  return shared_ ? shared_->limits.buffered_bytes() : 0;
}

}  // namespace norvane::http
