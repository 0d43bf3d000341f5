#pragma once

// The host's fixed configuration: identity and window table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krov::app {

struct Identity {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string description;
  std::string authors;
  std::string packageName;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowSpec {
  std::string label;
  std::string startPage;  // relative to the app origin, e.g. "index.html#/login"
  std::string title;
  Size size;
  Size minSize;
  std::optional<Size> maxSize;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;
  bool focused = false;
  bool decorated = false;
  bool centered = true;
  bool shadow = true;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowSpec> windows;  // in creation order
  // The updater's settings are build settings of src/updater.
  std::string appOrigin;  // the pages' origin; local storage is keyed by it

  const WindowSpec* window(std::string_view label) const;
};

inline constexpr std::string_view kLoginLabel = "login";
inline constexpr std::string_view kMainLabel = "main";

// Throws std::runtime_error when the configuration cannot be built.
AppConfig buildConfig();

// The window a second launch brings forward: main when visible, else sign-in when visible,
// else sign-in when it exists at all.
struct WindowPresence {
  bool exists = false;
  bool visible = false;
};
std::optional<std::string_view> windowToBringForward(WindowPresence main, WindowPresence login);

}  // namespace krov::app
