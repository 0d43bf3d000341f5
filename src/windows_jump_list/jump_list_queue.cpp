/*
 * Holds the jump-list vocabulary lookups, command-line parsing and action-list normalisation. It
 * also holds ActionQueue, which keeps at most one pending action. Each queued action gets a fresh
 * decimal id from counter_ and replaces any pending one. acknowledge clears it only when the page
 * hands back that same id.
 */
#include "windows_jump_list/jump_list_queue.h"

#include <algorithm>
#include <limits>

#include "bridge/command_error.h"
#include "text/utf8.h"

namespace krov::jump_list {

std::optional<std::size_t> actionIndex(std::string_view name) {
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    if (kActions[i].name == name) {
      return i;
    }
  }
  return std::nullopt;
}

// Counter ids have at most 20 digits, so every id queueLocked makes passes this check.
bool isValidActionId(std::string_view id) {
  return !id.empty() && id.size() <= 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> actionFromArguments(std::span<const std::string> args) {
  std::optional<std::string_view> found;
  int jumpListArguments = 0;
  // Every prefixed argument counts, known or not. Two of them give nullopt, and `found` keeps the
  // last.
  for (const auto& arg : args) {
    if (!text::isValidUtf8(arg)) {
      continue;
    }
    // Counted in characters, as the prefix alone is 17.
    if (text::utf8Length(arg) <= 16 || !arg.starts_with(kArgumentPrefix)) {
      continue;
    }
    ++jumpListArguments;
    found = std::string_view(arg).substr(kArgumentPrefix.size());
  }
  // A bare prefix counts as one argument. Its empty name then fails actionIndex.
  if (jumpListArguments != 1 || !found || !actionIndex(*found)) {
    return std::nullopt;
  }
  return std::string(*found);
}

std::vector<std::string> normaliseActions(std::span<const std::string> actions) {
  // The size is checked before duplicates are dropped, so 33 copies of one name still throw.
  if (actions.size() > kMaxActionsPerReplace) {
    throw CommandError("Windows 任务栏菜单动作数量无效");
  }
  // Marking presence drops duplicates and the input order; the result follows kActions.
  std::array<bool, kActions.size()> present{};
  for (const auto& a : actions) {
    if (auto i = actionIndex(a)) {
      present[*i] = true;
    }
  }
  std::vector<std::string> result;
  int workbench = 0;
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    if (!present[i]) {
      continue;
    }
    if (kActions[i].category == Category::Workbench) {
      // The fourth and later workbench actions are skipped; common actions have no limit.
      if (workbench == 3) {
        continue;
      }
      ++workbench;
    }
    result.emplace_back(kActions[i].name);
  }
  return result;
}

PendingAction ActionQueue::queueLocked(std::string_view action) {
  // The counter wraps from its maximum to 1, so the id "0" is never produced.
  counter_ = counter_ == std::numeric_limits<std::uint64_t>::max() ? 1 : counter_ + 1;
  pending_ = PendingAction{std::to_string(counter_), std::string(action)};
  return *pending_;
}

PendingAction ActionQueue::queue(std::string_view action) {
  std::lock_guard lock(mutex_);
  return queueLocked(action);
}

// The arguments are parsed before the lock is taken. The lock covers only the update.
std::optional<PendingAction> ActionQueue::queueFromArguments(std::span<const std::string> args) {
  auto action = actionFromArguments(args);
  if (!action) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  return queueLocked(*action);
}

std::optional<PendingAction> ActionQueue::peek() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

bool ActionQueue::acknowledge(std::string_view id) {
  std::lock_guard lock(mutex_);
  // A stale id returns false and leaves the newer pending action in place.
  if (!pending_ || pending_->id != id) {
    return false;
  }
  pending_.reset();
  return true;
}

void ActionQueue::clear() {
  std::lock_guard lock(mutex_);
  pending_.reset();
}

}  // namespace krov::jump_list
