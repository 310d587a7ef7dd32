/*
 * Copies colours, fonts and images from one theme asset onto buttons and dialogs, which keep what
 * they were given until someone applies the theme again. The manager loads the asset on demand and
 * walks its button lists, while a header reads the asset through the manager's static Instance.
 * Press feedback needs no theme: it only switches a control between two scales.
 */
#include "shell/ui_theme.h"

namespace pelangi {
namespace {

// Prefers the graphic the button itself targets and falls back to an Image on the button's object.
// The result can be null, so callers test it.
Image* FaceOf(Button& b) {
  if (Graphic* g = b.targetGraphic.get())
    if (auto* img = dynamic_cast<Image*>(g)) return img;
  return b.GetComponent<Image>();
}

}  // namespace

void UIThemeManager::OnCreate() {
  // The first manager stays. Returning before the assignment keeps Instance on it while this
  // newcomer is being destroyed.
  if (Instance && Instance.get() != this) {
    Destroy(gameObject());
    return;
  }
  Instance = this;
}

void UIThemeManager::ApplyNavbar(const UIThemeConfig& theme, Button& b) {
  if (Image* img = FaceOf(b)) {
    img->color = theme.NavbarColor;
    if (theme.NavbarButtonImage) img->sprite = theme.NavbarButtonImage;
  }
  if (Text* label = b.GetComponentInChildren<Text>(true)) {
    label->fontSize = theme.buttonFontSize;
    if (theme.buttonFont) label->font = theme.buttonFont;
  }
}

void UIThemeManager::ApplySidebar(const UIThemeConfig& theme, Button& b) {
  if (Image* img = FaceOf(b)) {
    img->color = theme.MainColor;
    if (theme.SidebarButtonImage) img->sprite = theme.SidebarButtonImage;
  }
}

void UIThemeManager::ApplyMain(const UIThemeConfig& theme, Button& b) {
  if (Image* img = FaceOf(b)) {
    img->color = theme.MainColor;
    if (theme.MainButtonImage) img->sprite = theme.MainButtonImage;
  }
}

void UIThemeManager::ApplyArrow(const UIThemeConfig& theme, Button& b) {
  if (Image* img = FaceOf(b)) img->color = theme.MainColor;
}

bool UIThemeManager::LoadTheme() {
  if (!themeConfig) themeConfig = Resources::Load<UIThemeConfig>("UIThemeConfig");
  if (themeConfig) return true;
  Log::Warning("UIThemeConfig.asset tidak ditemukan di Resources!");
  return false;
}

void UIThemeManager::PushTheme() {
  if (!LoadTheme()) return;
  const UIThemeConfig& theme = *themeConfig;
  // The group functions are static, so a plain function pointer can carry them; empty references
  // in a list are skipped.
  auto each = [&theme](std::vector<Ref<Button>>& list, void (*apply)(const UIThemeConfig&, Button&)) {
    for (Ref<Button>& b : list)
      if (b) apply(theme, *b);
  };
  each(navbarButtons, ApplyNavbar);
  each(sidebarButtons, ApplySidebar);
  each(mainButtons, ApplyMain);
  each(ArrowButtons, ApplyArrow);
}

void UIHeader::OnStart() { ApplyTheme(); }

void UIHeader::ApplyTheme() {
  UIThemeManager* manager = UIThemeManager::Instance.get();
  // Reads themeConfig as it is and does not call LoadTheme, so a dialog that starts before the
  // asset is loaded keeps its own look.
  if (!manager || !manager->themeConfig) return;
  const UIThemeConfig& theme = *manager->themeConfig;
  if (headerImage) headerImage->color = theme.MainColor;
  if (headerText) {
    headerText->fontSize = theme.headerFontSize;
    if (theme.headerFont) headerText->font = theme.headerFont;
  }
  // The dialog's buttons take the modal image even when the theme has none (a plain face).
  if (buttonYes)
    if (auto* img = buttonYes->GetComponent<Image>()) {
      img->color = theme.MainColor;
      img->sprite = theme.modalButtonImage;
    }
  if (buttonNo)
    if (auto* img = buttonNo->GetComponent<Image>()) {
      img->color = theme.buttonColorNo;
      img->sprite = theme.modalButtonImage;
    }
}

void ButtonScaleOnClick::OnStart() {
  transform()->SetLocalScale(from);
  auto* relay = GetComponent<EventTrigger>();
  // Reuses a trigger already on the control, and adds one only when there is none.
  if (!relay) relay = gameObject()->AddComponent<EventTrigger>();
  relay->AddListener(EventTriggerType::PointerDown, Call(this, &ButtonScaleOnClick::Pressed));
  relay->AddListener(EventTriggerType::PointerUp, Call(this, &ButtonScaleOnClick::Released));
}

void ButtonScaleOnClick::Pressed(PointerEventData&) { transform()->SetLocalScale(to); }
void ButtonScaleOnClick::Released(PointerEventData&) { transform()->SetLocalScale(from); }

void ButtonScaleOnClick::OnDisable() {
  // A control hidden while held (a button that closes its own panel) gets no pointer-up; it
  // would come back enlarged.
  transform()->SetLocalScale(from);
}

}  // namespace pelangi
