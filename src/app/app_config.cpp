/*
 * Builds the host's fixed identity and window table, and decides which window a second launch
 * brings forward.
 */
#include "app/app_config.h"

namespace krov::app {

// Linear search that returns the first window with this label, or nullptr; the pointer holds only
// while windows is unchanged.
const WindowSpec* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) {
      return &w;
    }
  }
  return nullptr;
}

AppConfig buildConfig() {
  AppConfig config;
  config.identity = {"KROV Admin",     "0.2.4",
                     "com.krov.admin", "KROV Admin desktop application",
                     "KROV",           "krov-admin-desktop"};
  config.appOrigin = "krov://app";

  WindowSpec login;
  login.label = std::string(kLoginLabel);
  login.startPage = "index.html#/login";
  login.title = "登录 · 岚澈电竞管理后台";
  // Equal size, minimum and maximum, plus resizable=false, pin the sign-in window at 440×616.
  login.size = {440, 616};
  login.minSize = {440, 616};
  login.maxSize = Size{440, 616};
  login.resizable = false;
  login.maximizable = false;
  login.visible = true;
  login.focused = true;

  WindowSpec main;
  main.label = std::string(kMainLabel);
  main.startPage = "index.html#/home";
  main.title = "岚澈电竞管理后台";
  main.size = {1400, 860};
  main.minSize = {960, 640};

  config.windows = {login, main};

  return config;
}

std::optional<std::string_view> windowToBringForward(WindowPresence main, WindowPresence login) {
  if (main.exists && main.visible) {
    return kMainLabel;
  }
  // Reached when main is absent or hidden. Login is chosen whether it is visible or not, e.g. main
  // hidden and login hidden gives "login".
  if (login.exists) {
    return kLoginLabel;
  }
  return std::nullopt;
}

}  // namespace krov::app
