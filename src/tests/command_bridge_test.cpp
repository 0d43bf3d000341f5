#include "bridge/command_bridge.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace krov::bridge {
namespace {

using nlohmann::json;

// Records every touch of the credential store.
class RecordingStore : public RememberedLoginService {
 public:
  std::vector<std::string> calls;
  std::vector<RememberedAccount> list(const std::string&,
                                      const std::vector<std::string>& a) override {
    calls.push_back("list");
    std::vector<RememberedAccount> out;
    for (const auto& x : a) out.push_back({x, x == "old"});
    return out;
  }
  std::optional<RememberedLogin> read(const std::string&, const std::string& account) override {
    calls.push_back("read");
    if (account == "none") return std::nullopt;
    return RememberedLogin{account, "pw"};
  }
  void save(const std::string&, const std::string&, const std::string&) override {
    calls.push_back("save");
  }
  void clear(const std::string&, const std::string&) override { calls.push_back("clear"); }
};

class RecordingUploader : public AttachmentUploader {
 public:
  int calls = 0;
  NativeUploadResponse upload(const std::optional<std::string>& url,
                              const std::optional<std::string>& auth,
                              std::span<const std::byte> body) override {
    ++calls;
    if (!url) throw std::logic_error("boom");
    return {std::string(reinterpret_cast<const char*>(body.data()), body.size()),
            {{"x-auth", auth.value_or("")}},
            201,
            "Created"};
  }
};

class CommandBridgeTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
  std::shared_ptr<RecordingUploader> uploader = std::make_shared<RecordingUploader>();
  std::shared_ptr<jump_list::ActionQueue> queue =
      std::make_shared<jump_list::ActionQueue>("com.krov.admin");
  int exits = 0;
  std::vector<std::vector<std::string>> replaced;
  CommandBridge bridge{
      HostServices{store, uploader}, queue,
      BridgeHooks{[this] { ++exits; },
                  [this](const std::vector<std::string>& a) { replaced.push_back(a); }}};

  Dispatched call(const std::string& command, const std::string& label,
                  json args = json::object()) {
    CommandCall c;
    c.command = command;
    c.windowLabel = label;
    c.args = std::move(args);
    return bridge.dispatch(c);
  }

  // The reply of an immediate command, or of a background one run to its end.
  Reply reply(const std::string& command, const std::string& label, json args = json::object()) {
    auto d = call(command, label, std::move(args));
    if (auto* r = std::get_if<Reply>(&d)) return *r;
    if (auto* t = std::get_if<BackgroundTask>(&d)) return runBackground(*t);
    ADD_FAILURE() << command << " ended the application";
    return Reply::failure("exit");
  }
};

const json kLoginArgs = {{"apiBaseUrl", "http://127.0.0.1:10337"}, {"account", "a@krov.local"}};

TEST_F(CommandBridgeTest, TableHasTheTenCommandsWithModesAndWindows) {
  ASSERT_EQ(commandTable().size(), 10u);
  EXPECT_EQ(findCommand("upload_admin_attachment")->mode, Mode::Background);
  EXPECT_EQ(findCommand("replace_windows_jump_list_tasks")->mode, Mode::Background);
  EXPECT_EQ(findCommand("read_remembered_login")->requiredLabel, "login");
  EXPECT_EQ(findCommand("get_pending_windows_jump_list_action")->requiredLabel, "main");
  EXPECT_EQ(findCommand("exit_app")->requiredLabel, std::nullopt);
}

TEST_F(CommandBridgeTest, WrongWindowRefusedWithItsTextBeforeAnythingRuns) {
  struct Case {
    const char* command;
    const char* label;
    json args;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"read_remembered_login", "main", kLoginArgs, "保存的登录信息仅允许在登录窗口访问"},
      {"list_remembered_accounts",
       "main",
       {{"apiBaseUrl", "x"}, {"accounts", json::array()}},
       "保存的登录信息仅允许在登录窗口访问"},
      {"save_remembered_login",
       "Login",
       {{"apiBaseUrl", "x"}, {"account", "a"}, {"password", "p"}},
       "保存的登录信息仅允许在登录窗口访问"},
      {"clear_remembered_login", "login ", kLoginArgs, "保存的登录信息仅允许在登录窗口访问"},
      {"upload_admin_attachment", "login", json::object(), "附件上传仅允许在主窗口执行"},
      {"get_pending_windows_jump_list_action", "login", json::object(),
       "Windows 任务栏菜单仅允许在主窗口访问"},
      {"acknowledge_windows_jump_list_action",
       "MAIN",
       {{"id", "1"}},
       "Windows 任务栏菜单仅允许在主窗口访问"},
      {"clear_pending_windows_jump_list_action", "login", json::object(),
       "Windows 任务栏菜单仅允许在主窗口访问"},
      {"replace_windows_jump_list_tasks",
       "login",
       {{"actions", {"open-home"}}},
       "Windows 任务栏菜单仅允许在主窗口访问"},
  };
  queue->queue("open-home");
  for (const auto& c : cases) {
    const Reply r = reply(c.command, c.label, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.text) << c.command;
  }
  EXPECT_TRUE(store->calls.empty());
  EXPECT_EQ(uploader->calls, 0);
  EXPECT_TRUE(replaced.empty());
  EXPECT_TRUE(queue->peek().has_value());
}

TEST_F(CommandBridgeTest, DecodingFailsBeforeTheCommandRuns) {
  struct Case {
    const char* command;
    const char* label;
    json args;
    const char* argument;
  };
  const std::vector<Case> cases = {
      {"save_remembered_login", "login", kLoginArgs, "password"},
      {"save_remembered_login",
       "login",
       {{"apiBaseUrl", "x"}, {"account", "a"}, {"password", 5}},
       "password"},
      {"read_remembered_login", "login", {{"apiBaseUrl", "x"}}, "account"},
      {"list_remembered_accounts",
       "login",
       {{"apiBaseUrl", "x"}, {"accounts", {"a", 1}}},
       "accounts"},
      {"acknowledge_windows_jump_list_action", "main", {{"id", 1}}, "id"},
      {"replace_windows_jump_list_tasks", "main", {{"actions", "open-home"}}, "actions"},
  };
  for (const auto& c : cases) {
    const Reply r = reply(c.command, c.label, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.argument), std::string::npos) << r.error;
  }
  EXPECT_FALSE(reply("exit_app", "main", json::array()).ok);
  EXPECT_TRUE(store->calls.empty());
  EXPECT_EQ(exits, 0);
}

TEST_F(CommandBridgeTest, UnknownCommandRejectedWithoutRunning) {
  const Reply r = reply("exit_ap", "main");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("exit_ap"), std::string::npos);
  EXPECT_EQ(exits, 0);
}

TEST_F(CommandBridgeTest, RememberedLoginCommandsReachTheStore) {
  EXPECT_EQ(
      reply("list_remembered_accounts", "login", {{"apiBaseUrl", "x"}, {"accounts", {"a", "old"}}})
          .value,
      json::parse(R"([{"account":"a","expired":false},{"account":"old","expired":true}])"));
  EXPECT_EQ(reply("read_remembered_login", "login", kLoginArgs).value,
            json({{"account", "a@krov.local"}, {"password", "pw"}}));
  EXPECT_EQ(
      reply("read_remembered_login", "login", {{"apiBaseUrl", "x"}, {"account", "none"}}).value,
      nullptr);
  auto save = kLoginArgs;
  save["password"] = "secret";
  EXPECT_TRUE(reply("save_remembered_login", "login", save).ok);
  EXPECT_TRUE(reply("clear_remembered_login", "login", kLoginArgs).ok);
  EXPECT_EQ(store->calls, (std::vector<std::string>{"list", "read", "read", "save", "clear"}));
}

TEST_F(CommandBridgeTest, AbsentServicesFailWithATextOfTheirOwn) {
  CommandBridge bare{HostServices{}, queue, BridgeHooks{}};
  CommandCall c{"read_remembered_login", "login", kLoginArgs, {}, nullptr};
  const auto d = bare.dispatch(c);
  EXPECT_EQ(std::get<Reply>(d).error, texts::kRememberedLoginUnavailable);
  c = {"upload_admin_attachment", "main", json::object(), {}, nullptr};
  EXPECT_EQ(std::get<Reply>(bare.dispatch(c)).error, texts::kUploadUnavailable);
}

TEST_F(CommandBridgeTest, AServiceFailingWithoutASentenceStillGetsOne) {
  class BrokenStore : public RecordingStore {
   public:
    std::optional<RememberedLogin> read(const std::string&, const std::string&) override {
      throw std::runtime_error("secret service vanished");
    }
  };
  CommandBridge broken{HostServices{std::make_shared<BrokenStore>(), nullptr}, queue,
                       BridgeHooks{}};
  const auto d = broken.dispatch({"read_remembered_login", "login", kLoginArgs, {}, nullptr});
  EXPECT_EQ(std::get<Reply>(d).error, "桌面命令 read_remembered_login 执行失败，请稍后重试。");
}

TEST_F(CommandBridgeTest, ExitWorksFromEitherWindowAndSendsNoReply) {
  EXPECT_TRUE(std::holds_alternative<Exiting>(call("exit_app", "login")));
  EXPECT_TRUE(std::holds_alternative<Exiting>(call("exit_app", "main")));
  EXPECT_EQ(exits, 2);
}

TEST_F(CommandBridgeTest, JumpListCommands) {
  EXPECT_EQ(reply("get_pending_windows_jump_list_action", "main").value, nullptr);
  queue->queue("open-home");
  queue->queue("open-quotes");
  EXPECT_EQ(reply("get_pending_windows_jump_list_action", "main").value,
            json({{"id", "2"}, {"action", "open-quotes"}}));
  EXPECT_EQ(reply("acknowledge_windows_jump_list_action", "main", {{"id", "1"}}).value, false);
  for (const std::string& bad : {std::string("abc"), std::string(33, '1'), std::string()}) {
    EXPECT_EQ(reply("acknowledge_windows_jump_list_action", "main", {{"id", bad}}).error,
              "Windows 任务栏菜单动作编号无效");
  }
  EXPECT_EQ(reply("acknowledge_windows_jump_list_action", "main", {{"id", "2"}}).value, true);
  queue->queue("open-home");
  EXPECT_TRUE(reply("clear_pending_windows_jump_list_action", "main").ok);
  EXPECT_EQ(queue->peek(), std::nullopt);
}

TEST_F(CommandBridgeTest, ReplaceRunsInTheBackgroundWithTheNormalisedList) {
  const auto d = call("replace_windows_jump_list_tasks", "main",
                      {{"actions",
                        {"open-audit-logs", "open-home", "open-quotes", "open-withdrawals",
                         "open-acceptance", "open-home"}}});
  ASSERT_TRUE(std::holds_alternative<BackgroundTask>(d));
  EXPECT_TRUE(replaced.empty());
  EXPECT_TRUE(runBackground(std::get<BackgroundTask>(d)).ok);
  EXPECT_EQ(replaced, (std::vector<std::vector<std::string>>{
                          {"open-home", "open-acceptance", "open-quotes", "open-withdrawals"}}));
  EXPECT_EQ(reply("replace_windows_jump_list_tasks", "main",
                  {{"actions", std::vector<std::string>(33, "open-home")}})
                .error,
            "Windows 任务栏菜单动作数量无效");
}

TEST_F(CommandBridgeTest, BackgroundFailuresBecomeTheCommandsText) {
  CommandBridge failing{HostServices{}, queue,
                        BridgeHooks{nullptr, [](const std::vector<std::string>&) {
                                      throw std::runtime_error("COM failure");
                                    }}};
  CommandCall c{
      "replace_windows_jump_list_tasks", "main", {{"actions", {"open-home"}}}, {}, nullptr};
  const auto d = failing.dispatch(c);
  EXPECT_EQ(runBackground(std::get<BackgroundTask>(d)).error, "Windows 任务栏菜单更新任务异常终止");
}

TEST_F(CommandBridgeTest, UploadCarriesRawBytesAndHeaders) {
  CommandCall c;
  c.command = "upload_admin_attachment";
  c.windowLabel = "main";
  c.headers = {{"x-krov-upload-url", "http://127.0.0.1:10337/admin/x?filename=a&mime=b"},
               {"x-krov-upload-authorization", "Bearer t"}};
  const std::string bytes("\0\x01raw", 5);
  c.body = std::make_shared<const std::vector<std::byte>>(
      reinterpret_cast<const std::byte*>(bytes.data()),
      reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
  const auto d = bridge.dispatch(c);
  ASSERT_TRUE(std::holds_alternative<BackgroundTask>(d));
  const Reply r = runBackground(std::get<BackgroundTask>(d));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["body"].get<std::string>(), bytes);
  EXPECT_EQ(r.value["headers"], json::parse(R"([["x-auth","Bearer t"]])"));
  EXPECT_EQ(r.value["status"], 201);
  c.headers.clear();
  EXPECT_EQ(runBackground(std::get<BackgroundTask>(bridge.dispatch(c))).error,
            texts::kUploadAborted);
}

}  // namespace
}  // namespace krov::bridge
