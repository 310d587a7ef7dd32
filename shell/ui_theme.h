// The menus' shared look: one theme asset (colours, fonts, button images), the manager that
// pushes it onto its four groups of buttons, dialog headers that take it when they start, and
// the press feedback that makes a control grow while it is held.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

// The theme asset, registered once under "UIThemeConfig".
class UIThemeConfig {
 public:
  Color NavbarColor{0.f, 0.f, 1.f, 1.f};      // navigation-bar buttons
  std::shared_ptr<Font> buttonFont;           // their label font (none: the label keeps its own)
  int buttonFontSize = 16;                    // their label size
  std::shared_ptr<Sprite> NavbarButtonImage;  // their image
  Color MainColor{0.f, 0.f, 1.f, 1.f};        // side-bar, main and arrow buttons; dialog header, yes
  std::shared_ptr<Sprite> SidebarButtonImage;
  std::shared_ptr<Sprite> MainButtonImage;
  std::shared_ptr<Font> headerFont;           // dialog header text
  int headerFontSize = 24;
  std::shared_ptr<Sprite> modalButtonImage;   // the dialog's yes and no buttons
  Color buttonColorNo{0.5f, 0.5f, 0.5f, 1.f}; // the dialog's no button
};

class UIThemeManager : public Behaviour {
 public:
  static inline Ref<UIThemeManager> Instance;  // the live manager; a destroyed one reads as null

  std::shared_ptr<UIThemeConfig> themeConfig;
  std::vector<Ref<Button>> navbarButtons;
  std::vector<Ref<Button>> sidebarButtons;
  std::vector<Ref<Button>> mainButtons;
  std::vector<Ref<Button>> ArrowButtons;

  void OnCreate() override;  // a second manager destroys its own object

  // Puts the theme on the four lists (loading the asset first when none is set). Scene
  // builders call it once their buttons are in the lists; the buttons then keep that look.
  void PushTheme();
  // themeConfig, loaded from the resources when none is set; false with a warning when absent.
  bool LoadTheme();

  // One button's look for its group, as PushTheme gives it.
  static void ApplyNavbar(const UIThemeConfig& theme, Button& b);
  static void ApplySidebar(const UIThemeConfig& theme, Button& b);
  static void ApplyMain(const UIThemeConfig& theme, Button& b);
  static void ApplyArrow(const UIThemeConfig& theme, Button& b);
};

// On a dialog: its header strip, title and yes / no buttons take the theme before the first frame.
class UIHeader : public Behaviour {
 public:
  Ref<Image> headerImage;
  Ref<Text> headerText;
  Ref<Button> buttonYes;
  Ref<Button> buttonNo;

  void OnStart() override;
  void ApplyTheme();  // nothing without a live manager holding a theme asset
};

// Grows its control while a pointer holds it down.
class ButtonScaleOnClick : public Behaviour {
 public:
  glm::vec3 from{1.f, 1.f, 1.f};
  glm::vec3 to{1.05f, 1.05f, 1.05f};

  void OnStart() override;
  void OnDisable() override;  // back to from

 private:
  void Pressed(PointerEventData&);
  void Released(PointerEventData&);
};

}  // namespace pelangi
