// Command-line arguments of a second launch: the host's options and the jump-list action they
// may carry. Any argument list is parsed without failing; a queued action is always one the
// jump list knows.
#include "app/host_options.h"
#include "bridge/command_error.h"
#include "fuzz_input.h"
#include "windows_jump_list/jump_list_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto args = fuzz::fields(fuzz::asText(data, size), 32);
  app::parseHostOptions(args, true);
  app::parseHostOptions(args, false);
  if (const auto action = jump_list::actionFromArguments(args)) {
    fuzz::require(jump_list::actionIndex(*action).has_value());
  }
  jump_list::ActionQueue queue("com.krov.admin");
  if (const auto pending = queue.queueFromArguments(args)) {
    fuzz::require(jump_list::isValidActionId(pending->id));
    fuzz::require(queue.acknowledge(pending->id));
  }
  try {
    jump_list::normaliseActions(args);
  } catch (const CommandError&) {
  }
  return 0;
}
