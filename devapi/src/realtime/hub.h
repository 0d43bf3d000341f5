#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"

namespace krov::devapi {

class RealtimeConnection {
 public:
  virtual ~RealtimeConnection() = default;
  virtual void send(std::string frame) = 0;
  virtual void close() = 0;
};

// Open admin sockets by user id; events are fanned out to every socket of the user.
class RealtimeHub {
 public:
  void attach(std::int64_t userId, const std::shared_ptr<RealtimeConnection>& connection);
  void detach(std::int64_t userId, const RealtimeConnection* connection);
  // Number of sockets the frame went to.
  std::size_t sendToUser(std::int64_t userId, const std::string& frame);
  std::size_t connectionCount();
  // Closes every socket of the user (disabled account, reset password); returns how many.
  std::size_t closeUser(std::int64_t userId);
  void dropAll();

 private:
  std::vector<std::shared_ptr<RealtimeConnection>> live(std::int64_t userId);
  std::mutex mutex_;
  std::multimap<std::int64_t, std::weak_ptr<RealtimeConnection>> sockets_;
};

// Tells an admin's sockets that their permission codes changed ("ROLE_ASSIGNMENT_CHANGED" or
// "ROLE_PERMISSIONS_CHANGED"); the console reloads them. Returns the sockets reached.
std::size_t publishPermissionsChanged(RealtimeHub& hub, std::int64_t userId, const char* reason,
                                      const std::string& occurredAt, const std::string& requestId);

// One event envelope: eventId, eventType, occurredAt, requestId, data.
Json realtimeEvent(const std::string& eventType, Json data, const std::string& occurredAt,
                   const std::string& requestId);

}  // namespace krov::devapi
