#pragma once
// Who may do what with a conversation: the one place both the replies' flags and the refusals
// of the write commands come from.
#include <cstdint>
#include <optional>
#include <string>

#include "http/api_failure.h"

namespace krov::devapi::communication {

enum class Mode { Active, ReadOnly, Disabled };
enum class AccessMode { PerAdminIsolated, SharedVisible };

Mode parseMode(const std::string& text);
AccessMode parseAccessMode(const std::string& text);
const char* modeName(Mode mode);
const char* accessModeName(AccessMode mode);

struct ConversationFacts {
  std::string type;    // ORDER, SUPPORT, DIRECT
  std::string status;  // OPEN, READ_ONLY, CLOSED
  std::optional<std::int64_t> assigneeId;
};

struct AdminFacts {
  std::int64_t userId = 0;
  bool canReply = false;   // communication-center.reply
  bool canAssign = false;  // communication-center.assign
  bool holdsAll = false;   // "*"
};

struct Situation {
  Mode mode = Mode::Active;
  AccessMode accessMode = AccessMode::PerAdminIsolated;
};

bool writable(const Situation& s, const ConversationFacts& c);
bool mayReply(const Situation& s, const ConversationFacts& c, const AdminFacts& a);
bool maySend(const Situation& s, const ConversationFacts& c, const AdminFacts& a);
bool mayClaim(const Situation& s, const ConversationFacts& c, const AdminFacts& a);
bool mayClose(const Situation& s, const ConversationFacts& c, const AdminFacts& a);
bool mayTransfer(const Situation& s, const ConversationFacts& c, const AdminFacts& a);

// The refusal of each command, or none when it is allowed.
std::optional<ApiFailure> sendRefusal(const Situation& s, const ConversationFacts& c,
                                      const AdminFacts& a);
std::optional<ApiFailure> claimRefusal(const Situation& s, const ConversationFacts& c,
                                       const AdminFacts& a);
std::optional<ApiFailure> closeRefusal(const Situation& s, const ConversationFacts& c,
                                       const AdminFacts& a);
std::optional<ApiFailure> transferRefusal(const Situation& s, const ConversationFacts& c,
                                          const AdminFacts& a);

// The read position after a report: never backwards, never past the newest message.
std::int64_t nextReadSequence(std::int64_t current, std::int64_t asked, std::int64_t latest);

}  // namespace krov::devapi::communication
