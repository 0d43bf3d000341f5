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
  // The label of the action's screen, as its menu (or breadcrumb) shows it.
  std::string_view label;
};

// The fixed vocabulary, in display order.
inline constexpr std::array<ActionInfo, 16> kActions{{
    {"open-home", Category::Common, "首页"},
    {"search-orders", Category::Common, "订单管理"},
    {"open-communication", Category::Common, "订单与客服沟通"},
    {"open-notifications", Category::Common, "通知中心"},
    {"open-order-anomalies", Category::Workbench, "异常监控"},
    {"open-pending-dispatch", Category::Workbench, "待派单"},
    {"open-acceptance", Category::Workbench, "待平台初验"},
    {"open-quotes", Category::Workbench, "报价工作台"},
    {"open-after-sales", Category::Workbench, "售后处理"},
    {"open-reassignment-requests", Category::Workbench, "改派请求"},
    {"open-withdrawals", Category::Workbench, "提现审批"},
    {"open-financial-approvals", Category::Workbench, "财务二审"},
    {"open-settlement-batches", Category::Workbench, "结算批次"},
    {"open-operations", Category::Workbench, "运维中心"},
    {"open-readiness", Category::Workbench, "依赖就绪状态"},
    {"open-audit-logs", Category::Workbench, "操作审计"},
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
