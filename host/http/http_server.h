// A small HTTP/1.1 server: one request per connection. The accept thread also reads the heads of
// all connections, so that a slow client holds no thread; a complete head gets a thread of its
// own (created detached) for the body, the handler and the answer. Bounded reads, deadlines per
// request, caps on what all clients hold at once. A handler only ever sees a whole request: a body
// cut short or past the cap is answered here (408, 413) or the connection closed unanswered.
// It knows nothing about what it serves: the caller passes a Handler.
// Used by the collaboration server (all interfaces, port search) and by browser mode
// (127.0.0.1 on one exact port).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/common/result.h"

namespace norvane::http {

// Limits, side by side. Hostile clients share the network, so every read is bounded in bytes
// and in time, and what all clients hold together is capped.
inline constexpr std::size_t kReadChunkBytes = 4096;
inline constexpr std::size_t kMaxHeaderBytes = 65535;     // buffered without the blank line → closed unanswered
inline constexpr std::size_t kMaxBodyBytes = 4194304;     // default Content-Length cap (ServerOptions::max_body_bytes)
inline constexpr int kSocketTimeoutMs = 5000;             // longest wait for one read or one write
inline constexpr int kHeadDeadlineMs = 5000;              // the whole head, however it is paced
// The body must keep this pace once the head is in: it gets kSocketTimeoutMs plus its length at
// this rate; the answer is written under the same rule.
inline constexpr std::size_t kMinBytesPerSecond = 32 * 1024;
inline constexpr std::size_t kMaxConnections = 128;          // at once, all clients
inline constexpr std::size_t kMaxConnectionsPerClient = 16;  // at once, one client address (a browser opens 6)
// When every connection is taken, the one whose request (head, or body still to come) arrives
// slowest is cut for a new one; a connection younger than this is not judged yet (a normal
// client's request arrives within a round trip).
inline constexpr int kCutGraceMs = 100;
// After an answer sent before the body was read, what the client still sends is read and dropped
// for at most this long in all (and this many bytes), so that closing does not reset the answer.
inline constexpr int kDrainDeadlineMs = 500;
inline constexpr std::size_t kDrainMaxBytes = std::size_t{1} << 20;
// stop() waits this long at most for connections still being served.
inline constexpr int kStopWaitMs = 2000;
// Request bodies (reserved at their announced, capped length) and answers held at once: a client
// that asks for big answers (a three-year snapshot is megabytes, even compressed) and reads them
// slowly holds them as long as it holds its connection. Heads are bounded apart: at most
// kMaxConnections × kMaxHeaderBytes; answers up to kSmallAnswerBytes too: kMaxConnections × that.
inline constexpr std::size_t kMaxBufferedBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxBufferedBytesPerClient = std::size_t{8} << 20;
inline constexpr std::size_t kSmallAnswerBytes = 64 * 1024;
// What the system may queue of a big answer on its socket (it would grow to megabytes by itself):
// the rest is held here, counted, and how fast it goes shows its reader's pace.
inline constexpr std::size_t kAnswerSendBufferBytes = 64 * 1024;
// Connections the system queues before the accept thread takes them. A storm of reconnecting
// slow clients must not fill the queue, or a normal client's connection waits for a resend.
inline constexpr int kListenBacklog = 4096;
inline constexpr int kAcceptPollMs = 30;                  // how often the accept thread looks at the stop flag
inline constexpr int kAcceptErrorPauseMs = 60;            // pause after an accept error other than "nothing waiting"

struct Request {
  std::string method;          // as sent, case-sensitive
  std::string target;          // raw request target
  std::string path;            // path part of the target, URL-decoded ("+" → space), invalid UTF-8 replaced
  std::string query;           // raw text after the first "?" (not decoded)
  std::map<std::string, std::string> headers;  // lower-case names, trimmed values, last one wins
  std::string body;            // exactly Content-Length bytes (within the server's body cap)
  std::string client_address;  // peer IPv4/IPv6 address in text form

  // Header value or "" when absent; `name` must be lower-case.
  const std::string& header(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
  // Written after the fixed headers (Content-Type, Content-Length, Cache-Control: no-store,
  // Connection: close, X-Content-Type-Options: nosniff), e.g. a Content-Security-Policy.
  std::vector<std::pair<std::string, std::string>> extra_headers;
  // When not empty, the body is these parts in order and `body` is unused: read-only texts shared
  // with other answers (every reader of one snapshot), written as they are, never copied per
  // answer. They count in the byte budget for each connection that holds them all the same.
  std::vector<std::shared_ptr<const std::string>> shared_body;

  std::size_t body_size() const;
};

Response text_response(int status, std::string body);  // text/plain
Response json_response(int status, std::string body);  // application/json; charset=utf-8

// "OK", "No Content", ... ; unknown codes give "Internal Server Error".
std::string_view reason_phrase(int status);

// Serialised head + body. For HEAD requests pass head_only: same headers, no body.
std::string serialize_response(const Response& response, bool head_only);

// The handler runs on the connection's thread, after the whole request has been read.
// An exception escaping it becomes a 500 text/plain answer.
using Handler = std::function<Response(const Request&)>;
// Runs once the head is read (the body still empty), before any body is buffered: an answer
// here is sent at once and the body never read. An exception becomes a 500 answer.
using HeadCheck = std::function<std::optional<Response>(const Request&)>;

// 503 with {"ok":false,"erreur":...}: the answer past a cap.
Response busy_response(std::string_view erreur);
// 413 for a body announced past `max_body_bytes`, and 408 for one that stopped coming: neither is
// a refusal of what the request asks (a phone keeps its change queued and sends it again).
Response too_large_response(std::size_t max_body_bytes);
Response timeout_response();

struct ServerOptions {
  std::string bind_address = "127.0.0.1";  // IPv4 dotted form; "0.0.0.0" for all interfaces
  std::uint16_t port = 0;                  // 0: the system picks one
  int port_attempts = 1;                   // the port and the following ones (stops before 65535)
  bool system_port_fallback = false;       // after the attempts, let the system pick a port
  int read_timeout_ms = kSocketTimeoutMs;
  int write_timeout_ms = kSocketTimeoutMs;
  int head_deadline_ms = kHeadDeadlineMs;
  std::size_t min_bytes_per_second = kMinBytesPerSecond;
  // A Content-Length past this is answered 413 without reading the body.
  std::size_t max_body_bytes = kMaxBodyBytes;
  std::size_t max_connections = kMaxConnections;
  std::size_t max_connections_per_client = kMaxConnectionsPerClient;
  int cut_grace_ms = kCutGraceMs;
  std::size_t max_buffered_bytes = kMaxBufferedBytes;
  std::size_t max_buffered_bytes_per_client = kMaxBufferedBytesPerClient;
  HeadCheck head_check;  // may be empty
};

// Why a start failed: the stage, so that callers can word it, and the OS's own text.
struct StartError {
  enum class Stage { bind, local_address, nonblocking, thread };
  Stage stage = Stage::bind;
  std::string system_message;
};

class Server {
 public:
  Server();
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds, then starts the accept thread. Fails if already running.
  Result<void, StartError> start(const ServerOptions& options, Handler handler);
  // Clears the running flag and joins the accept thread (≤ kAcceptPollMs when idle); the
  // listening port, and connections whose head had not come, are closed on return. Connections
  // being served are cut (a handler already running finishes; its answer is lost), and stop
  // waits up to kStopWaitMs for their threads, so that what the handler uses can be destroyed
  // after it. False when one was still running then (a handler stuck in its own work).
  bool stop();
  // Safe from any thread, while another starts or stops the server.
  bool running() const;
  std::uint16_t port() const;  // the port actually bound (0 before a start)
  // Bytes of request bodies and answers held under the budget now (0 before a start).
  std::size_t held_bytes() const;

  struct Shared;  // what the accept and connection threads share; opaque

 private:
  mutable std::mutex mutex_;  // guards shared_ and accept_thread_ (start, stop and running may race)
  std::shared_ptr<Shared> shared_;
  std::thread accept_thread_;
  std::atomic<std::uint16_t> port_{0};
};

}  // namespace norvane::http
