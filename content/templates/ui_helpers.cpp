/*
 * Each helper here creates an interface object through Widgets, then sets its rectangle and look,
 * so a screen can be put together from single calls. Theme state lives in the UIThemeManager
 * singleton: BuildThemeManager publishes the instance, and Themed files buttons into its lists.
 * Themed therefore has to run after BuildThemeManager, or the button joins no group. MakeDialog
 * nests panel, box, strip and title, and returns pointers to objects that the scene tree holds.
 */
#include "content/templates/ui_helpers.h"

#include "shell/ui_theme.h"

namespace pelangi::content {

void Place(RectTransform* rt, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
  // The anchor is passed again as the pivot, so pos runs from a point of the parent to the same
  // point of rt: anchor {1, 1} with pos {-10, -10} insets the top right corner by 10 both ways.
  rt->SetRect(anchor, pos, size, anchor);
}

Text* HudLabel(const std::string& name, Transform* parent, int size, glm::vec2 anchor, glm::vec2 pos,
               glm::vec2 box, TextAnchor align, bool bold) {
  Text* t = Widgets::CreateText(name, parent, "", size, align, kWhite);
  if (bold) t->fontStyle = FontStyle::Bold;
  t->raycastTarget = false;
  Place(RT(t), anchor, pos, box);
  return t;
}

Button* MakeButton(const std::string& name, Transform* parent, const std::string& label,
                   glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const Color& color,
                   std::function<void()> onClick, int fontSize) {
  Button* b = Widgets::CreateButton(name, parent, label, color);
  Place(RT(b), anchor, pos, size);
  if (auto* img = b->GetComponent<Image>()) {
    img->sprite = Resources::Load<Sprite>("UI/Button");
    // If the sprite does not load, Simple keeps the button a plain image in its given colour.
    img->type = img->sprite ? ImageType::Sliced : ImageType::Simple;
  }
  // The label is found by its child name "Text"; if that child is absent, fontSize has no effect.
  if (Transform* t = b->transform()->Find("Text"))
    if (auto* text = t->gameObject()->GetComponent<Text>()) {
      text->fontSize = fontSize;
      text->fontStyle = FontStyle::Bold;
      text->color = kInk;
    }
  b->onClick.AddListener(std::move(onClick));
  b->gameObject()->AddComponent<ButtonScaleOnClick>();
  return b;
}

GameObject* FullPanel(const std::string& name, Transform* parent, const Color& color) {
  Image* img = Widgets::CreateImage(name, parent, color);
  RT(img)->SetFullStretch();
  return img->gameObject();
}

UIThemeManager* BuildThemeManager() {
  // A repeated call returns the live manager, keeping its button lists and loaded theme.
  if (UIThemeManager* live = UIThemeManager::Instance.get()) return live;
  auto* manager = GameObject::Create("UIThemeManager")->AddComponent<UIThemeManager>();
  // Live at once: the scene's buttons join its groups before its creation step has run.
  UIThemeManager::Instance = manager;
  manager->LoadTheme();
  return manager;
}

Button* Themed(Button* b, ButtonGroup group) {
  UIThemeManager* manager = UIThemeManager::Instance.get();
  if (!b || !manager) return b;
  std::vector<Ref<Button>>* list = nullptr;
  // The list and its apply function are chosen together, so a button's look matches the group it
  // joins.
  void (*apply)(const UIThemeConfig&, Button&) = nullptr;
  switch (group) {
    case ButtonGroup::Navbar: list = &manager->navbarButtons, apply = UIThemeManager::ApplyNavbar; break;
    case ButtonGroup::Sidebar: list = &manager->sidebarButtons, apply = UIThemeManager::ApplySidebar; break;
    case ButtonGroup::Main: list = &manager->mainButtons, apply = UIThemeManager::ApplyMain; break;
    case ButtonGroup::Arrow: list = &manager->ArrowButtons, apply = UIThemeManager::ApplyArrow; break;
  }
  list->push_back(b);
  // Without a loaded config the button still joins its list but keeps its present look.
  if (manager->themeConfig) apply(*manager->themeConfig, *b);
  return b;
}

Dialog MakeDialog(const std::string& name, Transform* parent, const std::string& title,
                  glm::vec2 size, const std::string& titleName) {
  Dialog d;
  d.panel = FullPanel(name, parent, Color(0.f, 0.f, 0.f, 0.6f));
  Image* box = Widgets::CreateImage(name + "Box", d.panel->transform(), kWhite,
                                    Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  Place(RT(box), {0.5f, 0.5f}, {0, 0}, size);
  d.box = box->transform();
  // The strip sits inside the box's rim, so the box's white shows round it like a card's edge.
  Image* strip = Widgets::CreateImage(name + "Header", d.box, kSun, Resources::Load<Sprite>("UI/Panel"));
  if (strip->sprite) strip->type = ImageType::Sliced;
  // Anchored to both top corners, the strip follows the box's width.
  RT(strip)->SetAnchors({0.f, 1.f}, {1.f, 1.f});
  RT(strip)->pivot = {0.5f, 1.f};
  RT(strip)->anchoredPosition = {0.f, -8.f};
  // Sizes are relative to the anchors: -16 leaves 8 on each side, and a height of 76 - 8 = 68,
  // starting 8 down, ends exactly kDialogHeaderHeight below the box's top.
  RT(strip)->sizeDelta = {-16.f, kDialogHeaderHeight - 8.f};
  strip->raycastTarget = false;
  d.title = Widgets::CreateText(titleName.empty() ? name + "Title" : titleName, strip->transform(), title,
                                34, TextAnchor::MiddleCenter, kInk);
  d.title->fontStyle = FontStyle::Bold;
  RT(d.title)->SetFullStretch();
  d.title->raycastTarget = false;
  d.header = d.panel->AddComponent<UIHeader>();
  d.header->headerImage = strip;
  d.header->headerText = d.title;
  return d;
}

}  // namespace pelangi::content
