// The permission dialog and the remembered answers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/engine/core.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/stored_settings.h"
#include "platform/engine/ui.h"
#include "platform/permissions.h"

namespace pelangi {
namespace {

// Granted and DeniedForever survive a restart. Denied lives only in memory: Save leaves it out,
// and RequestUserPermission treats it like no answer and asks again.
enum class Answer { Granted, Denied, DeniedForever };

struct Answers {
  // Doubles as the cache key: Load compares it with the current data folder to decide whether the
  // map is still valid.
  std::string dir;  // folder the map was read from
  std::map<std::string, Answer> byName;
};

std::string FileIn(const std::string& dir) { return (std::filesystem::path(dir) / "permissions").string(); }

// Returns the one shared map, reading the file only when the data folder differs from the one last
// read. Answers of the former folder are dropped first, so they cannot leak into the new one. A
// line without a tab or with an unknown value is skipped.
Answers& Load() {
  static Answers a;
  const std::string dir = StoredSettings::DataDir();
  if (a.dir == dir) return a;
  a.dir = dir;
  a.byName.clear();
  std::ifstream in(FileIn(dir));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string value = line.substr(tab + 1);
    if (value == "granted") a.byName[line.substr(0, tab)] = Answer::Granted;
    else if (value == "denied-forever") a.byName[line.substr(0, tab)] = Answer::DeniedForever;
  }
  return a;
}

// Written to a new file, synced, then renamed over the old one, so a crash leaves one or the
// other whole.
void Save(const Answers& a) {
  // The temporary file sits in the same folder, because a rename replaces its target in one step
  // only within one filesystem.
  const std::string path = FileIn(a.dir), temp = path + ".new";
  {
    // The inner block closes the stream at its end, so the buffered lines are handed to the system
    // before the file is synced below.
    std::ofstream out(temp, std::ios::trunc);
    for (const auto& [name, answer] : a.byName)
      if (answer != Answer::Denied) out << name << '\t' << (answer == Answer::Granted ? "granted" : "denied-forever") << '\n';
    if (!out) {
      Log::Warning("Permissions: could not save the answer in " + path);
      return;
    }
  }
  // Without this sync the rename could reach the disk ahead of the contents, and a crash would
  // leave a short or empty file under the final name.
  if (int fd = ::open(temp.c_str(), O_RDONLY); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // With an error_code the rename reports failure instead of throwing. The answer then still holds
  // in memory for this run.
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) Log::Warning("Permissions: could not save the answer in " + path + " (" + ec.message() + ")");
}

Ref<GameObject> g_dialog;

std::string Describe(const std::string& permission) {
  if (permission == Permission::PostNotifications) return "Allow Pelangi Town to send you notifications?";
  return "Allow Pelangi Town to use " + permission + "?";
}

// The callback comes last on purpose: by then IsDialogShowing is false and
// HasUserAuthorizedPermission gives the new answer, and a callback that requests another
// permission does not get its new dialog destroyed here.
void Answered(const std::string& permission, Answer answer, const PermissionCallbacks& cb) {
  if (g_dialog) Destroy(g_dialog.get());
  g_dialog = nullptr;
  Answers& a = Load();
  a.byName[permission] = answer;
  Save(a);
  const auto& fn = answer == Answer::Granted  ? cb.PermissionGranted
                   : answer == Answer::Denied ? cb.PermissionDenied
                                              : cb.PermissionDeniedAndDontAskAgain;
  if (fn) fn(permission);
}

}  // namespace

bool Permission::HasUserAuthorizedPermission(const std::string& permission) {
  auto& a = Load().byName;
  auto it = a.find(permission);
  return it != a.end() && it->second == Answer::Granted;
}

void Permission::RequestUserPermission(const std::string& permission, PermissionCallbacks cb) {
  auto& known = Load().byName;
  // A plain Denied falls through to the dialog, so a player who refused once can be asked again.
  if (auto it = known.find(permission); it != known.end() && it->second != Answer::Denied) {
    const Answer answer = it->second;
    // The lambda carries its own copies, since the map entry may be gone by the time it runs, for
    // instance after ForgetAnswers.
    MainThread::Post([permission, answer, cb] {
      const auto& fn = answer == Answer::Granted ? cb.PermissionGranted : cb.PermissionDeniedAndDontAskAgain;
      if (fn) fn(permission);
    });
    return;
  }
  if (g_dialog) Destroy(g_dialog.get());  // one question at a time: the newer one wins

  GameObject* canvas = Widgets::CreateCanvas("PermissionDialog", 900);
  SurviveSceneLoads(canvas);  // the question stays until answered, whatever scene loads
  g_dialog = canvas;
  Image* shade = Widgets::CreateImage("PermissionShade", canvas->transform(), Color(0, 0, 0, 0.55f));
  shade->GetComponent<RectTransform>()->SetFullStretch();
  Image* box = Widgets::CreateImage("PermissionBox", canvas->transform(), Color(1.f, 1.f, 1.f, 1.f));
  box->GetComponent<RectTransform>()->SetRect({0.5f, 0.5f}, {0, 0}, {640, 340});
  Text* question = Widgets::CreateText("PermissionText", box->transform(), Describe(permission), 30,
                                       TextAnchor::MiddleCenter, Color(0.13f, 0.13f, 0.2f, 1.f));
  question->GetComponent<RectTransform>()->SetRect({0.5f, 1.f}, {0, -90}, {580, 120});
  struct Choice {
    const char* name;
    const char* label;
    Answer answer;
    glm::vec2 pos;
    glm::vec2 size;
  };
  // The two upper buttons are 260 wide and 300 apart, which leaves a gap of 40 and makes them span
  // 560 together, the width of the third.
  const Choice choices[] = {{"PermissionAllow", "Allow", Answer::Granted, {-150, 120}, {260, 70}},
                            {"PermissionDeny", "Don't allow", Answer::Denied, {150, 120}, {260, 70}},
                            {"PermissionDenyForever", "Don't allow, don't ask again", Answer::DeniedForever, {0, 36}, {560, 60}}};
  for (const Choice& c : choices) {
    Button* b = Widgets::CreateButton(c.name, box->transform(), c.label,
                                      c.answer == Answer::Granted ? Color(1.f, 0.78f, 0.2f, 1.f) : Color(0.9f, 0.9f, 0.92f, 1.f));
    b->GetComponent<RectTransform>()->SetRect({0.5f, 0.f}, c.pos, c.size);
    // Copied out because c refers to the local array, which no longer exists when the button is
    // clicked.
    const Answer answer = c.answer;
    b->onClick.AddListener([permission, answer, cb] { Answered(permission, answer, cb); });
  }
}

bool Permission::IsDialogShowing() { return bool(g_dialog); }

// Goes through Load so that the file removed belongs to the current data folder. An open question
// is closed without calling its callbacks.
void Permission::ForgetAnswers() {
  Answers& a = Load();
  a.byName.clear();
  std::error_code ec;
  std::filesystem::remove(FileIn(a.dir), ec);
  if (g_dialog) Destroy(g_dialog.get());
  g_dialog = nullptr;
}

}  // namespace pelangi
