/*
 * Hands links to a handler or to xdg-open, reports whether the device counts as online, and keeps
 * an installation id in a file. A link is recorded first, then checked, then rewritten if it names
 * a store page, and only then launched. The id comes from memory, then from the file, then from
 * fresh random bytes. The globals below hold all of this state without a lock, so callers must
 * keep to one thread.
 */
#include "platform/engine/device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "platform/engine/engine_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/stored_settings.h"

extern char** environ;

namespace pelangi {
namespace {

std::vector<std::string> g_opened;
App::OpenUrlHandler g_handler;
// Empty means no override, so HasInternet asks the environment.
std::optional<bool> g_online;
// g_id counts only for the folder in g_idDir; when the data folder changes, UniqueId looks in the
// new one.
std::string g_id, g_idDir;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True means only that the process started: its exit status is collected and dropped.
bool LaunchXdgOpen(const std::string& url) {
  std::string prog = "xdg-open";
  // argv takes writable char pointers, hence the local copies.
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Log::Warning("OpenURL: cannot start xdg-open to open " + url);
    return false;
  }
  // Reap it in the background so no zombie stays behind; the game does not wait for it.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool IsHexId(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string NewId() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string id;
  // One random byte gives two digits: 0xA7 adds 'a' (10) and then '7', so 16 rounds make the 32
  // that IsHexId demands.
  for (int i = 0; i < 16; ++i) {
    unsigned b = rd() & 0xFFu;
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

}  // namespace

bool App::IsOpenableUrl(const std::string& url) {
  if (url.empty() || url.size() > 8192) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;  // no spaces or controls
  std::string l = Lower(url.substr(0, std::min<size_t>(url.size(), 16)));
  auto starts = [&](const char* p) { return l.rfind(p, 0) == 0; };
  if (starts("http://")) return url.size() > 7;
  if (starts("https://")) return url.size() > 8;
  if (starts("mailto:")) return url.size() > 7;
  if (starts("market://")) return url.size() > 9;
  return false;
}

bool App::OpenURL(const std::string& url) {
  g_opened.push_back(url);
  if (!IsOpenableUrl(url)) {
    Log::Warning("OpenURL: refused '" + url + "' (only http, https, mailto and market links open)");
    return false;
  }
  std::string target = url;
  const std::string market = "market://details?";
  if (Lower(url).rfind(market, 0) == 0)  // no store app on desktop: its page on the web
    target = "https://play.google.com/store/apps/details?" + url.substr(market.size());
  if (g_handler) return g_handler(target);
  return LaunchXdgOpen(target);
}

const std::vector<std::string>& App::openedUrls() { return g_opened; }
void App::ClearOpenedUrls() { g_opened.clear(); }
void App::SetOpenUrlHandler(OpenUrlHandler h) { g_handler = std::move(h); }
void App::Quit() { Engine::RequestQuit(); }

std::string Device::UniqueId() {
  namespace fs = std::filesystem;
  std::string dir = StoredSettings::DataDir();
  if (dir.empty()) dir = StoredSettings::DefaultDataDir();
  if (!g_id.empty() && g_idDir == dir) return g_id;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = fs::path(dir) / "device_id";
  std::string id;
  if (std::ifstream in(file); in) {
    std::getline(in, id);
    // getline drops the newline but leaves the carriage return of a file saved with CRLF endings,
    // which would fail the length check.
    if (!id.empty() && id.back() == '\r') id.pop_back();
    if (!IsHexId(id)) {
      // Keep the damaged file for whoever looks into it; the account it named may matter.
      fs::path aside = file;
      aside += ".corrupt";
      fs::rename(file, aside, ec);
      Log::Error("device id: " + file.string() + " is damaged; kept as " + aside.string() +
                 " and a new id was made");
      id.clear();
    }
  }
  if (id.empty()) {
    id = NewId();
    fs::path tmp = file;
    tmp += ".tmp";
    bool ok = false;
    {
      // The id goes to a temporary file that is renamed into place, so a failed write never leaves
      // half an id under the real name. The block closes the stream before the rename.
      std::ofstream out(tmp, std::ios::trunc);
      out << id << "\n";
      // Flushing brings write errors out before the stream state is read.
      out.flush();
      ok = bool(out);
    }
    if (ok) fs::rename(tmp, file, ec);
    if (!ok || ec)
      Log::Error("device id: cannot save it in " + dir + "; it will change on the next start");
  }
  // Cached even when saving failed, so the id stays the same for the rest of this run.
  g_id = id;
  g_idDir = dir;
  return id;
}

bool Device::HasInternet() {
  if (g_online) return *g_online;
  const char* off = std::getenv("PELANGI_OFFLINE");
  return !(off && std::string(off) == "1");
}
void Device::SetHasInternet(bool online) { g_online = online; }
void Device::ClearInternetOverride() { g_online.reset(); }
void Device::ForgetCachedId() {
  g_id.clear();
  g_idDir.clear();
}

}  // namespace pelangi
