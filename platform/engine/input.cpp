// Input state. Events are queued as they arrive and folded into the frame's state by NewFrame.
//
// One change per finger and per key per frame: when a press and a release of the same key (or
// finger) arrive between two frames, the press shows this frame and the release the next, so a
// quick tap is never lost. NewFrame runs at most once per engine frame; a second call in the
// same frame (the window layer and the interface both call it) does nothing.
#include "platform/engine/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "platform/engine/time.h"

namespace pelangi {
namespace {

struct KeyName {
  Key key;
  const char* name;
};
constexpr KeyName kKeyNames[] = {
    {Key::None, "None"},         {Key::Enter, "Enter"},         {Key::Return, "Return"},
    {Key::Tab, "Tab"},           {Key::Escape, "Escape"},       {Key::Backspace, "Backspace"},
    {Key::Space, "Space"},       {Key::H, "H"},                 {Key::W, "W"},
    {Key::A, "A"},               {Key::S, "S"},                 {Key::D, "D"},
    {Key::Up, "Up"},             {Key::Down, "Down"},           {Key::Left, "Left"},
    {Key::Right, "Right"},       {Key::LeftShift, "LeftShift"}, {Key::F1, "F1"},
    {Key::F12, "F12"},           {Key::E, "E"},                 {Key::F, "F"},
    {Key::Back, "Back"},
    {Key::Q, "Q"},
};

enum class EvType { TouchDown, TouchMove, TouchUp, Key, Mouse };
struct Event {
  EvType type;
  int id;  // finger, key or mouse button
  glm::vec2 pos{0.f};
  bool down = false;
};

struct TouchState {
  Touch touch;
  glm::vec2 lastPos{0.f};
  float sinceChange = 0.f;  // seconds since the touch last moved (or began)
  bool ended = false;       // reported Ended this frame: dropped next frame
};

struct State {
  std::deque<Event> queue;
  std::string pendingText;
  std::string typed;
  std::vector<TouchState> live;  // in the order the fingers went down
  std::vector<Touch> touches;    // this frame's snapshot
  std::array<bool, size_t(Key::Count)> held{}, down{}, up{};
  std::array<bool, 3> mouse{};
  glm::vec2 mousePos{0.f};
  glm::vec2 wheel{0.f}, pendingWheel{0.f};
  glm::vec3 accel{0.f};
  std::map<std::string, float, std::less<>> axes;
  int width = 1280, height = 720;
  int64_t lastFrame = -1;
};
State& S() {
  static State s;
  return s;
}

// Events of one source keep their order: a key, or a finger (the left button is finger 0).
int SourceOf(const Event& e) {
  if (e.type == EvType::Key) return 1000 + e.id;
  if (e.type == EvType::Mouse) return e.id == 0 ? 0 : 2000 + e.id;
  return e.id;
}

TouchState* FindLive(int id) {
  for (auto& t : S().live)
    if (t.touch.fingerId == id && !t.ended) return &t;
  return nullptr;
}

}  // namespace

Key KeyFromName(std::string_view name) {
  for (auto& k : kKeyNames)
    if (name == k.name && k.key != Key::None) return k.key;
  // A few spellings people type in scripts.
  if (name == "Esc") return Key::Escape;
  if (name == "h") return Key::H;
  if (name == "w") return Key::W;
  if (name == "a") return Key::A;
  if (name == "s") return Key::S;
  if (name == "d") return Key::D;
  if (name == "e") return Key::E;
  if (name == "f") return Key::F;
  if (name == "q") return Key::Q;
  return Key::None;
}
const char* KeyName(Key k) {
  for (auto& n : kKeyNames)
    if (n.key == k) return n.name;
  return "None";
}

int Input::touchCount() { return int(S().touches.size()); }
Touch Input::GetTouch(int index) {
  auto& t = S().touches;
  if (index < 0 || index >= int(t.size())) return Touch{};
  return t[size_t(index)];
}
const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::GetKey(Key k) { return k > Key::None && k < Key::Count && S().held[size_t(k)]; }
bool Input::GetKeyDown(Key k) { return k > Key::None && k < Key::Count && S().down[size_t(k)]; }
bool Input::GetKeyUp(Key k) { return k > Key::None && k < Key::Count && S().up[size_t(k)]; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouse[size_t(b)]; }
glm::vec2 Input::mousePosition() { return S().mousePos; }
glm::vec2 Input::mouseScrollDelta() { return S().wheel; }
void Input::InjectMouseWheel(glm::vec2 notches) { S().pendingWheel += notches; }
glm::vec3 Input::acceleration() { return S().accel; }
void Input::SetAcceleration(const glm::vec3& a) { S().accel = a; }
float Input::GetAxis(std::string_view name) {
  auto it = S().axes.find(name);
  return it == S().axes.end() ? 0.f : it->second;
}
void Input::SetAxis(std::string_view name, float value) {
  if (!std::isfinite(value)) value = 0.f;  // the writer bounds the value; this only keeps out NaN
  auto it = S().axes.find(name);
  if (it == S().axes.end())
    S().axes.emplace(std::string(name), value);
  else
    it->second = value;
}
std::string Input::typedText() { return S().typed; }
int Input::screenWidth() { return S().width; }
int Input::screenHeight() { return S().height; }

void Input::InjectTouchDown(int id, glm::vec2 pos) { S().queue.push_back({EvType::TouchDown, id, pos, true}); }
void Input::InjectTouchMove(int id, glm::vec2 pos) { S().queue.push_back({EvType::TouchMove, id, pos, false}); }
void Input::InjectTouchUp(int id, glm::vec2 pos) { S().queue.push_back({EvType::TouchUp, id, pos, false}); }
void Input::InjectKey(Key k, bool down) {
  if (k > Key::None && k < Key::Count) S().queue.push_back({EvType::Key, int(k), {}, down});
}
void Input::InjectText(std::string_view utf8) { S().pendingText.append(utf8); }
// The left button is touch 0 at the mouse position; a window layer may send both the button and
// the touch: the second of the pair finds the touch already in that state and does nothing.
void Input::InjectMouseButton(int button, bool down) {
  if (button >= 0 && button < 3) S().queue.push_back({EvType::Mouse, button, {}, down});
}
void Input::SetScreenSize(int w, int h) {
  if (w > 0 && h > 0) {
    S().width = w;
    S().height = h;
  }
}

void Input::NewFrame(float dt) {
  State& s = S();
  if (s.lastFrame == Time::frameCount) return;
  s.lastFrame = Time::frameCount;

  // Fingers that ended last frame are gone; the rest start as stationary.
  std::erase_if(s.live, [](const TouchState& t) { return t.ended; });
  for (auto& t : s.live) {
    t.lastPos = t.touch.position;
    t.touch.phase = TouchPhase::Stationary;
    t.touch.deltaPosition = glm::vec2(0.f);
    // deltaTime is the time over which this frame's change happened: since the last change.
    t.sinceChange += dt;
    t.touch.deltaTime = t.sinceChange;
  }
  s.down.fill(false);
  s.up.fill(false);
  s.typed = std::move(s.pendingText);
  s.pendingText.clear();
  s.wheel = s.pendingWheel;
  s.pendingWheel = glm::vec2(0.f);

  std::set<int> keysChanged, touchesChanged;  // touches: Began/Ended this frame
  std::deque<Event> later;
  auto touchDown = [&](int id, glm::vec2 pos) -> bool {
    if (FindLive(id)) return true;  // already down: nothing to do
    if (touchesChanged.count(id)) return false;
    TouchState t;
    t.touch.fingerId = id;
    t.touch.position = t.lastPos = pos;
    t.touch.phase = TouchPhase::Began;
    t.touch.deltaTime = 0.f;
    s.live.push_back(t);
    touchesChanged.insert(id);
    if (id == 0) s.mousePos = pos;
    return true;
  };
  auto touchUp = [&](int id, glm::vec2 pos) -> bool {
    TouchState* t = FindLive(id);
    if (!t) return true;
    if (t->touch.phase == TouchPhase::Began) return false;  // shows as down for one frame first
    if (t->touch.position != pos) {
      t->touch.deltaPosition = pos - t->lastPos;
      t->touch.position = pos;
    }
    t->touch.phase = TouchPhase::Ended;
    t->ended = true;
    touchesChanged.insert(id);
    if (id == 0) s.mousePos = pos;
    return true;
  };

  while (!s.queue.empty()) {
    Event e = s.queue.front();
    s.queue.pop_front();
    bool done = true;
    switch (e.type) {
      case EvType::TouchDown:
        done = touchDown(e.id, e.pos);
        if (done && e.id == 0) s.mouse[0] = true;
        break;
      case EvType::TouchUp:
        done = touchUp(e.id, e.pos);
        if (done && e.id == 0) s.mouse[0] = false;
        break;
      case EvType::TouchMove: {
        if (touchesChanged.count(e.id) && !FindLive(e.id)) {
          done = false;  // a move after this frame's release belongs to the next frame
          break;
        }
        if (e.id == 0) s.mousePos = e.pos;
        if (TouchState* t = FindLive(e.id)) {
          if (t->touch.position != e.pos) {
            t->touch.position = e.pos;
            t->touch.deltaPosition = e.pos - t->lastPos;
            if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
          }
        }
        break;
      }
      case EvType::Key: {
        size_t k = size_t(e.id);
        if (s.held[k] == e.down) break;
        if (keysChanged.count(e.id)) {
          done = false;
          break;
        }
        s.held[k] = e.down;
        (e.down ? s.down : s.up)[k] = true;
        keysChanged.insert(e.id);
        break;
      }
      case EvType::Mouse:
        if (e.id == 0) {
          done = e.down ? touchDown(0, s.mousePos) : touchUp(0, s.mousePos);
          if (done) s.mouse[0] = e.down;
        } else {
          s.mouse[size_t(e.id)] = e.down;
        }
        break;
    }
    if (!done) {
      // Keep the rest of this source's events in order for the next frame.
      later.push_back(e);
      std::deque<Event> rest;
      for (auto& r : s.queue) (SourceOf(r) == SourceOf(e) ? later : rest).push_back(r);
      s.queue = std::move(rest);
    }
  }
  s.queue = std::move(later);

  s.touches.clear();
  for (auto& t : s.live) {
    if (t.touch.phase != TouchPhase::Stationary) t.sinceChange = 0.f;
    s.touches.push_back(t.touch);
  }
}

void Input::Reset() {
  State& s = S();
  s = State{};
}

}  // namespace pelangi
