#include "content/scenes/play/expression_panels.h"

#include <memory>
#include <string>

#include "camera_hud/button_manager.h"
#include "character/expression_panels.h"
#include "content/scenes/play/play_scene.h"
#include "content/templates/grid_list.h"
#include "content/templates/ui_helpers.h"
#include "shell/settings_keys.h"

namespace pelangi::content {
namespace {

constexpr int kQuickDances = 3;
// Narrower than the vehicle panel so the student in the middle of the screen stays in sight
// (dancing, or holding the card up), and taller, for two rows of cards.
const glm::vec2 kPanelSize{400.f, 360.f};  // ends above the jump button at a phone's height

// A stored value of 3 counts as owned. A key that was never written reads as 0, so an item is
// locked until something stores 3 for it.
bool Owned(const std::string& key) { return StoredSettings::GetInt(key, 0) == 3; }

// The number big, the word under it; the number is the first label, the one the panel sets.
std::shared_ptr<Template> DanceButtonTemplate() {
  return std::make_shared<Template>(Template{"DanceButton", [](GameObject& root) {
    root.AddComponent<RectTransform>();
    auto* bg = root.AddComponent<Image>();
    bg->sprite = Resources::Load<Sprite>("UI/Button");
    // Slicing needs a sprite, so a failed load falls back to a plain coloured button.
    bg->type = bg->sprite ? ImageType::Sliced : ImageType::Simple;
    bg->color = kSun;
    root.AddComponent<Button>()->targetGraphic = bg;
    Text* number = Widgets::CreateText("Number", root.transform(), "", 32, TextAnchor::MiddleCenter, kInk);
    number->fontStyle = FontStyle::Bold;
    number->raycastTarget = false;
    RT(number)->SetFullStretch();
    // Raises the number's lower edge by 14, which centres it above the caption instead of on top
    // of it.
    RT(number)->SetOffsets({0.f, 14.f}, {0.f, 0.f});
    Text* caption = Widgets::CreateText("Caption", root.transform(), "DANCE", 12, TextAnchor::MiddleCenter, kInk);
    caption->raycastTarget = false;
    Place(RT(caption), {0.5f, 0.f}, {0, 6}, {76, 18});
  }});
}

// The card picture is the button; a round badge carries its number.
std::shared_ptr<Template> CardButtonTemplate() {
  return std::make_shared<Template>(Template{"CardButton", [](GameObject& root) {
    root.AddComponent<RectTransform>();
    auto* picture = root.AddComponent<Image>();
    // Cards keep their proportions inside the grid cell. The picture is left unset in the
    // template.
    picture->preserveAspect = true;
    root.AddComponent<Button>()->targetGraphic = picture;
    Image* badge = Widgets::CreateImage("Badge", root.transform(), kInk, Resources::Load<Sprite>("UI/Circle"));
    badge->raycastTarget = false;
    Place(RT(badge), {0.f, 1.f}, {-2, 4}, {30, 30});
    Text* number = Widgets::CreateText("Number", badge->transform(), "", 16, TextAnchor::MiddleCenter, kWhite);
    number->fontStyle = FontStyle::Bold;
    number->raycastTarget = false;
    RT(number)->SetFullStretch();
  }});
}

// Shown in an empty panel, so the player knows where the items come from.
void EmptyHint(Transform* area, const std::string& text) {
  Text* hint = Widgets::CreateText("EmptyHint", area, text, 22, TextAnchor::MiddleCenter,
                                   Color(0.35f, 0.36f, 0.45f, 1.f));
  hint->raycastTarget = false;
  RT(hint)->SetFullStretch();
}

// Expects the panel's inner area and changes its parent, the panel itself. The title is found by
// name, the panel's name plus "Title": animationPanel looks for animationPanelTitle. Renaming
// either one leaves the title at its old width; otherwise it becomes 400 - 40 = 360.
void Resize(Transform* content) {
  if (!content || !content->parent()) return;
  if (auto* rt = content->parent()->gameObject()->GetComponent<RectTransform>()) rt->sizeDelta = kPanelSize;
  if (Transform* title = content->parent()->Find(content->parent()->gameObject()->name + "Title"))
    if (auto* rt = title->gameObject()->GetComponent<RectTransform>()) rt->sizeDelta.x = kPanelSize.x - 40.f;
}

void BuildDancePanel(PlayHud& hud) {
  Transform* area = hud.animationPanelContent;
  if (!area || !area->parent()) return;
  Resize(area);
  auto* panel = area->parent()->gameObject()->AddComponent<AnimationPlayPanel>();
  panel->contentParent = CreateGridScroll("DanceGrid", area, {80.f, 80.f}, 4);
  panel->buttonPrefab = DanceButtonTemplate();
  bool any = false;
  // Dances count from 1 up to and including totalAnimations, unlike cards, which count from 0. The
  // search stops at the first owned one, since the hint depends on having none.
  for (int i = 1; i <= panel->totalAnimations && !any; ++i) any = Owned(keys::Dance(i));
  if (!any) EmptyHint(area, "No dances yet.\nUnlock them in the menu:\nPLAY, then DANCES.");
  if (hud.buttons) hud.buttons->animationPlayPanel = panel;
}

void BuildCardPanel(PlayHud& hud) {
  Transform* area = hud.cardPanelContent;
  if (!area || !area->parent()) return;
  Resize(area);
  auto* panel = area->parent()->gameObject()->AddComponent<CardPlayPanel>();
  panel->contentParent = CreateGridScroll("CardGrid", area, {96.f, 120.f}, 3);
  panel->buttonPrefab = CardButtonTemplate();
  bool any = false;
  // The number of sprites under Card sets how many keys are checked, so adding a picture there
  // extends the range without a change here.
  const int cards = int(Resources::LoadAll<Sprite>("Card").size());
  for (int i = 0; i < cards && !any; ++i) any = Owned(keys::Card(i));
  if (!any) EmptyHint(area, "No cards yet.\nUnlock them in the menu:\nPLAY, then CARDS.");
  if (hud.buttons) hud.buttons->cardPlayPanel = panel;
}

// Fixed buttons for the first dances, along the bottom of the walking controls; each shows once
// its dance is owned, like the panel's buttons.
void BuildQuickDances(PlayHud& hud) {
  // The buttons need the walking controls as parent and the ButtonManager to start a dance, so the
  // strip is left out if either is absent.
  if (!hud.controlCharacter || !hud.buttons) return;
  GameObject* strip = Widgets::CreateRect("QuickDances", hud.controlCharacter);
  Place(RT(strip), {0.5f, 0.f}, {0, 20}, {kQuickDances * 180.f, 60});
  for (int n = 1; n <= kQuickDances; ++n) {
    // Each button has a 180 wide slot and is 170 wide itself: numbers 1, 2 and 3 sit at x 5, 185
    // and 365, with 10 between them.
    Button* b = MakeButton("Animation (" + std::to_string(n) + ")", strip->transform(), "",
                           {0.f, 0.5f}, {float(n - 1) * 180.f + 5.f, 0}, {170, 56}, kWhite, [] {}, 20);
    // The placeholder action from MakeButton is cleared; the real one needs the AnimButton, which
    // can be added once the button exists.
    b->onClick.RemoveAllListeners();
    auto* anim = b->gameObject()->AddComponent<AnimButton>();
    anim->buttonManager = hud.buttons;
    if (Transform* t = b->transform()->Find("Text")) anim->AnimText = t->gameObject()->GetComponent<Text>();
    Ref<AnimButton> a = anim;
    b->onClick.AddListener([a] { if (a) a->TombolDancing(); });
    // Decided while building; an unowned dance keeps its button, hidden, so the others do not
    // shift.
    b->gameObject()->SetActive(Owned(keys::Dance(n)));
  }
}

}  // namespace

void BuildExpressionPanels(PlayHud& hud) {
  BuildDancePanel(hud);
  BuildCardPanel(hud);
  BuildQuickDances(hud);
}

void RegisterExpressionPanels() {
  // Without this flag, repeated calls would add a second set of panels and quick buttons to the
  // HUD.
  static bool added = false;
  if (added) return;
  added = true;
  AddPlayHudBuilder(BuildExpressionPanels);
}

}  // namespace pelangi::content
