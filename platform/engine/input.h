// Input state of the current frame: touches (the mouse is touch 0), keys, accelerometer and
// named axes. The window layer fills it in step 1 of each frame; tests and the script runner
// inject events the same way.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace pelangi {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.f};       // screen pixels from the bottom-left, as touch screens report
  glm::vec2 deltaPosition{0.f};  // since the last frame
  float deltaTime = 0.f;         // since the last change
  TouchPhase phase = TouchPhase::Began;
};

enum class Key {
  None, Enter, Return, Tab, Escape, Backspace, Space, H, W, A, S, D, Up, Down, Left, Right,
  LeftShift, F1, F12, E, F, Q,
  Back,  // the Android back key (SDL's AC Back)
  Count
};
Key KeyFromName(std::string_view name);  // "Enter", "H", "Up", ... ; Key::None when unknown
const char* KeyName(Key k);

class Input {
 public:
  static int touchCount();
  static Touch GetTouch(int index);
  static const std::vector<Touch>& touches();
  static bool GetKey(Key k);      // held
  static bool GetKeyDown(Key k);  // pressed this frame
  static bool GetKeyUp(Key k);    // released this frame
  static bool GetMouseButton(int button);  // 0 left, 1 right
  static glm::vec2 mousePosition();        // pixels from the bottom-left
  static glm::vec2 mouseScrollDelta();     // wheel notches this frame (y > 0: away from the player)
  static glm::vec3 acceleration();         // zero on desktop unless set
  static void SetAcceleration(const glm::vec3& a);
  // "HorizontalJoystick", "Camera X", ...: the stick's in -1..1; the camera pad's are this
  // frame's swipe, which a fast one takes past 1 (see TouchPad in platform/joystick.h).
  static float GetAxis(std::string_view name);
  static void SetAxis(std::string_view name, float value);  // for the joystick set; as written
  static std::string typedText();  // text typed this frame (for the focused field)
  static int screenWidth();
  static int screenHeight();

  // Event feed (window layer, script runner, tests). Positions in pixels from the bottom-left.
  static void InjectTouchDown(int fingerId, glm::vec2 pos);
  static void InjectTouchMove(int fingerId, glm::vec2 pos);
  static void InjectTouchUp(int fingerId, glm::vec2 pos);
  static void InjectKey(Key k, bool down);
  static void InjectText(std::string_view utf8);
  static void InjectMouseButton(int button, bool down);
  static void InjectMouseWheel(glm::vec2 notches);
  static void SetScreenSize(int width, int height);
  // Called once per frame before game code: turns the events since the last call into this
  // frame's state (phases, deltas, key down/up edges).
  static void NewFrame(float dt);
  static void Reset();
};

}  // namespace pelangi
