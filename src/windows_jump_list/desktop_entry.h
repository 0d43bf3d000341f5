#pragma once

// The Linux counterpart of the taskbar jump list: the launcher's desktop entry, whose desktop
// actions a dock shows on the program's icon. The text is built here; writing it is the
// platform's.

#include <span>
#include <string>
#include <string_view>

namespace krov::jump_list {

inline constexpr std::string_view kDesktopFileName = "com.krov.admin.desktop";

// A string value escaped by the desktop-entry rules (\\, \n, \t, \r, and a leading space).
std::string escapeEntryValue(std::string_view value);

// One argument of an Exec key: quoted when it holds a reserved character, with "%" doubled so
// that it is never read as a field code. The result still needs escapeEntryValue.
std::string quoteExecArgument(std::string_view argument);

// The user's entry for the launcher: the installed entry's [Desktop Entry] group with its
// TryExec and Exec naming `program` and its Actions the given (normalised) actions; the common
// actions when there are none, as after signing out. Throws std::invalid_argument when the
// installed entry has no [Desktop Entry] group.
std::string userDesktopEntry(std::string_view installedEntry, std::string_view program,
                             std::span<const std::string> actions);

}  // namespace krov::jump_list
