/*
 * Opens an SDL window with an OpenGL 3.3 core context, turns SDL's events into the engine's input,
 * app-state and quit calls, and shows finished frames. Open builds the pieces in order and the
 * destructor takes them down in reverse, also when the renderer fails to start. UpdateSize keeps
 * the window and drawable sizes, which PumpEvents uses to turn pointer positions into drawable
 * pixels. Finger numbers live in a file-wide map that outlasts one PumpEvents call, so a touch
 * keeps its number from down to up.
 */
#include "platform/app/window.h"

#include <SDL.h>

#include <cstdlib>
#include <map>

#include "platform/engine/app_state.h"
#include "platform/engine/engine_loop.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"

namespace pelangi {
namespace {

// SDL finger ids are large and arbitrary; the game sees small ones from 1 up (0 is the mouse).
std::map<SDL_FingerID, int> g_fingers;
// Returns the number this finger already holds or, with create, the smallest free one. Numbers are
// reused: with 1 and 2 down, lifting 1 lets the next finger take 1 while 2 keeps its own. Without
// create an unknown finger gives -1, which the callers drop by testing id > 0.
int FingerId(SDL_FingerID f, bool create) {
  auto it = g_fingers.find(f);
  if (it != g_fingers.end()) return it->second;
  if (!create) return -1;
  auto inUse = [](int id) {
    for (auto& [k, v] : g_fingers)
      if (v == id) return true;
    return false;
  };
  int id = 1;
  while (inUse(id)) ++id;
  g_fingers[f] = id;
  return id;
}

// Keycodes follow the keyboard layout, so W is the key that types w, wherever it sits. Keys not
// listed are dropped.
void SendKey(SDL_Keycode k, bool down) {
  switch (k) {
    case SDLK_RETURN:  // the main Enter key answers to both names
      Input::InjectKey(Key::Return, down);
      Input::InjectKey(Key::Enter, down);
      return;
    case SDLK_KP_ENTER: Input::InjectKey(Key::Enter, down); return;
    case SDLK_TAB: Input::InjectKey(Key::Tab, down); return;
    case SDLK_ESCAPE: Input::InjectKey(Key::Escape, down); return;
    case SDLK_AC_BACK: Input::InjectKey(Key::Back, down); return;  // Android's back key
    case SDLK_BACKSPACE: Input::InjectKey(Key::Backspace, down); return;
    case SDLK_SPACE: Input::InjectKey(Key::Space, down); return;
    case SDLK_h: Input::InjectKey(Key::H, down); return;
    case SDLK_w: Input::InjectKey(Key::W, down); return;
    case SDLK_a: Input::InjectKey(Key::A, down); return;
    case SDLK_s: Input::InjectKey(Key::S, down); return;
    case SDLK_d: Input::InjectKey(Key::D, down); return;
    case SDLK_e: Input::InjectKey(Key::E, down); return;
    case SDLK_f: Input::InjectKey(Key::F, down); return;
    case SDLK_q: Input::InjectKey(Key::Q, down); return;
    case SDLK_UP: Input::InjectKey(Key::Up, down); return;
    case SDLK_DOWN: Input::InjectKey(Key::Down, down); return;
    case SDLK_LEFT: Input::InjectKey(Key::Left, down); return;
    case SDLK_RIGHT: Input::InjectKey(Key::Right, down); return;
    case SDLK_LSHIFT: Input::InjectKey(Key::LeftShift, down); return;
    case SDLK_F1: Input::InjectKey(Key::F1, down); return;
    case SDLK_F12: Input::InjectKey(Key::F12, down); return;
    default: return;
  }
}

}  // namespace

std::unique_ptr<Window> Window::Open(const Options& o, std::string& error) {
  // SDL picks its video driver while the subsystem starts, so the hint has to come first.
  if (o.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start video") + (o.offscreen ? " (offscreen driver)" : "") + ": " +
            SDL_GetError() + (o.offscreen ? "" : " (no display? try --offscreen or xvfb-run)");
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* win = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     o.width, o.height, flags);
  if (!win) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) {
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Up to here each failure undoes the earlier steps by hand; from here w owns window and context,
  // and an early return cleans up through it.
  std::unique_ptr<Window> w(new Window);
  w->window_ = win;
  w->context_ = ctx;
  w->offscreen_ = o.offscreen;
  // The swap interval belongs to the current context, which SDL_GL_CreateContext has just made
  // current.
  w->SetVsync(o.vsync && !o.offscreen);
  w->UpdateSize();
  if (!Renderer::Start(w->drawW_, w->drawH_)) {
    error = "the renderer cannot start on this OpenGL context (see the log)";
    return nullptr;  // the destructor closes the window
  }
  Renderer::SetDrawableSize(w->drawW_, w->drawH_);
  SDL_StartTextInput();
  return w;
}

Window::~Window() {
  // The renderer stops while its context still exists, and the context goes before its window. The
  // null checks let a partly built object pass through.
  if (Renderer::running()) Renderer::Stop();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_fingers.clear();
}

void Window::SetVsync(bool on) {
  // vsync_ starts at -1, which equals neither 0 nor 1, so the first call always reaches SDL; later
  // calls with the same value do nothing.
  if (vsync_ == int(on)) return;
  vsync_ = int(on);
  // Adaptive vsync first where the driver has it, then plain.
  if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::UpdateSize() {
  auto* win = static_cast<SDL_Window*>(window_);
  SDL_GetWindowSize(win, &winW_, &winH_);
  SDL_GL_GetDrawableSize(win, &drawW_, &drawH_);
  // Without a usable drawable size, one window unit counts as one pixel.
  if (drawW_ <= 0 || drawH_ <= 0) {
    drawW_ = winW_;
    drawH_ = winH_;
  }
  Renderer::SetDrawableSize(drawW_, drawH_);
  Input::SetScreenSize(drawW_, drawH_);
}

void Window::PumpEvents() {
  // Window coordinates (top-left, window units) → screen pixels from the bottom-left.
  auto toScreen = [&](float x, float y) {
    float sx = winW_ > 0 ? float(drawW_) / float(winW_) : 1.f;
    float sy = winH_ > 0 ? float(drawH_) / float(winH_) : 1.f;
    return glm::vec2(x * sx, float(drawH_) - y * sy);
  };
  // SDL gives finger positions as fractions of the window from the top-left, so no window size is
  // needed: (0.25, 0.25) on a 1280x720 drawable is (320, 540).
  auto fingerPos = [&](float nx, float ny) { return glm::vec2(nx * float(drawW_), (1.f - ny) * float(drawH_)); };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: Engine::RequestQuit(); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED: UpdateSize(); break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_FOCUS_LOST: AppState::Notify(false); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_FOCUS_GAINED: AppState::Notify(true); break;
          default: break;
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches come as finger events
        Input::InjectTouchMove(0, toScreen(float(e.motion.x), float(e.motion.y)));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        glm::vec2 p = toScreen(float(e.button.x), float(e.button.y));
        if (e.button.button == SDL_BUTTON_LEFT) {
          // The pointer moves first, so the press or release happens with the position already up
          // to date.
          Input::InjectTouchMove(0, p);
          if (down)
            Input::InjectTouchDown(0, p);
          else
            Input::InjectTouchUp(0, p);
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
          Input::InjectMouseButton(1, down);
        } else if (e.button.button == SDL_BUTTON_MIDDLE) {
          Input::InjectMouseButton(2, down);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        // Undoes the reversed sign SDL reports for flipped ("natural") scrolling.
        float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
        Input::InjectMouseWheel({float(e.wheel.x) * flip, float(e.wheel.y) * flip});
        break;
      }
      case SDL_FINGERDOWN: {
        int id = FingerId(e.tfinger.fingerId, true);
        Input::InjectTouchDown(id, fingerPos(e.tfinger.x, e.tfinger.y));
        break;
      }
      case SDL_FINGERMOTION: {
        int id = FingerId(e.tfinger.fingerId, false);
        if (id > 0) Input::InjectTouchMove(id, fingerPos(e.tfinger.x, e.tfinger.y));
        break;
      }
      case SDL_FINGERUP: {
        int id = FingerId(e.tfinger.fingerId, false);
        if (id > 0) Input::InjectTouchUp(id, fingerPos(e.tfinger.x, e.tfinger.y));
        // Frees the number for the next finger; erasing an unknown finger does nothing.
        g_fingers.erase(e.tfinger.fingerId);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Auto-repeat is dropped, so a held key gives one down and one up. Typed characters arrive
        // separately as SDL_TEXTINPUT.
        if (!e.key.repeat) SendKey(e.key.keysym.sym, e.type == SDL_KEYDOWN);
        break;
      case SDL_TEXTINPUT: Input::InjectText(e.text.text); break;
      default: break;
    }
  }
}

void Window::Present() {
  // Lives until the function returns, so any wait for vsync inside the swap falls within this
  // scope.
  const RenderPassScope timing(RenderPass::kPresent);
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

}  // namespace pelangi
