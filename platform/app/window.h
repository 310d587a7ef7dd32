// The game window (or an offscreen surface) with its OpenGL context and event pump.
#pragma once
#include <memory>
#include <string>

namespace pelangi {

class Window {
 public:
  struct Options {
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool offscreen = false;  // SDL's offscreen driver with EGL: drawn, but no display needed
    bool vsync = true;
    std::string title = "Pelangi Town";
  };
  // Opens the window, makes its OpenGL 3.3 core context current and starts the renderer.
  // Null, with the reason in error, when any of it fails.
  static std::unique_ptr<Window> Open(const Options& options, std::string& error);
  ~Window();

  // Feeds window, mouse, touch, keyboard and text events to Input, AppState and the renderer;
  // a close request asks the engine to quit.
  void PumpEvents();
  void Present();                 // shows the frame just drawn
  void SetVsync(bool on);
  int drawableWidth() const { return drawW_; }
  int drawableHeight() const { return drawH_; }
  bool offscreen() const { return offscreen_; }

 private:
  Window() = default;
  void UpdateSize();
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  int drawW_ = 0, drawH_ = 0, winW_ = 0, winH_ = 0;
  bool offscreen_ = false;
  int vsync_ = -1;
};

}  // namespace pelangi
