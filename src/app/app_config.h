#pragma once

// The host's fixed configuration: identity, window table and updater settings.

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

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  std::string windowsInstallMode;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowSpec> windows;  // in creation order
  UpdaterSettings updater;
  std::string appOrigin;  // the pages' origin; local storage is keyed by it

  const WindowSpec* window(std::string_view label) const;
};

inline constexpr std::string_view kLoginLabel = "login";
inline constexpr std::string_view kMainLabel = "main";

// Throws std::runtime_error when the build settings do not make a usable configuration.
AppConfig buildConfig();

// The window a second launch brings forward: main when visible, else sign-in when visible,
// else sign-in when it exists at all.
struct WindowPresence {
  bool exists = false;
  bool visible = false;
};
std::optional<std::string_view> windowToBringForward(WindowPresence main, WindowPresence login);

}  // namespace krov::app
