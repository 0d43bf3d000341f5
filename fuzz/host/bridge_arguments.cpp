// Bridge calls from the pages: any command name, window and argument JSON (or raw body with
// headers for the upload) ends in a reply, a background task or the exit, never a crash.
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

#include "bridge/command_bridge.h"
#include "fuzz_input.h"

namespace {

using namespace krov;

class Store : public RememberedLoginService {
 public:
  // Echoes every requested account back, with the second field true for even-length names, so both
  // values reach the bridge.
  std::vector<RememberedAccount> list(const std::string&,
                                      const std::vector<std::string>& accounts) override {
    std::vector<RememberedAccount> out;
    for (const auto& a : accounts) out.push_back({a, a.size() % 2 == 0});
    return out;
  }
  std::optional<RememberedLogin> read(const std::string&, const std::string& account) override {
    if (account.empty()) return std::nullopt;
    return RememberedLogin{account, "pw"};
  }
  void save(const std::string&, const std::string&, const std::string& password) override {
    // An empty password gives the bridge a CommandError to report.
    if (password.empty()) throw CommandError("empty");
  }
  void clear(const std::string&, const std::string&) override {}
};

class Uploader : public AttachmentUploader {
 public:
  NativeUploadResponse upload(const std::optional<std::string>& url,
                              const std::optional<std::string>&,
                              std::span<const std::byte> body) override {
    // A missing URL throws an exception that is not a CommandError; otherwise the body is echoed
    // back with status 201.
    if (!url) throw std::logic_error("no url");
    return {std::string(reinterpret_cast<const char*>(body.data()), body.size()), {}, 201, ""};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto table = bridge::commandTable();
  // Byte 0 picks a command by index into the table. Past its end, the first NUL-separated field of
  // the rest becomes the command name, so unknown names are tried too.
  const auto commandPick = data[0];
  const auto windowPick = data[1];
  const auto rest = fuzz::asText(data + 2, size - 2);

  bridge::CommandCall call;
  call.command = commandPick < table.size() ? std::string(table[commandPick].name)
                                            : std::string(fuzz::fields(rest, 2).front());
  // Byte 1 modulo 3 chooses the login label, the main label or an unknown label.
  call.windowLabel = windowPick % 3 == 0 ? "login" : windowPick % 3 == 1 ? "main" : "other";
  if (call.command == "upload_admin_attachment") {
    // Header lines "name: value" up to an empty line, then the body.
    const auto end = rest.find("\n\n");
    const auto head = rest.substr(0, end);
    std::size_t start = 0;
    while (start < head.size()) {
      // On the last line find returns npos and substr clamps to the end; start then steps past
      // head.size(), which ends the loop.
      const auto line = head.substr(start, head.find('\n', start) - start);
      const auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        // Lines without a colon are dropped. The value keeps everything after the colon, including
        // a leading space.
        call.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
      }
      start += line.size() + 1;
    }
    // With no blank line, the whole rest counts as headers and the body is empty.
    const auto body = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    auto bytes = std::make_shared<std::vector<std::byte>>(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) (*bytes)[i] = std::byte(body[i]);
    call.body = std::move(bytes);
  } else {
    // Parsing without exceptions turns broken JSON into a discarded value instead of ending the
    // run.
    call.args = nlohmann::json::parse(rest, nullptr, false);
  }

  int exits = 0;
  // The exit hook counts calls; the second hook ignores its list.
  bridge::CommandBridge bridge(
      HostServices{std::make_shared<Store>(), std::make_shared<Uploader>()},
      std::make_shared<jump_list::ActionQueue>("com.krov.admin"),
      bridge::BridgeHooks{[&exits] { ++exits; }, [](const std::vector<std::string>&) {}});
  auto dispatched = bridge.dispatch(call);
  // Background tasks run to completion here. Every reply, direct or from a task, must be a success
  // or carry an error text.
  if (auto* task = std::get_if<bridge::BackgroundTask>(&dispatched)) {
    const auto reply = bridge::runBackground(*task);
    fuzz::require(reply.ok || !reply.error.empty());
  } else if (auto* reply = std::get_if<bridge::Reply>(&dispatched)) {
    fuzz::require(reply->ok || !reply->error.empty());
  } else {
    // Neither a task nor a reply: the dispatch must have called the exit hook exactly once.
    fuzz::require(exits == 1);
  }
  return 0;
}
