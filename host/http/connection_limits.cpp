#include "host/http/connection_limits.h"

namespace norvane::http {

namespace net = platform::net;

void ConnectionLimits::forget(std::map<Id, Entry>::iterator it) {
  auto client = clients_.find(it->second.client);
  buffered_ -= it->second.bytes;
  client->second.bytes -= it->second.bytes;
  if (--client->second.connections == 0) clients_.erase(client);
  entries_.erase(it);
}

bool ConnectionLimits::cut_oldest_reading_head() {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!it->second.reading_head) continue;
    // Its owner's wait ends and its reads see the end: it closes without answering.
    net::shutdown_both(it->second.socket);
    forget(it);
    return true;
  }
  return false;
}

std::optional<ConnectionLimits::Id> ConnectionLimits::admit(const std::string& client, net::Socket::Native socket) {
  std::lock_guard lock(mutex_);
  auto known = clients_.find(client);
  if (known != clients_.end() && known->second.connections >= limits_.max_connections_per_client) return std::nullopt;
  if (entries_.size() >= limits_.max_connections && !cut_oldest_reading_head()) return std::nullopt;
  const Id id = next_id_++;
  entries_.emplace(id, Entry{client, socket});
  clients_[client].connections++;
  return id;
}

bool ConnectionLimits::head_read(Id id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.reading_head = false;
  return true;
}

bool ConnectionLimits::reserve(Id id, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  PerClient& client = clients_[it->second.client];
  if (bytes > limits_.max_buffered_bytes - buffered_ || bytes > limits_.max_buffered_bytes_per_client - client.bytes) {
    return false;
  }
  buffered_ += bytes;
  client.bytes += bytes;
  it->second.bytes += bytes;
  return true;
}

void ConnectionLimits::release(Id id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it != entries_.end()) forget(it);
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
