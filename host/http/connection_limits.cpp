/*
 * This file tracks admitted connections and the body and answer bytes held for them, both in total
 * and per client address, all under one mutex. admit gives each entry an increasing id. When the
 * table is full, admit asks cut_least_progress to end the slowest judged connection. The owner
 * then reports bytes through progress, switches judging off with serving and on again with
 * writing, and holds bytes with reserve or reserve_answer. It finishes with release, whose forget
 * undoes every count. Once an entry is cut or released, each per-id call finds nothing and returns
 * false.
 */
#include "host/http/connection_limits.h"

#include <algorithm>

namespace norvane::http {

namespace net = platform::net;

namespace {

// Whether `bytes` more fit under `cap` beside `held`, which an answer past the cap may exceed.
bool fits(std::size_t bytes, std::size_t held, std::size_t cap) { return bytes == 0 || (held <= cap && bytes <= cap - held); }

}  // namespace

// The client record must exist, because admit created it with the entry. It is erased only when
// its last connection leaves, and by then every byte of its entries has been subtracted.
void ConnectionLimits::forget(std::map<Id, Entry>::iterator it) {
  auto client = clients_.find(it->second.client);
  buffered_ -= it->second.bytes;
  client->second.bytes -= it->second.bytes;
  if (--client->second.connections == 0) clients_.erase(client);
  entries_.erase(it);
}

bool ConnectionLimits::cut_least_progress(Clock::time_point now) {
  using std::chrono::microseconds;
  auto slowest = entries_.end();
  auto oldest = entries_.end();
  // This starting value is only a placeholder. It is replaced on the first candidate, since the
  // comparison is skipped while slowest is still end().
  std::uint64_t slowest_age = 1;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const Entry& e = it->second;
    // Serving connections are never candidates. oldest is the first judged entry in id order,
    // which means the earliest admitted, and it is set even when that entry is inside the grace
    // period.
    if (!e.judged) continue;
    if (oldest == entries_.end()) oldest = it;
    const auto age = now - e.admitted;
    if (age < limits_.cut_grace) continue;
    // The age is clamped to at least 1 µs, so that it is never zero in the cross-multiplied
    // comparison. Example: A received 1000 bytes in 10 s and B received 500 bytes in 2 s. Then
    // 500·10e6 is not less than 1000·2e6, so A (100 B/s) stays the slowest over B (250 B/s).
    const auto age_us = static_cast<std::uint64_t>(std::max<std::int64_t>(1, std::chrono::duration_cast<microseconds>(age).count()));
    // Fewer bytes per second than the slowest so far: received / age < slowest's, without
    // dividing (a request or an answer is at most tens of megabytes, an age at most hours: no
    // overflow). Strictly fewer, so the older one stays chosen on a tie.
    if (slowest == entries_.end() || e.received * slowest_age < slowest->second.received * age_us) {
      slowest = it;
      slowest_age = age_us;
    }
  }
  // If no judged connection is past its grace period, the oldest judged one is cut. If every
  // connection is serving, nothing is cut and admit refuses.
  auto cut = slowest != entries_.end() ? slowest : oldest;
  if (cut == entries_.end()) return false;
  // Its owner's wait ends and its reads see the end: it closes without answering.
  net::shutdown_both(cut->second.socket);
  // Forgetting the entry here makes the owner's later progress and serving calls return false, and
  // makes its release do nothing.
  forget(cut);
  return true;
}

std::optional<ConnectionLimits::Id> ConnectionLimits::admit(const std::string& client, net::Socket::Native socket,
                                                            Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto known = clients_.find(client);
  // The per-client cap is checked first, so a client already at its cap never causes another
  // connection to be cut.
  if (known != clients_.end() && known->second.connections >= limits_.max_connections_per_client) return std::nullopt;
  if (entries_.size() >= limits_.max_connections && !cut_least_progress(now)) return std::nullopt;
  // Ids only increase, which keeps entries_ in admission order; cut_least_progress depends on this
  // order for its tie and oldest choices.
  const Id id = next_id_++;
  entries_.emplace(id, Entry{client, socket, now});
  clients_[client].connections++;
  return id;
}

bool ConnectionLimits::progress(Id id, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.received += bytes;
  return true;
}

bool ConnectionLimits::serving(Id id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.judged = false;
  return true;
}

bool ConnectionLimits::reserve(Id id, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  PerClient& client = clients_[it->second.client];
  // fits treats zero bytes as always fitting. It also checks held <= cap, so that cap - held
  // cannot wrap when an earlier answer pushed held past the cap. Example: with a cap of 100 and 90
  // held, 10 more fit but 11 do not.
  if (!fits(bytes, buffered_, limits_.max_buffered_bytes) || !fits(bytes, client.bytes, limits_.max_buffered_bytes_per_client)) {
    return false;
  }
  buffered_ += bytes;
  client.bytes += bytes;
  it->second.bytes += bytes;
  return true;
}

bool ConnectionLimits::reserve_answer(Id id, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  PerClient& client = clients_[it->second.client];
  // When buffered_ or client.bytes is zero, an answer larger than the cap is still allowed.
  // Example: with a 1 MB share, a client holding nothing gets a 3 MB answer if the total allows
  // it. share_spent then reports true until those bytes are released.
  const bool fits_total = fits(bytes, buffered_, limits_.max_buffered_bytes) || buffered_ == 0;
  const bool fits_share = fits(bytes, client.bytes, limits_.max_buffered_bytes_per_client) || client.bytes == 0;
  if (!fits_total || !fits_share) return false;
  buffered_ += bytes;
  client.bytes += bytes;
  it->second.bytes += bytes;
  return true;
}

bool ConnectionLimits::share_spent(Id id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  auto client = clients_.find(it->second.client);
  return client != clients_.end() && client->second.bytes >= limits_.max_buffered_bytes_per_client;
}

bool ConnectionLimits::writing(Id id, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.judged = true;
  // Resetting admitted and received makes the cut judge only the answer's rate from now on. The
  // id, and so the connection's place as oldest, does not change.
  it->second.admitted = now;
  it->second.received = 0;
  return true;
}

void ConnectionLimits::release(Id id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it != entries_.end()) forget(it);
}

void ConnectionLimits::cut_all() {
  std::lock_guard lock(mutex_);
  // Ended, not forgotten: each owner still releases its slot before closing its socket.
  for (const auto& [id, entry] : entries_) net::shutdown_both(entry.socket);
}

std::size_t ConnectionLimits::connections() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t ConnectionLimits::buffered_bytes() const {
  std::lock_guard lock(mutex_);
  return buffered_;
}

}  // namespace norvane::http
