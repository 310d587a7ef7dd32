// Small helpers for building the game's screens in code.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"
#include "shell/ui_theme.h"

namespace pelangi::content {

inline const Color kInk{0.13f, 0.13f, 0.2f, 1.f};
inline const Color kWhite{1.f, 1.f, 1.f, 1.f};
inline const Color kSky{0.36f, 0.62f, 0.95f, 1.f};
inline const Color kSun{1.f, 0.78f, 0.2f, 1.f};
inline const Color kGrass{0.42f, 0.78f, 0.36f, 1.f};
inline const Color kRose{0.95f, 0.38f, 0.45f, 1.f};

inline RectTransform* RT(GameObject* go) { return go->GetComponent<RectTransform>(); }
inline RectTransform* RT(Component* c) { return c->GetComponent<RectTransform>(); }

// Anchors and pivot at anchor, offset pos from it, in reference pixels.
void Place(RectTransform* rt, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size);
// A text that lets taps through, empty until it is set: a card's line or figure.
Text* HudLabel(const std::string& name, Transform* parent, int size, glm::vec2 anchor, glm::vec2 pos,
               glm::vec2 box, TextAnchor align, bool bold = false);
// A rounded button with a bold label, wired to onClick.
Button* MakeButton(const std::string& name, Transform* parent, const std::string& label,
                   glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const Color& color,
                   std::function<void()> onClick, int fontSize = 28);
// A full-screen image.
GameObject* FullPanel(const std::string& name, Transform* parent, const Color& color);

// The theme. A scene builder makes the scene's manager first (BuildThemeManager), puts its
// buttons into the manager's groups with Themed while building, and pushes the theme when the
// scene is complete (UIThemeManager::PushTheme); a button themed after that takes its look at once.
enum class ButtonGroup { Navbar, Sidebar, Main, Arrow };
UIThemeManager* BuildThemeManager();  // the object "UIThemeManager", its theme loaded
Button* Themed(Button* b, ButtonGroup group);  // b, in the live manager's group (none: as it was)

// A dialog: a dimmed full-screen panel holding a centred white box whose top is a header strip
// with the title; UIHeader gives the strip, the title and the yes / no buttons the theme.
struct Dialog {
  GameObject* panel = nullptr;  // named name
  Transform* box = nullptr;     // name + "Box"
  Text* title = nullptr;        // titleName (default name + "Title")
  UIHeader* header = nullptr;   // on the panel; set buttonYes / buttonNo once made
};
Dialog MakeDialog(const std::string& name, Transform* parent, const std::string& title,
                  glm::vec2 size, const std::string& titleName = "");
inline constexpr float kDialogHeaderHeight = 76.f;  // the strip's height, from the box's top

}  // namespace pelangi::content
