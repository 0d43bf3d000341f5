/*
 * Builds the text of the user's launcher desktop entry from the installed one. mainGroupLines
 * keeps the lines of the installed entry's first [Desktop Entry] group, minus the Exec, TryExec
 * and Actions keys. userDesktopEntry then appends its own TryExec, Exec and Actions keys, followed
 * by one [Desktop Action] group per shown action. Every value passes through escapeEntryValue.
 * Exec arguments are also quoted by quoteExecArgument.
 */
#include "windows_jump_list/desktop_entry.h"

#include <stdexcept>
#include <vector>

#include "windows_jump_list/jump_list_queue.h"

namespace krov::jump_list {
namespace {

constexpr std::string_view kMainGroup = "[Desktop Entry]";
// Keys of the installed entry that the user's entry states itself.
constexpr std::string_view kReplacedKeys[] = {"Exec", "TryExec", "Actions"};

// Only spaces and tabs count as blank. A line made only of them trims to an empty view.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A line without '=' is never dropped, so comments and blank lines are kept. The key is trimmed,
// so "Exec = x" is dropped too.
bool isReplacedKey(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) {
    return false;
  }
  const auto key = trim(line.substr(0, equals));
  for (auto replaced : kReplacedKeys) {
    if (key == replaced) {
      return true;
    }
  }
  return false;
}

// The lines of the main group without its header, trailing blank lines dropped.
std::vector<std::string_view> mainGroupLines(std::string_view entry) {
  std::vector<std::string_view> lines;
  bool inMain = false;
  bool found = false;
  std::size_t pos = 0;
  // Using "<=" lets the last line be read even without a final newline. An entry ending in '\n'
  // yields one extra empty line, which the trailing-blank loop removes.
  while (pos <= entry.size()) {
    auto end = entry.find('\n', pos);
    if (end == std::string_view::npos) {
      end = entry.size();
    }
    auto line = entry.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    pos = end + 1;
    // Once the main group has been left, every later header is skipped, even a second [Desktop
    // Entry]. So only the first main group's lines are kept. Groups before it are ignored.
    if (line.starts_with('[')) {
      if (found && !inMain) {
        continue;
      }
      inMain = trim(line) == kMainGroup;
      found = found || inMain;
      continue;
    }
    if (inMain && !isReplacedKey(line)) {
      lines.push_back(line);
    }
  }
  if (!found) {
    throw std::invalid_argument("the installed desktop entry has no [Desktop Entry] group");
  }
  // Trailing blank lines are dropped so the appended keys follow the copied lines directly.
  while (!lines.empty() && trim(lines.back()).empty()) {
    lines.pop_back();
  }
  return lines;
}

// Only the program is quoted here. The argument is appended as given, so callers quote it first or
// pass a field code.
std::string execValue(std::string_view program, std::string_view argument) {
  std::string exec = quoteExecArgument(program);
  exec += ' ';
  exec += argument;
  return escapeEntryValue(exec);
}

}  // namespace

std::string escapeEntryValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Only a leading space becomes "\s": " a b" gives "\sa b".
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string quoteExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string doubled;
  for (const char c : argument) {
    doubled += c;
    // '%' is doubled before the reserved-character check: "50%" gives "50%%" and is returned
    // unquoted.
    if (c == '%') {
      doubled += '%';
    }
  }
  // An empty argument is never returned bare; it becomes "\"\"".
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string_view::npos) {
    return doubled;
  }
  std::string quoted = "\"";
  for (const char c : doubled) {
    // Inside the quotes, '"', '`', '$' and '\' get a backslash: a"b gives "a\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string userDesktopEntry(std::string_view installedEntry, std::string_view program,
                             std::span<const std::string> actions) {
  std::vector<const ActionInfo*> shown;
  for (const auto& action : actions) {
    // Unknown names are skipped, and duplicates are not removed here.
    if (auto i = actionIndex(action)) {
      shown.push_back(&kActions[*i]);
    }
  }
  if (shown.empty()) {
    for (const auto& info : kActions) {
      if (info.category == Category::Common) {
        shown.push_back(&info);
      }
    }
  }

  std::string text = "# Written by KROV Admin: the quick actions of the signed-in operator.\n";
  text += kMainGroup;
  text += '\n';
  for (auto line : mainGroupLines(installedEntry)) {
    text += line;
    text += '\n';
  }
  // Desktops hide an entry whose TryExec is gone, so a removed package leaves no launcher.
  text += "TryExec=" + escapeEntryValue(program) + '\n';
  // %U is left unquoted so the launcher can substitute it as a field code.
  text += "Exec=" + execValue(program, "%U") + '\n';
  text += "Actions=";
  for (const auto* info : shown) {
    text += info->name;
    text += ';';
  }
  text += '\n';
  for (const auto* info : shown) {
    text += "\n[Desktop Action ";
    text += info->name;
    text += "]\nName=" + escapeEntryValue(info->label) + '\n';
    text += "Exec=" +
            execValue(program,
                      quoteExecArgument(std::string(kArgumentPrefix) + std::string(info->name))) +
            '\n';
  }
  return text;
}

}  // namespace krov::jump_list
