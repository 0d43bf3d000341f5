#pragma once
// Conversations, their messages and read positions as stored, and the realtime events every
// change sends to the admins who may see the conversation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "communication/conversation_rules.h"
#include "core/json.h"
#include "http/dispatcher.h"
#include "store/sqlite.h"

namespace krov::devapi::communication {

struct Settings {
  Situation situation;
  std::int64_t messageMaxLength = 2000;
  std::int64_t attachmentMaxCount = 9;
  std::int64_t videoMaxCount = 1;
  std::vector<std::string> allowedTypes;  // media types
};

// The communication settings of the configuration store.
Settings readSettings(Database& db);
Json capabilitiesJson(const Settings& settings, const Actor& actor);
AdminFacts adminFacts(const Actor& actor);

struct ConversationRow {
  std::int64_t id = 0;
  std::string documentId, type, status;
  std::optional<std::string> orderNo, subject, counterpartType, closeReason, lastPreview,
      lastSenderName;
  std::optional<std::int64_t> orderId, counterpartId, originUserId, assigneeId, assignmentSequence,
      supportRound, supportRoundOpenedAt, closedAt, closedById;
  std::int64_t latestSequence = 0, version = 1, updatedAt = 0, createdAt = 0;

  ConversationFacts facts() const { return {type, status, assigneeId}; }
};

std::optional<ConversationRow> findConversation(Database& db, const std::string& documentId);
// Whether the admin may see the conversation at all (isolated direct conversations belong to
// their origin and the admins they were handed to; "*" sees everything).
bool visibleTo(Database& db, const ConversationRow& row, const Settings& settings,
               const Actor& actor);
// The conversation the caller may see, else 404 (an isolated one of another admin included, so
// that its existence is not told).
ConversationRow visibleConversation(Database& db, const std::string& documentId,
                                    const Settings& settings, const Actor& actor);

// The full record as the console reads it, with the caller's read position.
Json conversationJson(Database& db, const ConversationRow& row, const Actor& actor);

struct ConversationFilter {
  std::optional<std::string> type, status, assignee, q;  // assignee: admin id or UNASSIGNED
  bool unreadOnly = false;
  std::optional<std::string> cursor;
  std::int64_t limit = 50;
};
ConversationFilter parseConversationFilter(const Request& request);
Json listConversations(Database& db, const ConversationFilter& filter, const Settings& settings,
                       const Actor& actor);

// Messages newest page first (by cursor), or those after a sequence in ascending pages.
Json listMessages(Database& db, const ConversationRow& row, const Request& request);

struct SendInput {
  std::string clientMessageId;
  std::optional<std::string> text;
  std::vector<std::string> attachmentIds;
};
struct Sent {
  Json message;
  bool duplicate = false;
};
// Checks the body against the settings (length, counts, the caller's own unsent checked
// uploads) and stores the message, or hands back the one already stored under the same
// client message id.
Sent sendAdminMessage(Context& ctx, ConversationRow& row, const Settings& settings,
                      const SendInput& input);

// A message of the owner or a provider (test control); `announce` false withholds its event.
Json postPartyMessage(Context& ctx, ConversationRow& row, const std::string& party,
                      const std::string& text, std::optional<std::string> attachmentKind,
                      bool announce);

void claim(Context& ctx, ConversationRow& row, const Settings& settings,
           std::int64_t expectedVersion);
void transfer(Context& ctx, ConversationRow& row, const Settings& settings,
              const std::string& assigneeAdminId, std::int64_t expectedVersion,
              const std::string& reason);
void close(Context& ctx, ConversationRow& row, const Settings& settings,
           std::int64_t expectedVersion, const std::string& reason);
std::int64_t markRead(Context& ctx, const ConversationRow& row, std::int64_t asked);

Json assignees(Database& db);

struct DirectOutcome {
  ConversationRow row;
  bool created = false;
  bool reopened = false;
};
// The caller's direct conversation with the owner or provider: a new one, a closed one opened
// again, or the open one that exists.
DirectOutcome openDirectConversation(Context& ctx, const Settings& settings,
                                     const std::string& targetBusinessId,
                                     const std::optional<std::string>& subject);

// The owner or provider behind a V or D number (404 when none).
Json lookupUser(Database& db, const std::string& businessNo);

// A new support conversation that an owner or provider opens (test control).
ConversationRow openSupportConversation(Context& ctx, const std::string& businessNo,
                                        const std::string& subject, const std::string& text);

// Stores a generated file ("IMAGE", "VIDEO", "PDF") as a checked chat attachment uploaded by
// `uploader`, not yet sent; returns its id.
std::string storeDemoChatFile(Database& db, const std::string& kind, std::int64_t uploader,
                              std::int64_t nowMs, int variant);

// Demo conversations of every type and status, with text, picture, video and PDF messages.
void seedDemoConversations(Database& db, std::int64_t nowMs);
// One order conversation of `messages` messages (KROV_DEVAPI_BENCH_CONVERSATION_MESSAGES).
void seedBenchConversationFromEnvironment(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::communication
