/*
 * Assembles the menu theme from two panel faces drawn here and the shared "UI/Button" sprite,
 * which is looked up by name and so must be registered before MakeUIThemeConfig runs.
 */
#include "content/assets/theme.h"

#include "content/assets/textures.h"
#include "shell/ui_theme.h"

namespace pelangi::content {

// Radius 31 on a 64-pixel face makes the ends round and leaves 2 pixels between the slices to
// stretch.
std::shared_ptr<Sprite> PillSprite() {
  // A soft rim keeps a white pill readable over the pale showroom floor.
  auto sp = PanelSprite(64, 31.f, Color(1.f), 3.f, Color(0.72f, 0.75f, 0.82f, 1.f));
  sp->name = "Pill";
  return sp;
}

std::shared_ptr<Sprite> TabSprite() {
  // Radius 14 gives a slice of 15 pixels, leaving 34 to stretch.
  auto sp = PanelSprite(64, 14.f, Color(1.f), 3.f, Color(0.8f, 0.8f, 0.84f, 1.f));
  sp->name = "Tab";
  return sp;
}

std::shared_ptr<UIThemeConfig> MakeUIThemeConfig() {
  auto theme = std::make_shared<UIThemeConfig>();
  theme->NavbarColor = Color(1.f, 1.f, 1.f, 1.f);
  theme->buttonFont = Font::Default(FontStyle::Bold);
  theme->buttonFontSize = 22;
  theme->NavbarButtonImage = PillSprite();
  theme->MainColor = Color(1.f, 0.76f, 0.18f, 1.f);
  theme->SidebarButtonImage = TabSprite();
  theme->MainButtonImage = Resources::Load<Sprite>("UI/Button");
  theme->headerFont = Font::Default(FontStyle::Bold);
  theme->headerFontSize = 34;
  theme->modalButtonImage = Resources::Load<Sprite>("UI/Button");
  theme->buttonColorNo = Color(0.84f, 0.86f, 0.9f, 1.f);
  return theme;
}

}  // namespace pelangi::content
