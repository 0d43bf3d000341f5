#pragma once

// The taskbar jump-list actions and the one pending action a second launch may queue for the
// main window. Shared between the event loop and the command handlers, so every operation
// takes the queue's lock for its whole duration.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krov::jump_list {

enum class Category { Common, Workbench };

struct ActionInfo {
  std::string_view name;
  Category category;
};

// The fixed vocabulary, in display order.
inline constexpr std::array<ActionInfo, 16> kActions{{
    {"open-home", Category::Common},
    {"search-orders", Category::Common},
    {"open-communication", Category::Common},
    {"open-notifications", Category::Common},
    {"open-order-anomalies", Category::Workbench},
    {"open-pending-dispatch", Category::Workbench},
    {"open-acceptance", Category::Workbench},
    {"open-quotes", Category::Workbench},
    {"open-after-sales", Category::Workbench},
    {"open-reassignment-requests", Category::Workbench},
    {"open-withdrawals", Category::Workbench},
    {"open-financial-approvals", Category::Workbench},
    {"open-settlement-batches", Category::Workbench},
    {"open-operations", Category::Workbench},
    {"open-readiness", Category::Workbench},
    {"open-audit-logs", Category::Workbench},
}};

inline constexpr std::string_view kArgumentPrefix = "--krov-jump-list=";
inline constexpr std::size_t kMaxActionsPerReplace = 32;

// Index in kActions, or nullopt for a name outside the vocabulary.
std::optional<std::size_t> actionIndex(std::string_view name);

struct PendingAction {
  std::string id;
  std::string action;
  bool operator==(const PendingAction&) const = default;
};

// "1" to 32 decimal digits: what the page may hand back to acknowledge.
bool isValidActionId(std::string_view id);

// The jump-list action named by a command line, when it names exactly one known action.
std::optional<std::string> actionFromArguments(std::span<const std::string> args);

// Duplicates dropped; the common actions present (fixed order), then the first three workbench
// actions present (fixed order). Throws CommandError for more than 32 entries; unknown names
// are dropped.
std::vector<std::string> normaliseActions(std::span<const std::string> actions);

class ActionQueue {
 public:
  explicit ActionQueue(std::string applicationId, std::uint64_t counter = 0)
      : applicationId_(std::move(applicationId)), counter_(counter) {}

  const std::string& applicationId() const { return applicationId_; }

  PendingAction queue(std::string_view action);
  std::optional<PendingAction> queueFromArguments(std::span<const std::string> args);
  std::optional<PendingAction> peek() const;
  bool acknowledge(std::string_view id);
  void clear();

 private:
  PendingAction queueLocked(std::string_view action);

  const std::string applicationId_;
  mutable std::mutex mutex_;
  std::uint64_t counter_;
  std::optional<PendingAction> pending_;
};

}  // namespace krov::jump_list
