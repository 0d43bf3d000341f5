/*
 * Tracks open realtime connections per user id in a multimap of weak pointers under one mutex, so
 * the hub never keeps a connection object alive. Sends and closes first copy the live connections
 * under the lock and call them only after releasing it, so connection code never runs while the
 * hub's mutex is held. Expired entries stay in the map until a detach or closeUser for that user,
 * or dropAll, removes them.
 */
#include "realtime/hub.h"

#include "core/ids.h"

namespace krov::devapi {

void RealtimeHub::attach(std::int64_t userId,
                         const std::shared_ptr<RealtimeConnection>& connection) {
  std::lock_guard lock(mutex_);
  sockets_.emplace(userId, connection);
}

void RealtimeHub::detach(std::int64_t userId, const RealtimeConnection* connection) {
  std::lock_guard lock(mutex_);
  auto [b, e] = sockets_.equal_range(userId);
  for (auto it = b; it != e;) {
    auto p = it->second.lock();
    // Besides the connection being detached, this also sweeps any entry whose connection no longer
    // exists.
    if (!p || p.get() == connection) {
      it = sockets_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<std::shared_ptr<RealtimeConnection>> RealtimeHub::live(std::int64_t userId) {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<RealtimeConnection>> out;
  auto [b, e] = sockets_.equal_range(userId);
  for (auto it = b; it != e; ++it) {
    if (auto p = it->second.lock()) out.push_back(std::move(p));
  }
  return out;
}

// The returned count covers only connections still alive when the snapshot was taken.
std::size_t RealtimeHub::sendToUser(std::int64_t userId, const std::string& frame) {
  auto targets = live(userId);
  for (auto& c : targets) c->send(frame);
  return targets.size();
}

std::size_t RealtimeHub::connectionCount() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Counts only entries whose connection still exists.
  for (auto& [id, w] : sockets_) n += w.expired() ? 0 : 1;
  return n;
}

std::size_t RealtimeHub::closeUser(std::int64_t userId) {
  std::vector<std::shared_ptr<RealtimeConnection>> targets;
  {
    std::lock_guard lock(mutex_);
    auto [b, e] = sockets_.equal_range(userId);
    for (auto it = b; it != e; ++it) {
      if (auto p = it->second.lock()) targets.push_back(std::move(p));
    }
    // Removes every entry of the user, expired ones included, before any close is called.
    sockets_.erase(b, e);
  }
  for (auto& c : targets) c->close();
  return targets.size();
}

void RealtimeHub::dropAll() {
  std::vector<std::shared_ptr<RealtimeConnection>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, w] : sockets_) {
      if (auto p = w.lock()) all.push_back(std::move(p));
    }
    sockets_.clear();
  }
  for (auto& c : all) c->close();
}

Json realtimeEvent(const std::string& eventType, Json data, const std::string& occurredAt,
                   const std::string& requestId) {
  // Each call gets a fresh event id, so two publishes of the same data are distinct events.
  return Json{{"eventId", newUuid()},
              {"eventType", eventType},
              {"occurredAt", occurredAt},
              {"requestId", requestId},
              {"data", std::move(data)}};
}

std::size_t publishPermissionsChanged(RealtimeHub& hub, std::int64_t userId, const char* reason,
                                      const std::string& occurredAt, const std::string& requestId) {
  return hub.sendToUser(userId, realtimeEvent("admin.permissions.changed", Json{{"reason", reason}},
                                              occurredAt, requestId)
                                    .dump());
}

}  // namespace krov::devapi
