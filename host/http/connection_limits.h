// What a server lets its clients hold at once: connections (in all and per client address) and
// bytes held for them (request bodies and answers, in all and per client address). Anyone on the
// hotel's Wi-Fi can connect, so none of these may grow with what a client sends or asks for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/platform/net.h"

namespace norvane::http {

struct Limits {
  std::size_t max_connections = 0;
  std::size_t max_connections_per_client = 0;
  std::size_t max_buffered_bytes = 0;             // request bodies and answers, summed over connections
  std::size_t max_buffered_bytes_per_client = 0;
  std::chrono::milliseconds cut_grace{0};         // see admit()
};

class ConnectionLimits {
 public:
  using Id = std::uint64_t;
  using Clock = std::chrono::steady_clock;

  explicit ConnectionLimits(Limits limits) : limits_(limits) {}

  // Accept thread. Admits a connection of `client` whose socket is `socket`, or refuses it.
  // When every slot is taken, the connection still reading its request (head or body), or
  // writing a big answer, that has made the least progress (fewest bytes per second since it was
  // admitted, or since its answer began; the older one on a tie) is cut and its slot given to the
  // new one, so that slow clients cannot keep normal ones out. Connections younger than the grace
  // period are not judged, unless all are: then the oldest goes. A cut connection's socket is
  // ended at once; its owner sees the end and closes it, unanswered.
  std::optional<Id> admit(const std::string& client, platform::net::Socket::Native socket, Clock::time_point now = Clock::now());
  // `bytes` more of the connection's request arrived, or of its answer went. False when it was cut.
  bool progress(Id id, std::size_t bytes);
  // The request is whole and goes to the handler: the connection can no longer be cut to make
  // room. False when it was cut.
  bool serving(Id id);
  // Reserves `bytes` of body for the connection; false (nothing reserved) past either cap.
  bool reserve(Id id, std::size_t bytes);
  // Reserves an answer of `bytes` for the connection, held until it is released. Past either cap
  // false, except that an answer larger than a client's share goes when that client holds nothing
  // else and it fits the total, and one larger than the total when nothing at all is held: the
  // biggest answer a server makes must still reach its reader, one at a time.
  bool reserve_answer(Id id, std::size_t bytes);
  // Whether the connection's client holds its whole share already: its next answer is refused
  // before it is made, since making it would hold that much again for a moment.
  bool share_spent(Id id) const;
  // A big answer is being written: the connection may be cut again to make room, judged on what
  // its reader takes from `now` on, so that answers left unread cannot hold every slot.
  bool writing(Id id, Clock::time_point now = Clock::now());
  // Frees the slot and its bytes (nothing when the connection was cut). Must run before the
  // socket is closed, so that a cut never reaches a descriptor the system has handed out again.
  void release(Id id);
  // Ends every connection still admitted, handler running or not (their owners see the end and
  // close): the server stops.
  void cut_all();

  std::size_t connections() const;
  std::size_t buffered_bytes() const;  // bodies and answers held now

 private:
  struct Entry {
    std::string client;
    platform::net::Socket::Native socket;
    Clock::time_point admitted;
    std::size_t received = 0;  // bytes of the request so far, then of the answer (see writing())
    std::size_t bytes = 0;     // body and answer bytes reserved
    bool judged = true;        // reading its request or writing a big answer: it may be cut
  };
  struct PerClient {
    std::size_t connections = 0;
    std::size_t bytes = 0;
  };
  bool cut_least_progress(Clock::time_point now);  // with mutex_ held
  void forget(std::map<Id, Entry>::iterator it);  // with mutex_ held

  const Limits limits_;
  mutable std::mutex mutex_;
  std::map<Id, Entry> entries_;  // ids grow with time: the first entry is the oldest
  std::map<std::string, PerClient> clients_;
  std::size_t buffered_ = 0;
  Id next_id_ = 1;
};

// Holds an admitted connection's slot; releases it when the connection ends.
class Admission {
 public:
  Admission(ConnectionLimits& limits, ConnectionLimits::Id id) : limits_(&limits), id_(id) {}
  ~Admission() { limits_->release(id_); }
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;
  bool reserve(std::size_t bytes) { return limits_->reserve(id_, bytes); }
  bool reserve_answer(std::size_t bytes) { return limits_->reserve_answer(id_, bytes); }
  bool progress(std::size_t bytes) { return limits_->progress(id_, bytes); }
  bool serving() { return limits_->serving(id_); }
  bool writing() { return limits_->writing(id_); }
  bool share_spent() const { return limits_->share_spent(id_); }

 private:
  ConnectionLimits* limits_;
  ConnectionLimits::Id id_;
};

}  // namespace norvane::http
