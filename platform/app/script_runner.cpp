#include "platform/app/script_runner.h"

#include "platform/app/terminal_text.h"

#include <chrono>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/engine/animation.h"
#include "platform/engine/app_state.h"
#include "platform/engine/assets.h"
#include "platform/engine/engine_loop.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui/ui_bridge.h"

namespace pelangi {
namespace {

constexpr float kRefW = 1280.f, kRefH = 720.f;
constexpr int kFinger = 0;  // the script's touches are the mouse's
constexpr size_t kShownChars = 200;  // of a line or a word quoted in an error

// A piece of the script in an error message: one line, bounded, no raw control bytes.
std::string Shown(std::string_view text) { return TerminalText(text, kShownChars); }

// Text of nothing but spaces gives an empty string. The casts matter because isspace is undefined
// for a negative char, which a non-ASCII byte can be.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Runs of whitespace count as one gap, so the original spacing is lost here; arguments that must
// keep it go through Rest instead.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The number must fill the whole word, so "1.5s" is refused. The finite check is needed because
// from_chars also accepts "inf" and "nan".
bool ToFloat(const std::string& s, float& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// The text after the command word, as written (for names, text and files).
std::string Rest(const std::string& line, const std::string& word) {
  // The line is already trimmed and the word is its first, so the match is at the start even if
  // the word occurs again later.
  size_t at = line.find(word);
  return Trim(std::string_view(line).substr(at + word.size()));
}

std::string FormatNumber(double v, int decimals) {
  // With 2 decimals the limit is 0.005: -0.004 would print as "-0.00", so it becomes plain zero
  // first.
  if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;  // no "-0.00"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  // Bytes are read as unsigned so that those of 0x80 and above fail the control-character test
  // below and pass through unchanged, which keeps UTF-8 text intact.
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (ch < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else {
          out += char(ch);
        }
    }
  }
  return out + "\"";
}

// Moves an object to a script's pose; a body goes with it and stops.
void Place(GameObject& go, const ScriptRunner::Command& c) {
  Transform* t = go.transform();
  t->SetPosition(c.pos);
  // Without a yaw the object keeps its rotation; with one, pitch and roll are set to zero as well.
  if (c.hasYaw) t->SetRotation(EulerToQuat(glm::vec3(0.f, c.yaw, 0.f)));
  if (auto* body = go.GetComponent<Rigidbody>()) {
    // The body goes there now, so this frame's physics starts from the new pose.
    Physics::SyncTransforms();
    body->SetVelocity(glm::vec3(0.f));
    body->SetAngularVelocityRadians(glm::vec3(0.f));
  }
}

}  // namespace

// An active match is returned as soon as it is met; the first inactive one is only remembered in
// case no active one turns up. Objects already marked for destruction are passed over. Null means
// no match.
GameObject* ScriptRunner::FindObject(std::string_view name) {
  constexpr std::string_view kTag = "tag:";
  // substr stops at the end of a shorter name, so a name of fewer than four characters simply
  // fails the comparison.
  if (name.substr(0, kTag.size()) == kTag) return GameObject::FindWithTag(name.substr(kTag.size()));
  GameObject* inactive = nullptr;
  for (GameObject* go : detail::AllObjects()) {
    if (go->destroyRequested() || go->name != name) continue;
    if (go->activeInHierarchy()) return go;
    if (!inactive) inactive = go;
  }
  return inactive;
}

// Builds the line from left to right, adding the optional parts last. At most one of state and
// text appears: an animator is tried first, then an input field, then a text widget, and the first
// found ends the line.
std::string ScriptRunner::ReportLine(std::string_view name) {
  std::string line = "report " + std::string(name);
  GameObject* go = FindObject(name);
  if (!go) return line + " missing";
  const Transform* t = go->transform();
  const glm::vec3 p = t->position();
  line += Format(" active={0} pos={1},{2},{3} yaw={4}", go->activeInHierarchy() ? 1 : 0,
                 FormatNumber(p.x, 2), FormatNumber(p.y, 2), FormatNumber(p.z, 2),
                 FormatNumber(t->eulerAngles().y, 1));
  if (auto* body = go->GetComponent<Rigidbody>())
    line += " speed=" + FormatNumber(glm::length(body->velocity()), 2);
  if (auto* animator = go->GetComponentInChildren<Animator>(true))
    return line + " state=" + animator->GetCurrentStateName(0);
  if (auto* field = go->GetComponent<InputField>()) return line + " text=" + JsonString(field->text);
  if (auto* text = go->GetComponent<Text>()) return line + " text=" + JsonString(text->text);
  return line;
}

// The two axes scale separately and y is flipped. On a 1920x1080 screen, (640, 180) gives x = 640
// * 1920 / 1280 = 960 and y = 1080 - 180 * 1080 / 720 = 810.
glm::vec2 ScriptRunner::ReferenceToScreen(float x, float y) {
  float w = float(Input::screenWidth()), h = float(Input::screenHeight());
  return {x * w / kRefW, h - y * h / kRefH};
}

bool ScriptRunner::Parse(const std::string& source, const std::string& fileName,
                         std::vector<Command>& out, std::string& error) {
  out.clear();
  std::istringstream in(source);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto bad = [&](const std::string& why) {
      error = Shown(fileName) + ":" + std::to_string(lineNo) + ": " + why + ": " + Shown(line);
      return false;
    };
    std::vector<std::string> w = Split(line);
    const std::string& op = w[0];
    Command c;
    c.line = lineNo;
    c.text = line;
    auto seconds = [&](const std::string& s, float& v) {
      return ToFloat(s, v) && v >= 0.f;
    };
    auto refPoint = [&](const std::string& sx, const std::string& sy, float& x, float& y) {
      return ToFloat(sx, x) && ToFloat(sy, y) && x >= 0 && y >= 0 && x <= kRefW && y <= kRefH;
    };
    if (op == "wait") {
      c.op = Op::Wait;
      if (w.size() != 2 || !seconds(w[1], c.seconds)) return bad("wait needs SECONDS (a number, 0 or more)");
    } else if (op == "frames") {
      c.op = Op::Frames;
      int64_t n = -1;
      if (w.size() == 2) {
        auto r = std::from_chars(w[1].data(), w[1].data() + w[1].size(), n);
        if (r.ec != std::errc() || r.ptr != w[1].data() + w[1].size()) n = -1;
      }
      if (n < 0) return bad("frames needs N (a whole number, 0 or more)");
      c.frames = n;
    } else if (op == "tap") {
      c.op = Op::Tap;
      if (w.size() != 3 || !refPoint(w[1], w[2], c.x1, c.y1))
        return bad("tap needs X Y inside the 1280x720 reference screen");
    } else if (op == "press") {
      c.op = Op::Press;
      c.arg = Rest(line, op);
      if (c.arg.empty()) return bad("press needs the NAME of a widget");
    } else if (op == "hold") {
      c.op = Op::Hold;
      if (w.size() < 3 || !seconds(w.back(), c.seconds)) return bad("hold needs NAME SECONDS");
      std::string body = Rest(line, op);
      c.arg = Trim(std::string_view(body).substr(0, body.rfind(w.back())));
    } else if (op == "drag") {
      c.op = Op::Drag;
      if (w.size() != 6 || !refPoint(w[1], w[2], c.x1, c.y1) || !refPoint(w[3], w[4], c.x2, c.y2) ||
          !seconds(w[5], c.seconds))
        return bad("drag needs X1 Y1 X2 Y2 SECONDS with the points inside the 1280x720 reference screen");
    } else if (op == "key") {
      c.op = Op::Key;
      if (w.size() != 2) return bad("key needs one NAME");
      c.key = KeyFromName(w[1]);
      if (c.key == Key::None) return bad("unknown key '" + Shown(w[1]) + "'");
    } else if (op == "keyhold") {
      c.op = Op::KeyHold;
      if (w.size() != 3 || !seconds(w[2], c.seconds)) return bad("keyhold needs KEY SECONDS");
      for (size_t from = 0; from <= w[1].size();) {
        const size_t plus = std::min(w[1].find('+', from), w[1].size());
        const std::string name = w[1].substr(from, plus - from);
        const Key k = KeyFromName(name);
        if (k == Key::None) return bad("unknown key '" + Shown(name) + "'");
        c.keys.push_back(k);
        from = plus + 1;
      }
      c.key = c.keys.front();
    } else if (op == "waitfor") {
      c.op = Op::WaitFor;
      if (w.size() < 3 || !seconds(w.back(), c.seconds)) return bad("waitfor needs NAME SECONDS");
      std::string body = Rest(line, op);
      c.arg = Trim(std::string_view(body).substr(0, body.rfind(w.back())));
    } else if (op == "place") {
      c.op = Op::Place;
      // NAME is everything before the numbers: four of them when the name still has a word
      // left after taking four, else three.
      auto numbers = [&](size_t from, size_t n, float* out) {
        for (size_t i = 0; i < n; ++i)
          if (!ToFloat(w[from + i], out[i])) return false;
        return true;
      };
      float v[4];
      size_t nameWords = 0;
      if (w.size() >= 6 && numbers(w.size() - 4, 4, v)) {
        nameWords = w.size() - 5;
        c.hasYaw = true;
        c.yaw = v[3];
      } else if (w.size() >= 5 && numbers(w.size() - 3, 3, v)) {
        nameWords = w.size() - 4;
      } else {
        return bad("place needs NAME X Y Z [YAW] (numbers)");
      }
      c.pos = glm::vec3(v[0], v[1], v[2]);
      for (size_t i = 1; i <= nameWords; ++i) c.arg += (i > 1 ? " " : "") + w[i];
    } else if (op == "report") {
      c.op = Op::Report;
      c.arg = Rest(line, op);
      if (c.arg.empty()) return bad("report needs the NAME of an object");
    } else if (op == "type") {
      c.op = Op::Type;
      c.arg = Rest(line, op);
      if (c.arg.empty()) return bad("type needs TEXT");
    } else if (op == "screenshot") {
      c.op = Op::Screenshot;
      c.arg = Rest(line, op);
      if (c.arg.empty()) return bad("screenshot needs FILE");
    } else if (op == "background" || op == "foreground" || op == "quit") {
      c.op = op == "background" ? Op::Background : op == "foreground" ? Op::Foreground : Op::Quit;
      if (w.size() != 1) return bad(op + " takes nothing after it");
    } else {
      return bad("unknown command '" + Shown(op) + "'");
    }
    out.push_back(std::move(c));
  }
  return true;
}

// On failure the runner keeps the commands it had, since they are replaced only after a full
// parse.
bool ScriptRunner::Load(const std::string& path, std::string& error) {
  // Only a regular file is a script: a folder or a device would give an empty or endless one.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = "cannot read the script " + Shown(path) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "the script " + Shown(path) + " is not a file";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  if (f) ss << f.rdbuf();
  if (!f || f.bad()) {
    error = "cannot read the script " + Shown(path);
    return false;
  }
  std::vector<Command> cmds;
  if (!Parse(ss.str(), path, cmds, error)) return false;
  SetCommands(std::move(cmds), path);
  return true;
}

// Rewinds to the start and clears what an earlier script left. current_ must be reset with the
// list because it points into it; for the same reason the list must not change while a command is
// running.
void ScriptRunner::SetCommands(std::vector<Command> commands, std::string fileName) {
  commands_ = std::move(commands);
  file_ = std::move(fileName);
  next_ = 0;
  active_ = Active::None;
  current_ = nullptr;
  error_.clear();
  screenshots_.clear();
}

// The swap empties the queue, so a request is handed out once.
std::vector<std::string> ScriptRunner::TakeScreenshotRequests() {
  std::vector<std::string> out;
  out.swap(screenshots_);
  return out;
}

// The non-empty message is what failed() tests. Moving next_ to the end also makes finished()
// true, so nothing further begins.
void ScriptRunner::Fail(const Command& c, const std::string& why) {
  error_ = Shown(file_) + ":" + std::to_string(c.line) + ": " + why + ": " + Shown(c.text);
  Log::Error("script: " + error_);
  next_ = commands_.size();
  active_ = Active::None;
  Engine::RequestQuit();
}

// A command that ends hands over within the same frame. For a tap followed by a report, the first
// step sends the touch-down, and the second sends the touch-up and prints the report.
void ScriptRunner::Step() {
  if (failed()) return;
  if (active_ != Active::None && !Continue()) return;
  while (next_ < commands_.size()) {
    // next_ moves on before Begin runs, so that a quit or a failure can set it to the end of the
    // list and have that stand.
    const Command& c = commands_[next_++];
    current_ = &c;
    if (!Begin(c) || failed()) return;
  }
}

bool ScriptRunner::Begin(const Command& c) {
  switch (c.op) {
    case Op::Wait:
      if (c.seconds <= 0.f) return true;
      active_ = Active::Wait;
      until_ = Time::unscaledTime + c.seconds;
      return false;
    case Op::Frames:
      if (c.frames == 0) return true;
      active_ = Active::Frames;
      untilFrame_ = Time::frameCount + c.frames;
      return false;
    case Op::Tap:
    case Op::Press:
    case Op::Hold: {
      glm::vec2 p;
      if (c.op == Op::Tap) {
        p = ReferenceToScreen(c.x1, c.y1);
      } else if (!UiBridge::FindPressTarget(c.arg, p)) {
        Fail(c, "no active, visible widget named '" + Shown(c.arg) + "' to press");
        return true;
      }
      from_ = p;
      Input::InjectTouchMove(kFinger, p);
      Input::InjectTouchDown(kFinger, p);
      active_ = c.op == Op::Hold ? Active::Hold : Active::Release;
      until_ = Time::unscaledTime + c.seconds;
      return false;
    }
    case Op::Drag:
      from_ = ReferenceToScreen(c.x1, c.y1);
      to_ = ReferenceToScreen(c.x2, c.y2);
      Input::InjectTouchMove(kFinger, from_);
      Input::InjectTouchDown(kFinger, from_);
      active_ = Active::Drag;
      started_ = Time::unscaledTime;
      until_ = Time::unscaledTime + c.seconds;
      return false;
    case Op::Key:
      Input::InjectKey(c.key, true);
      active_ = Active::KeyUp;
      return false;
    case Op::KeyHold:
      for (Key k : c.keys) Input::InjectKey(k, true);
      active_ = Active::KeyHold;
      until_ = Time::unscaledTime + c.seconds;
      return false;
    case Op::WaitFor:
      if (GameObject* go = FindObject(c.arg); go && go->activeInHierarchy()) return true;
      active_ = Active::WaitFor;
      until_ = Time::unscaledTime + c.seconds;
      wallUntil_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(c.seconds));
      return false;
    case Op::Place: {
      GameObject* go = FindObject(c.arg);
      if (!go) {
        Fail(c, "no object named '" + Shown(c.arg) + "' to place");
        return true;
      }
      Place(*go, c);
      return true;
    }
    case Op::Report: {
      std::string out = ReportLine(c.arg) + "\n";
      std::fwrite(out.data(), 1, out.size(), stdout);
      std::fflush(stdout);
      return true;
    }
    case Op::Type: Input::InjectText(c.arg); return true;
    case Op::Screenshot: screenshots_.push_back(c.arg); return true;
    case Op::Background: AppState::Notify(false); return true;
    case Op::Foreground: AppState::Notify(true); return true;
    case Op::Quit:
      Engine::RequestQuit();
      next_ = commands_.size();
      return true;
  }
  return true;
}

bool ScriptRunner::Continue() {
  const Command& c = *current_;
  constexpr double kEps = 1e-6;
  switch (active_) {
    case Active::None: return true;
    case Active::Wait:
      if (Time::unscaledTime + kEps < until_) return false;
      break;
    case Active::Frames:
      if (Time::frameCount < untilFrame_) return false;
      break;
    case Active::Release:
      Input::InjectTouchUp(kFinger, from_);
      break;
    case Active::KeyUp:
      Input::InjectKey(c.key, false);
      break;
    case Active::Hold:
      if (Time::unscaledTime + kEps < until_) return false;
      Input::InjectTouchUp(kFinger, from_);
      break;
    case Active::KeyHold:
      if (Time::unscaledTime + kEps < until_) return false;
      for (Key k : c.keys) Input::InjectKey(k, false);
      break;
    case Active::WaitFor:
      if (GameObject* go = FindObject(c.arg); go && go->activeInHierarchy()) break;
      // What a script waits for may come from outside the game (a service's answer) on the
      // wall clock, so simulated time racing ahead alone does not end the wait.
      if (Time::unscaledTime + kEps < until_ || std::chrono::steady_clock::now() < wallUntil_) return false;
      active_ = Active::None;
      Fail(c, "'" + Shown(c.arg) + "' did not become active within " + FormatNumber(c.seconds, 2) +
                  " s");
      return false;
    case Active::Drag: {
      double span = until_ - started_;
      float t = span > 0 ? float(std::clamp((Time::unscaledTime - started_) / span, 0.0, 1.0)) : 1.f;
      glm::vec2 p = from_ + (to_ - from_) * t;
      Input::InjectTouchMove(kFinger, p);
      if (t < 1.f - 1e-6f) return false;
      Input::InjectTouchUp(kFinger, to_);
      break;
    }
  }
  active_ = Active::None;
  return true;
}

}  // namespace pelangi
