// The device and the app around the game: opening links, quitting, the device's id and
// whether it is online.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pelangi {

class App {
 public:
  // Opens a link in the system's handler (desktop: xdg-open, started without a shell). Only
  // http, https, mailto and market links are opened; others are refused with a warning.
  // market://details?id=X opens its store page on the web on desktop. False when refused or
  // when the launcher cannot start. Every call is recorded, opened or not.
  static bool OpenURL(const std::string& url);
  static const std::vector<std::string>& openedUrls();
  static void ClearOpenedUrls();
  // Replaces the launcher (tests); null restores xdg-open. Gets the URL to open.
  using OpenUrlHandler = std::function<bool(const std::string& url)>;
  static void SetOpenUrlHandler(OpenUrlHandler handler);
  static bool IsOpenableUrl(const std::string& url);
  static void Quit();  // ends the game after this frame
};

class Device {
 public:
  // A stable id of this installation: 32 hex digits, made once from random bytes and kept in
  // the data folder (file "device_id"), so it survives restarts and clearing the settings.
  static std::string UniqueId();
  static bool HasInternet();              // true unless PELANGI_OFFLINE=1 or set otherwise
  static void SetHasInternet(bool online);  // overrides the environment (tests)
  static void ClearInternetOverride();
  static void ForgetCachedId();           // the next UniqueId() reads the folder again (tests)
};

}  // namespace pelangi
