/*
 * Pure decision functions over three small fact records: the module situation, the conversation
 * and the acting admin. The may* predicates answer yes or no for building reply flags, and each
 * *Refusal function walks the same checks in a fixed order and returns the first one that fails as
 * an ApiFailure. Nothing here reads the database or keeps state, so callers must load the facts
 * first. The refusal order matters: a missing permission outranks an unwritable conversation,
 * which outranks an ownership problem.
 */
#include "communication/conversation_rules.h"

#include <algorithm>

namespace krov::devapi::communication {
namespace {

bool hasAssignee(const ConversationFacts& c) { return c.assigneeId.has_value(); }
// False when nobody is assigned, so an unassigned conversation never counts as the caller's own.
bool assignedTo(const ConversationFacts& c, const AdminFacts& a) {
  return c.assigneeId && *c.assigneeId == a.userId;
}
bool supportOrDirect(const ConversationFacts& c) {
  return c.type == "SUPPORT" || c.type == "DIRECT";
}

// Picks the message from the module mode first; only when the mode is Active does the failure
// blame the conversation itself, which then means its status is not OPEN.
ApiFailure notWritable(const Situation& s) {
  if (s.mode == Mode::Disabled) {
    return ApiFailure(503, "COMMUNICATION_MODULE_DISABLED", "后端通讯模块当前为停用状态");
  }
  if (s.mode == Mode::ReadOnly) {
    return ApiFailure(409, "COMMUNICATION_READ_ONLY",
                      "通讯模块当前为只读模式，发送、上传、认领、转派和关闭均已禁止");
  }
  return ApiFailure(409, "CONVERSATION_NOT_WRITABLE", "会话已关闭或为只读状态，不能继续处理");
}

// Only reached after a may* check has failed, so an unassigned SUPPORT or DIRECT conversation gets
// its own code and every other case is reported as taken by another admin.
ApiFailure replyRefusal(const ConversationFacts& c) {
  if (c.type == "SUPPORT" && !hasAssignee(c)) {
    return ApiFailure(403, "CONVERSATION_NOT_CLAIMED", "请先认领客服会话后开始回复");
  }
  if (c.type == "DIRECT" && !hasAssignee(c)) {
    return ApiFailure(403, "CONVERSATION_NOT_ASSIGNED", "该主动会话尚未分配承接客服");
  }
  return ApiFailure(403, "CONVERSATION_ASSIGNED_TO_OTHER", "该会话已由其他客服承接");
}

ApiFailure missingPermission() { return forbidden(); }

}  // namespace

// Any text other than READ_ONLY or DISABLED yields Active.
Mode parseMode(const std::string& text) {
  if (text == "READ_ONLY") return Mode::ReadOnly;
  if (text == "DISABLED") return Mode::Disabled;
  return Mode::Active;
}

// Any text other than SHARED_VISIBLE yields per-admin isolation.
AccessMode parseAccessMode(const std::string& text) {
  return text == "SHARED_VISIBLE" ? AccessMode::SharedVisible : AccessMode::PerAdminIsolated;
}

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::ReadOnly:
      return "READ_ONLY";
    case Mode::Disabled:
      return "DISABLED";
    default:
      return "ACTIVE";
  }
}

const char* accessModeName(AccessMode mode) {
  return mode == AccessMode::SharedVisible ? "SHARED_VISIBLE" : "PER_ADMIN_ISOLATED";
}

// Both conditions are needed: an Active module with a READ_ONLY or CLOSED conversation is not
// writable, and neither is an OPEN conversation while the module is read-only or disabled.
bool writable(const Situation& s, const ConversationFacts& c) {
  return s.mode == Mode::Active && c.status == "OPEN";
}

// Ownership only; permission and writability are added by maySend. ORDER: any admin. SUPPORT: only
// once assigned, then the assignee or anyone who can assign. DIRECT: anyone in shared mode, else
// only the assignee. Unknown types are refused.
bool mayReply(const Situation& s, const ConversationFacts& c, const AdminFacts& a) {
  if (c.type == "ORDER") return true;
  if (c.type == "SUPPORT") return hasAssignee(c) && (assignedTo(c, a) || a.canAssign);
  if (c.type == "DIRECT") return s.accessMode == AccessMode::SharedVisible || assignedTo(c, a);
  return false;
}

bool maySend(const Situation& s, const ConversationFacts& c, const AdminFacts& a) {
  return a.canReply && writable(s, c) && mayReply(s, c, a);
}

bool mayClaim(const Situation& s, const ConversationFacts& c, const AdminFacts& a) {
  return a.canAssign && writable(s, c) && c.type == "SUPPORT" && !hasAssignee(c);
}

// The assignee may always close; another admin needs assign permission and either a SUPPORT
// conversation or a DIRECT one in shared mode. For example, in isolated mode a non-assignee with
// assign permission can close a SUPPORT conversation but not a DIRECT one. Reply permission is
// required in every case.
bool mayClose(const Situation& s, const ConversationFacts& c, const AdminFacts& a) {
  if (!supportOrDirect(c) || !hasAssignee(c)) return false;
  const bool who =
      assignedTo(c, a) ||
      (a.canAssign && (c.type == "SUPPORT" || s.accessMode == AccessMode::SharedVisible));
  return who && a.canReply && writable(s, c);
}

// Needs assign permission and an existing assignee. In isolated mode a DIRECT conversation can
// only be moved by its assignee or a holder of "*"; SUPPORT conversations and shared-mode DIRECT
// ones can be moved by any assigner.
bool mayTransfer(const Situation& s, const ConversationFacts& c, const AdminFacts& a) {
  if (!a.canAssign || !supportOrDirect(c) || !hasAssignee(c)) return false;
  const bool who = c.type == "SUPPORT" || s.accessMode == AccessMode::SharedVisible ||
                   assignedTo(c, a) || a.holdsAll;
  return who && writable(s, c);
}

std::optional<ApiFailure> sendRefusal(const Situation& s, const ConversationFacts& c,
                                      const AdminFacts& a) {
  // Permission comes first, so an admin without reply permission gets the plain forbidden failure
  // even on a closed conversation.
  if (!a.canReply) return missingPermission();
  if (!writable(s, c)) return notWritable(s);
  if (!mayReply(s, c, a)) return replyRefusal(c);
  return std::nullopt;
}

std::optional<ApiFailure> claimRefusal(const Situation& s, const ConversationFacts& c,
                                       const AdminFacts& a) {
  if (!a.canAssign) return missingPermission();
  if (!writable(s, c)) return notWritable(s);
  // Order and direct conversations cannot be claimed; an already assigned SUPPORT conversation
  // falls through to the taken-by-another failure.
  if (c.type != "SUPPORT") {
    return ApiFailure(409, "CONVERSATION_NOT_CLAIMABLE", "只有客服咨询会话可以认领");
  }
  if (hasAssignee(c)) return replyRefusal(c);
  return std::nullopt;
}

std::optional<ApiFailure> closeRefusal(const Situation& s, const ConversationFacts& c,
                                       const AdminFacts& a) {
  if (!a.canReply) return missingPermission();
  if (!writable(s, c)) return notWritable(s);
  if (!supportOrDirect(c)) {
    return ApiFailure(409, "CONVERSATION_NOT_CLOSABLE", "订单会话随订单结束，不能单独关闭");
  }
  if (!mayClose(s, c, a)) return replyRefusal(c);
  return std::nullopt;
}

std::optional<ApiFailure> transferRefusal(const Situation& s, const ConversationFacts& c,
                                          const AdminFacts& a) {
  if (!a.canAssign) return missingPermission();
  if (!writable(s, c)) return notWritable(s);
  if (!supportOrDirect(c)) {
    return ApiFailure(409, "CONVERSATION_NOT_TRANSFERABLE", "订单会话不能转派");
  }
  if (!mayTransfer(s, c, a)) return replyRefusal(c);
  return std::nullopt;
}

// Example: current 5, asked 9, latest 7 gives max(5, min(9, 7)) = 7; asking for 3 gives max(5, 3)
// = 5, so the position stays put.
std::int64_t nextReadSequence(std::int64_t current, std::int64_t asked, std::int64_t latest) {
  return std::max(current, std::min(asked, latest));
}

}  // namespace krov::devapi::communication
