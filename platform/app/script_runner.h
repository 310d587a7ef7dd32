// Scripted input: what a person does, one command a line, played into the game frame by frame.
//
//   # a comment; blank lines are fine
//   wait SECONDS            let time pass (real time: it runs on while the game is paused)
//   frames N                let N frames pass
//   tap X Y                 touch and release at X, Y (pixels from the top-left of 1280x720,
//                           scaled to the window)
//   press NAME              tap the centre of the active, visible widget named NAME
//   hold NAME SECONDS       press it, keep holding, release after SECONDS
//   drag X1 Y1 X2 Y2 SECONDS  touch at 1, move to 2 over SECONDS, release
//   key NAME                a key down for one frame, up the next (Enter, Tab, H, Up, W, ...)
//   type TEXT               text typed into the focused field
//   screenshot FILE         a PNG of this frame
//   keyhold KEY SECONDS     hold a key down for SECONDS of game time (walking, driving);
//                           KEY+KEY holds several together (W+A: forward and left)
//   waitfor NAME SECONDS    wait until the object NAME is active; the run fails, naming it,
//                           when SECONDS pass first
//   place NAME X Y Z [YAW]  move the object there (through its rigid body when it has one),
//                           turned to YAW degrees about the vertical when given
//   report NAME             print one line on standard output about the object:
//                             report NAME active=0|1 pos=X,Y,Z yaw=DEG [speed=M/S]
//                             [state=STATE | text="JSON string"]
//                           speed with a rigid body; state (to the end of the line) when it or
//                           a child has an animator; text for a text widget or an input field.
//                           "report NAME missing" when there is no such object (not a failure)
//   background | foreground the app leaves or returns to the foreground
//   quit                    end the game (exit code 0)
//
// NAME in waitfor, place and report is an object's name (active or not, an active one first) or
// tag:TAG for the first active object with that tag.
// A tap is a touch-down in one frame and a touch-up in the next. The whole script is checked
// before anything runs; a bad line is reported as FILE:LINE with its text.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/input.h"

namespace pelangi {
class GameObject;
}

namespace pelangi {

class ScriptRunner {
 public:
  enum class Op {
    Wait, Frames, Tap, Press, Hold, Drag, Key, Type, Screenshot, Background, Foreground, Quit,
    KeyHold, WaitFor, Place, Report
  };
  struct Command {
    Op op = Op::Quit;
    int line = 0;
    std::string text;  // the line as written
    std::string arg;   // widget name, text or file
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, seconds = 0;
    glm::vec3 pos{0.f};  // place
    float yaw = 0;
    bool hasYaw = false;
    int64_t frames = 0;
    pelangi::Key key = pelangi::Key::None;
    std::vector<pelangi::Key> keys;  // keyhold: every key held
  };

  // Checks and parses a whole script; false with "FILE:LINE: why: text" in error.
  static bool Parse(const std::string& source, const std::string& fileName,
                    std::vector<Command>& out, std::string& error);
  // Reads and parses a script file.
  bool Load(const std::string& path, std::string& error);
  void SetCommands(std::vector<Command> commands, std::string fileName);

  // Plays this frame's part of the script. Call once per frame, before Input::NewFrame.
  void Step();
  bool finished() const { return next_ >= commands_.size() && active_ == Active::None; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Screenshots asked for this frame, to be taken once it is drawn.
  std::vector<std::string> TakeScreenshotRequests();

  // The object a script NAME stands for (see above), or null.
  static GameObject* FindObject(std::string_view name);
  // The line `report NAME` prints, without the line break.
  static std::string ReportLine(std::string_view name);

  // X, Y from the top-left of the 1280x720 reference → screen pixels from the bottom-left.
  static glm::vec2 ReferenceToScreen(float x, float y);

 private:
  enum class Active { None, Wait, Frames, Release, KeyUp, Hold, Drag, KeyHold, WaitFor };
  bool Begin(const Command& c);  // false: the command is still running
  bool Continue();               // false: the running command needs more frames
  void Fail(const Command& c, const std::string& why);

  std::vector<Command> commands_;
  std::string file_;
  size_t next_ = 0;
  Active active_ = Active::None;
  const Command* current_ = nullptr;
  double until_ = 0, started_ = 0;
  std::chrono::steady_clock::time_point wallUntil_{};  // waitfor: also this much wall-clock time
  int64_t untilFrame_ = 0;
  glm::vec2 from_{0.f}, to_{0.f};
  std::vector<std::string> screenshots_;
  std::string error_;
};

}  // namespace pelangi
