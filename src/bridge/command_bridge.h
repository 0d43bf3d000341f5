#pragma once

// The table of native commands the pages may call, with argument decoding and window checks.
// The platform layer moves calls in and replies out; this decides what each call does.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/services.h"
#include "windows_jump_list/jump_list_queue.h"

namespace krov::bridge {

enum class Mode { Immediate, Background };

struct CommandSpec {
  std::string_view name;
  Mode mode;
  std::optional<std::string_view> requiredLabel;
};

// Every command the pages may call, in a fixed order.
std::span<const CommandSpec> commandTable();
const CommandSpec* findCommand(std::string_view name);

struct CommandCall {
  std::string command;
  std::string windowLabel;
  nlohmann::json args = nlohmann::json::object();  // JSON commands
  // Raw-byte commands: lower-case header names and the body.
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::vector<std::byte>> body;
};

struct Reply {
  bool ok = true;
  nlohmann::json value;  // null for "nothing"
  std::string error;     // the failure text when !ok

  static Reply success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static Reply failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

// Work for a worker thread; run it with runBackground, which turns exceptions into failures.
struct BackgroundTask {
  std::function<nlohmann::json()> work;
  std::string abnormalEndText;
};

// "exit_app" was accepted: the process is ending and no reply follows.
struct Exiting {};

using Dispatched = std::variant<Reply, BackgroundTask, Exiting>;

Reply runBackground(const BackgroundTask& task) noexcept;

struct BridgeHooks {
  // Ends the application; throws CommandError when that cannot happen.
  std::function<void()> exitApp;
  // Replaces the taskbar's jump-list tasks; blocking, called on a worker thread.
  std::function<void(const std::vector<std::string>& actions)> replaceJumpListTasks;
};

class CommandBridge {
 public:
  CommandBridge(HostServices services, std::shared_ptr<jump_list::ActionQueue> queue,
                BridgeHooks hooks);

  // Immediate commands run here and now; background ones come back as a task.
  Dispatched dispatch(const CommandCall& call);

 private:
  Dispatched run(const CommandSpec& entry, const CommandCall& call);

  HostServices services_;
  std::shared_ptr<jump_list::ActionQueue> queue_;
  BridgeHooks hooks_;
};

// Failure texts shown to the operator.
namespace texts {
inline constexpr std::string_view kRememberedLoginWrongWindow =
    "保存的登录信息仅允许在登录窗口访问";
inline constexpr std::string_view kUploadWrongWindow = "附件上传仅允许在主窗口执行";
inline constexpr std::string_view kJumpListWrongWindow = "Windows 任务栏菜单仅允许在主窗口访问";
inline constexpr std::string_view kJumpListInvalidId = "Windows 任务栏菜单动作编号无效";
inline constexpr std::string_view kJumpListReplaceAborted = "Windows 任务栏菜单更新任务异常终止";
inline constexpr std::string_view kRememberedLoginUnavailable = "保存的登录信息暂不可用。";
inline constexpr std::string_view kUploadUnavailable = "附件上传暂不可用。";
inline constexpr std::string_view kUploadAborted = "附件上传任务异常终止。";
}  // namespace texts

}  // namespace krov::bridge
