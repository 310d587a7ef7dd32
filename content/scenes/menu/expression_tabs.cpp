/*
 * Builds the showroom's dance and card panels and the two buttons that open them.
 * BuildExpressionTabs puts one ShowroomTabs on the page, wires the buttons to it, then builds both
 * panels and stores them in its fields, which the handlers read at each press. Both panels get the
 * same frame from SidePanel and start hidden, and the handlers close one before they open the
 * other. Dance rows are made here in full with their callbacks, while a card is only described by
 * a template that CardListManager receives.
 */
#include "content/scenes/menu/expression_tabs.h"

#include <memory>
#include <string>

#include "character/card_collection.h"
#include "content/assets/textures.h"
#include "content/templates/coin_widgets.h"
#include "content/templates/grid_list.h"
#include "content/templates/ui_helpers.h"
#include "customization/mod_multi_controller.h"
#include "shell/coins.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

// Rows count from 1 up to and including this number, and the number ends up in each row's name.
constexpr int kDanceRows = 30;
const glm::vec2 kPanelSize{470.f, 450.f};

// Closes the other panel first, because both stand in the same place. With toggle set, pressing
// the tab of an open panel closes it, since its activeSelf of true is inverted. An empty Ref is
// skipped, so a page that has just one of the panels also works.
void ShowOnly(const Ref<GameObject>& open, const Ref<GameObject>& other, bool toggle) {
  if (other) other->SetActive(false);
  if (open) open->SetActive(toggle ? !open->activeSelf() : true);
}

// A titled side panel on the right of the showroom, with a close button and a list area.
GameObject* SidePanel(const std::string& name, Transform* parent, const std::string& title,
                      const std::string& hint, ShowroomTabs* tabs, int closeIndex, Transform*& area) {
  Image* panel = Widgets::CreateImage(name, parent, Color(1.f, 1.f, 1.f, 0.96f),
                                      Resources::Load<Sprite>("UI/PanelBorder"));
  // Slicing is set only when the border sprite was found; without it the panel stays a plain
  // tinted rectangle.
  if (panel->sprite) panel->type = ImageType::Sliced;
  // Between the student and the paging and turning buttons, which stay usable.
  Place(RT(panel), {1.f, 0.5f}, {-180, -10}, kPanelSize);
  Text* heading = Widgets::CreateText(name + "Title", panel->transform(), title, 30,
                                      TextAnchor::MiddleLeft, kInk);
  heading->fontStyle = FontStyle::Bold;
  Place(RT(heading), {0.f, 1.f}, {22, -14}, {320, 44});
  Text* sub = Widgets::CreateText(name + "Hint", panel->transform(), hint, 18,
                                  TextAnchor::MiddleLeft, Color(0.35f, 0.36f, 0.45f, 1.f));
  Place(RT(sub), {0.f, 1.f}, {22, -54}, {360, 28});
  Ref<ShowroomTabs> t = tabs;
  // closeIndex only keeps the two button names apart. Both call the same handler, which closes
  // whichever panel is open.
  Button* close = MakeButton("TombolCloseTabs_" + std::to_string(closeIndex), panel->transform(), "",
                             {1.f, 1.f}, {-12, -12}, {52, 52}, kWhite, [t] {
                               if (t) t->TombolCloseTabs();
                             });
  Image* x = Widgets::CreateImage("Icon", close->transform(), kInk, Resources::Load<Sprite>("UI/Icons/Close"));
  // The icon lies over the button, so it must not take the press itself.
  x->raycastTarget = false;
  Place(RT(x), {0.5f, 0.5f}, {0, 0}, {28, 28});
  GameObject* list = Widgets::CreateRect("List", panel->transform());
  RT(list)->SetFullStretch();
  // Leaves 12 units free at the sides and bottom and 92 at the top for the title and hint, so a
  // 470 by 450 panel gives a list area of 446 by 346.
  RT(list)->SetOffsets({12.f, 12.f}, {-12.f, -92.f});
  area = list->transform();
  panel->gameObject()->SetActive(false);
  return panel->gameObject();
}

Button* IconOnlyButton(const std::string& name, Transform* parent, Icon icon, glm::vec2 anchor,
                       glm::vec2 pos, glm::vec2 size, const Color& color, std::function<void()> onClick) {
  Button* b = MakeButton(name, parent, "", anchor, pos, size, color, std::move(onClick));
  Image* glyph = Widgets::CreateImage("Icon", b->transform(), kInk,
                                      Resources::Load<Sprite>(std::string("UI/Icons/") + IconName(icon)));
  glyph->raycastTarget = false;
  // The icon is sized from the button's height alone, so it stays square on a wide button: 56 by
  // 52 gives 26 by 26.
  Place(RT(glyph), {0.5f, 0.5f}, {0, 0}, {size.y * 0.5f, size.y * 0.5f});
  return b;
}

// One dance row: named "Animation (n)" so the row reads its dance number from its name.
void DanceRow(Transform* list, int n) {
  const std::string num = std::to_string(n);
  Image* bg = Widgets::CreateImage("Animation (" + num + ")", list, Color(0.95f, 0.96f, 1.f, 1.f),
                                   Resources::Load<Sprite>("UI/Panel"));
  if (bg->sprite) bg->type = ImageType::Sliced;
  auto* size = bg->gameObject()->AddComponent<LayoutElement>();
  size->preferredHeight = 64.f;
  size->minHeight = 64.f;
  auto* row = bg->gameObject()->AddComponent<ModMultiController>();
  Ref<ModMultiController> r = row;
  const std::string suffix = "_Animation_" + num;
  Button* tryB = MakeButton("TryVariant" + suffix, bg->transform(), "", {0.f, 0.5f}, {8, 0},
                            {170, 52}, kWhite, [r] { if (r) r->TryVariant(); }, 22);
  Image* play = Widgets::CreateImage("Icon", tryB->transform(), kInk, Resources::Load<Sprite>("UI/Icons/Play"));
  play->raycastTarget = false;
  Place(RT(play), {0.f, 0.5f}, {10, 0}, {30, 30});
  // The button's own caption is empty. This label starts at 44, just past the icon, which takes 10
  // to 40, and it is the text the controller gets as tryButtonText.
  Text* label = Widgets::CreateText("Label", tryB->transform(), "", 22, TextAnchor::MiddleLeft, kInk);
  label->fontStyle = FontStyle::Bold;
  label->raycastTarget = false;
  Place(RT(label), {0.f, 0.5f}, {44, 0}, {124, 40});
  Button* cancel = IconOnlyButton("CancelPreview" + suffix, bg->transform(), Icon::Close, {0.f, 0.5f},
                                  {186, 0}, {56, 52}, kWhite, [r] { if (r) r->CancelPreview(); });
  Button* watch = MakeButton("WatchAdToUnlock" + suffix, bg->transform(), "UNLOCK", {1.f, 0.5f},
                             {-8, 0}, {100, 52}, kSun, [r] { if (r) r->WatchAdToUnlock(); }, 18);
  // REMOVE has the same place at the right edge as UNLOCK, and at 118 wide it also reaches past
  // 112, where the coin price begins. The row therefore has to hide both of those while it shows
  // REMOVE.
  Button* remove = MakeButton("RemoveVariant" + suffix, bg->transform(), "REMOVE", {1.f, 0.5f},
                              {-8, 0}, {118, 52}, kRose, [r] { if (r) r->RemoveVariant(); }, 20);
  Button* coins = CoinPriceButton("BuyWithCoins" + suffix, bg->transform(), CoinPrice(CoinItem::Dance),
                                  {1.f, 0.5f}, {-112, 0}, {78, 52}, [r] { if (r) r->BuyWithCoins(); }, 18);
  row->coinButton = coins;
  row->tryButton = tryB;
  row->tryButtonText = label;
  row->cancelButton = cancel;
  row->watchAdButton = watch;
  row->removeButton = remove;
}

// One card item; items are made in index order, so each build names its widgets by the next
// card number (the item itself reads its index from its place in the list).
std::shared_ptr<Template> CardItemTemplate() {
  // The counter sits behind a shared pointer so that copies of the builder go on counting
  // together. Each call of this function starts a new one, so a rebuilt panel begins again at
  // CardUI_0.
  auto next = std::make_shared<int>(0);
  return std::make_shared<Template>(Template{"CardItem", [next](GameObject& root) {
    const std::string num = std::to_string((*next)++);
    root.name = "CardUI_" + num;
    root.AddComponent<RectTransform>();
    Image* thumb = Widgets::CreateImage("TryPreview_Card_" + num, root.transform(), kWhite);
    thumb->preserveAspect = true;
    Place(RT(thumb), {0.5f, 1.f}, {0, 0}, {104, 130});
    thumb->gameObject()->AddComponent<Button>()->targetGraphic = thumb;
    Image* badge = Widgets::CreateImage("Number", thumb->transform(), kInk, Resources::Load<Sprite>("UI/Circle"));
    badge->raycastTarget = false;
    Place(RT(badge), {0.f, 1.f}, {-4, 6}, {36, 36});
    Text* number = Widgets::CreateText("Text", badge->transform(), "", 18, TextAnchor::MiddleCenter, kWhite);
    number->fontStyle = FontStyle::Bold;
    number->raycastTarget = false;
    RT(number)->SetFullStretch();
    // Unlike the dance rows, a card's buttons are made with empty callbacks. The CardUI added at
    // the end gets them by reference.
    Button* watch = MakeButton("WatchAdToUnlock_Card_" + num, root.transform(), "UNLOCK", {0.5f, 0.f},
                               {0, 0}, {104, 42}, kSun, [] {}, 18);
    Button* remove = MakeButton("RemoveUnlock_Card_" + num, root.transform(), "REMOVE", {0.5f, 0.f},
                                {0, 0}, {104, 42}, kRose, [] {}, 18);
    // Above the advertisement's button, under the picture.
    Button* coins = CoinPriceButton("BuyWithCoins_Card_" + num, root.transform(), CoinPrice(CoinItem::Card),
                                    {0.5f, 0.f}, {0, 46}, {104, 40}, [] {}, 18);
    auto* ui = root.AddComponent<CardUI>();
    ui->thumbnail = thumb;
    ui->watchAdButton = watch;
    ui->coinButton = coins;
    ui->removeButton = remove;
    // In a card this field holds the text of the round badge on the picture, not a button's
    // caption.
    ui->tryButtonText = number;
  }});
}

}  // namespace

void ShowroomTabs::TombolDances() {
  ShowOnly(Animation, GreatingCard, true);
  SoundManager::playClick();
}

void ShowroomTabs::TombolCards() {
  ShowOnly(GreatingCard, Animation, true);
  SoundManager::playClick();
}

// Needs no knowledge of which panel is open, and does no harm when both are closed already.
void ShowroomTabs::TombolCloseTabs() {
  if (Animation) Animation->SetActive(false);
  if (GreatingCard) GreatingCard->SetActive(false);
  SoundManager::playClick();
}

// tabs serves only the close button here. The finished panel is returned, not stored, so the
// caller must put it in tabs->Animation before the tab and close buttons can reach it; the card
// panel needs the same with GreatingCard.
GameObject* BuildDancePanel(Transform* parent, ShowroomTabs* tabs) {
  Transform* area = nullptr;
  GameObject* panel = SidePanel("Animation", parent, "Dances",
                                "Preview a dance, unlock it for town", tabs, 0, area);
  ScrollRect* scroll = Widgets::CreateScrollView("DanceList", area);
  scroll->rectTransform()->SetFullStretch();
  if (auto* bg = scroll->GetComponent<Image>()) bg->color = Color(1.f, 1.f, 1.f, 0.f);
  Transform* content = scroll->content->transform();
  // Thirty rows of 64 with 29 gaps of 8 and 8 of padding come to 2160 units, which scroll through
  // the 346 high area.
  if (auto* lg = content->gameObject()->GetComponent<VerticalLayoutGroup>()) {
    lg->spacing = 8.f;
    lg->padding = RectOffset{4.f, 4.f, 4.f, 4.f};
  }
  for (int n = 1; n <= kDanceRows; ++n) DanceRow(content, n);
  return panel;
}

GameObject* BuildCardPanel(Transform* parent, ShowroomTabs* tabs) {
  Transform* area = nullptr;
  GameObject* panel = SidePanel("GreatingCard", parent, "Greeting cards",
                                "Tap a card to show it, unlock it for town", tabs, 1, area);
  // A cell's 226 units hold the 42 high button, a gap of 4, the 40 high coin price and the 130
  // high picture, with 10 to spare. Changing one of these sizes in the template means changing
  // this height too.
  Transform* content = CreateGridScroll("CardList", area, {112.f, 226.f}, 3);
  // The manager sits on the panel itself, which SidePanel has already hidden, so its parent and
  // template are set before the panel is first shown.
  auto* list = panel->AddComponent<CardListManager>();
  list->contentParent = content;
  list->cardItemPrefab = CardItemTemplate();
  return panel;
}

ShowroomTabs* BuildExpressionTabs(Transform* garagePanel) {
  auto* tabs = garagePanel->gameObject()->AddComponent<ShowroomTabs>();
  Ref<ShowroomTabs> t = tabs;
  Themed(MakeButton("TombolDances", garagePanel, "DANCES", {0.f, 1.f}, {24, -100}, {170, 60}, kWhite,
                    [t] { if (t) t->TombolDances(); }, 22),
         ButtonGroup::Navbar);
  Themed(MakeButton("TombolCards", garagePanel, "CARDS", {0.f, 1.f}, {24, -172}, {170, 60}, kWhite,
                    [t] { if (t) t->TombolCards(); }, 22),
         ButtonGroup::Navbar);
  tabs->Animation = BuildDancePanel(garagePanel, tabs);
  tabs->GreatingCard = BuildCardPanel(garagePanel, tabs);
  return tabs;
}

}  // namespace pelangi::content
