/*
 * Turns a page's call into an outcome. findCommand looks the name up in a fixed table of specs,
 * each holding a mode and an optional window label. dispatch rejects unknown names and non-object
 * arguments, then hands the call to run. run decodes the arguments, checks the calling window and
 * does one of three things: answers at once, returns a BackgroundTask for a worker thread, or
 * reports Exiting. Failures inside run are thrown, and dispatch turns them into failure replies.
 * Background tasks capture shared pointers and copied values because they run after dispatch has
 * returned.
 */
#include "bridge/command_bridge.h"

#include <array>

namespace krov::bridge {
namespace {

using nlohmann::json;

// The labels that the table compares with CommandCall::windowLabel; a spec with nullopt instead
// accepts a call from any window.
constexpr std::string_view kLogin = "login";
constexpr std::string_view kMain = "main";

// findCommand scans this array in order and returns the first entry whose name matches. The
// Background rows are the two commands for which run returns a BackgroundTask instead of a Reply.
constexpr std::array<CommandSpec, 10> kCommands{{
    {"exit_app", Mode::Immediate, std::nullopt},
    {"list_remembered_accounts", Mode::Immediate, kLogin},
    {"read_remembered_login", Mode::Immediate, kLogin},
    {"save_remembered_login", Mode::Immediate, kLogin},
    {"clear_remembered_login", Mode::Immediate, kLogin},
    {"upload_admin_attachment", Mode::Background, kMain},
    {"replace_windows_jump_list_tasks", Mode::Background, kMain},
    {"get_pending_windows_jump_list_action", Mode::Immediate, kMain},
    {"acknowledge_windows_jump_list_action", Mode::Immediate, kMain},
    {"clear_pending_windows_jump_list_action", Mode::Immediate, kMain},
}};

// The first check catches the upload command. Any name containing "remembered" gets the
// login-window text. Everything else gets the jump-list text, which in the table means the four
// jump-list commands.
std::string_view wrongWindowText(std::string_view command) {
  if (command == "upload_admin_attachment") {
    return texts::kUploadWrongWindow;
  }
  if (command.find("remembered") != std::string_view::npos) {
    return texts::kRememberedLoginWrongWindow;
  }
  return texts::kJumpListWrongWindow;
}

// Decoding failures name the command and the argument; they happen before anything runs.
class DecodeError : public std::runtime_error {
 public:
  // dispatch catches this before any other handler and uses what() as the reply text, so the page
  // learns which argument was wrong and what kind of value was expected.
  DecodeError(std::string_view command, std::string_view arg, std::string_view expected)
      : std::runtime_error("桌面命令 " + std::string(command) + " 的参数 " + std::string(arg) +
                           " 缺失或不是" + std::string(expected) + "。") {}
};

// Reads typed fields by name from the call's argument object. It keeps a reference to the JSON and
// a view of the command name, so it must not outlive the CommandCall or the spec it was built
// from.
class Args {
 public:
  Args(std::string_view command, const json& args) : command_(command), args_(args) {}

  // A missing key and a value of another JSON type, such as the number 5, are refused alike; no
  // conversion to text is tried.
  std::string text(const char* name) const {
    const auto it = args_.find(name);
    if (it == args_.end() || !it->is_string()) {
      throw DecodeError(command_, name, "文本");
    }
    return it->get<std::string>();
  }

  // One non-string element rejects the whole list. An empty array is accepted and gives an empty
  // vector.
  std::vector<std::string> textList(const char* name) const {
    const auto it = args_.find(name);
    if (it == args_.end() || !it->is_array()) {
      throw DecodeError(command_, name, "文本列表");
    }
    std::vector<std::string> out;
    for (const auto& v : *it) {
      if (!v.is_string()) {
        throw DecodeError(command_, name, "文本列表");
      }
      out.push_back(v.get<std::string>());
    }
    return out;
  }

 private:
  std::string_view command_;
  const json& args_;
};

// No pending action becomes JSON null, so the page can test for null instead of handling a
// failure.
json pendingToJson(const std::optional<jump_list::PendingAction>& p) {
  if (!p) {
    return nullptr;
  }
  return json{{"id", p->id}, {"action", p->action}};
}

// Exact, case-sensitive match, so name must be lower-case like the header names the call carries.
// With duplicate headers, the first one in order answers.
std::optional<std::string> header(const CommandCall& call, std::string_view name) {
  for (const auto& [n, v] : call.headers) {
    if (n == name) {
      return v;
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const CommandSpec> commandTable() { return kCommands; }

const CommandSpec* findCommand(std::string_view name) {
  for (const auto& entry : kCommands) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

// noexcept because it runs on a worker where nothing may escape. A CommandError keeps its own
// sentence; any other throw, including one not derived from std::exception, becomes the task's
// abnormalEndText.
Reply runBackground(const BackgroundTask& task) noexcept {
  try {
    return Reply::success(task.work());
  } catch (const CommandError& e) {
    return Reply::failure(e.what());
  } catch (...) {
    return Reply::failure(task.abnormalEndText);
  }
}

CommandBridge::CommandBridge(HostServices services, std::shared_ptr<jump_list::ActionQueue> queue,
                             BridgeHooks hooks)
    : services_(std::move(services)), queue_(std::move(queue)), hooks_(std::move(hooks)) {}

// The unknown-name and non-object checks happen before any service or hook is touched. For "foo"
// the reply is the unknown-command text, with nothing run.
Dispatched CommandBridge::dispatch(const CommandCall& call) {
  const CommandSpec* entry = findCommand(call.command);
  if (!entry) {
    return Reply::failure("未知的桌面命令：" + call.command + "。");
  }
  if (!call.args.is_object()) {
    return Reply::failure("桌面命令 " + call.command + " 的参数必须是一个对象。");
  }
  try {
    return run(*entry, call);
  } catch (const DecodeError& e) {
    return Reply::failure(e.what());
  } catch (const CommandError& e) {
    return Reply::failure(e.what());
  } catch (const std::exception&) {
    // A service that failed without its own sentence still gets one, and the host lives on.
    return Reply::failure("桌面命令 " + call.command + " 执行失败，请稍后重试。");
  }
}

// Commands that take arguments decode them before the window check, except the upload command. So
// a wrong-window call with a malformed argument reports the decoding failure first.
Dispatched CommandBridge::run(const CommandSpec& entry, const CommandCall& call) {
  const std::string_view name = entry.name;
  const Args args(name, call.args);
  // True for a spec without a label (exit_app), otherwise only when the caller's label equals the
  // spec's label byte for byte.
  const bool rightWindow = !entry.requiredLabel || call.windowLabel == *entry.requiredLabel;
  auto checkWindow = [&] {
    if (!rightWindow) {
      throw CommandError(std::string(wrongWindowText(name)));
    }
  };
  // The window check comes before the availability check, so a call from the wrong window gets the
  // window text even when the service is absent.
  auto remembered = [&]() -> RememberedLoginService& {
    checkWindow();
    if (!services_.rememberedLogin) {
      throw CommandError(std::string(texts::kRememberedLoginUnavailable));
    }
    return *services_.rememberedLogin;
  };

  // Exiting tells the caller not to reply. The hook only schedules the exit, so this return still
  // happens.
  if (name == "exit_app") {
    if (!hooks_.exitApp) {
      throw CommandError("无法退出应用。");
    }
    hooks_.exitApp();
    return Exiting{};
  }
  if (name == "list_remembered_accounts") {
    const auto apiBaseUrl = args.text("apiBaseUrl");
    const auto accounts = args.textList("accounts");
    json out = json::array();
    // The result keeps the service's order, one {account, expired} object per entry.
    for (const auto& a : remembered().list(apiBaseUrl, accounts)) {
      out.push_back({{"account", a.account}, {"expired", a.expired}});
    }
    return Reply::success(std::move(out));
  }
  if (name == "read_remembered_login") {
    const auto apiBaseUrl = args.text("apiBaseUrl");
    const auto account = args.text("account");
    const auto login = remembered().read(apiBaseUrl, account);
    // A login that is not stored is a successful null answer, not a failure.
    if (!login) {
      return Reply::success(nullptr);
    }
    return Reply::success({{"account", login->account}, {"password", login->password}});
  }
  if (name == "save_remembered_login") {
    const auto apiBaseUrl = args.text("apiBaseUrl");
    const auto account = args.text("account");
    const auto password = args.text("password");
    remembered().save(apiBaseUrl, account, password);
    return Reply::success();
  }
  if (name == "clear_remembered_login") {
    const auto apiBaseUrl = args.text("apiBaseUrl");
    const auto account = args.text("account");
    remembered().clear(apiBaseUrl, account);
    return Reply::success();
  }
  if (name == "upload_admin_attachment") {
    checkWindow();
    if (!services_.uploader) {
      throw CommandError(std::string(texts::kUploadUnavailable));
    }
    auto uploader = services_.uploader;
    // A missing body becomes an empty vector so the task can dereference it without a check. The
    // shared_ptr keeps the bytes alive until the worker is done.
    auto body = call.body ? call.body : std::make_shared<const std::vector<std::byte>>();
    // Both headers stay nullopt when absent and go to the uploader as they are; this code does not
    // check them.
    auto url = header(call, "x-krov-upload-url");
    auto authorization = header(call, "x-krov-upload-authorization");
    // Everything is captured by value, because the task outlives this call. Response headers
    // become [name, value] pairs in the uploader's order, duplicates included.
    return BackgroundTask{[uploader, body, url, authorization]() -> json {
                            const auto r = uploader->upload(url, authorization, *body);
                            json headers = json::array();
                            for (const auto& [n, v] : r.headers) {
                              headers.push_back({n, v});
                            }
                            return {{"body", r.body},
                                    {"headers", std::move(headers)},
                                    {"status", r.status},
                                    {"statusText", r.statusText}};
                          },
                          std::string(texts::kUploadAborted)};
  }
  // Decoding and normalising happen here, on the calling thread; only the blocking replace runs on
  // the worker. When the hook is empty, the task succeeds with null.
  if (name == "replace_windows_jump_list_tasks") {
    const auto actions = args.textList("actions");
    checkWindow();
    auto normalised = jump_list::normaliseActions(actions);
    auto replace = hooks_.replaceJumpListTasks;
    return BackgroundTask{[replace, normalised = std::move(normalised)]() -> json {
                            if (replace) {
                              replace(normalised);
                            }
                            return nullptr;
                          },
                          std::string(texts::kJumpListReplaceAborted)};
  }
  if (name == "get_pending_windows_jump_list_action") {
    checkWindow();
    // peek leaves the action queued; only acknowledge or clear removes it.
    return Reply::success(pendingToJson(queue_->peek()));
  }
  if (name == "acknowledge_windows_jump_list_action") {
    const auto id = args.text("id");
    checkWindow();
    // The id is validated before the queue sees it, so a malformed id gets the invalid-id text
    // instead of a false from the queue.
    if (!jump_list::isValidActionId(id)) {
      throw CommandError(std::string(texts::kJumpListInvalidId));
    }
    return Reply::success(queue_->acknowledge(id));
  }
  // clear_pending_windows_jump_list_action
  checkWindow();
  // Reached by clear_pending_windows_jump_list_action alone, because run is called only with specs
  // from the table and every other name returns above.
  queue_->clear();
  return Reply::success();
}

}  // namespace krov::bridge
