/*
 * Checks how a theme asset reaches buttons and dialog headers, what happens without it, and how
 * buttons react to being pressed. The tests that need a theme register one under the name
 * "UIThemeConfig" before they create the manager. PushTheme then writes it to the manager's button
 * groups, while a dialog header takes it by itself within its first frame. The registration and
 * UIThemeManager::Instance are shared by the whole program, so each test has to leave them clear
 * for the next.
 */
#include <gtest/gtest.h>

#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/ui_theme.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

class UIThemeTest : public testing::EngineTest {
 protected:
  // The registration would otherwise outlive the test and give a theme to the one that expects
  // none. This also runs after tests that registered nothing.
  void TearDown() override {
    Resources::Unregister("UIThemeConfig");
    EngineTest::TearDown();
    Input::Reset();
  }
  // The picture itself does not matter; the name is what the tests compare to tell which sprite a
  // button ended up with.
  static std::shared_ptr<Sprite> NamedSprite(const std::string& name) {
    return Sprite::FromTexture(std::make_shared<Texture2D>(4, 4, Color(1.f)), name);
  }
  // Every field differs from the defaults and from the others, so a mixed-up field shows.
  static std::shared_ptr<UIThemeConfig> Theme() {
    auto t = std::make_shared<UIThemeConfig>();
    t->NavbarColor = Color(0.1f, 0.2f, 0.3f, 1.f);
    t->buttonFont = Font::Default(FontStyle::Bold);
    t->buttonFontSize = 19;
    t->NavbarButtonImage = NamedSprite("Navbar");
    t->MainColor = Color(0.9f, 0.7f, 0.1f, 1.f);
    t->SidebarButtonImage = NamedSprite("Sidebar");
    t->MainButtonImage = NamedSprite("Main");
    t->headerFont = Font::Default(FontStyle::Bold);
    t->headerFontSize = 37;
    t->modalButtonImage = NamedSprite("Modal");
    t->buttonColorNo = Color(0.4f, 0.4f, 0.45f, 1.f);
    return t;
  }
  // Sprite "Own" and label size 11 match neither the theme (size 19) nor a default config (size
  // 16), so it is plain afterwards whether a push touched them.
  static Button* Plain(const std::string& name, Transform* parent) {
    Button* b = Widgets::CreateButton(name, parent, name, Color(1.f));
    b->GetComponent<Image>()->sprite = NamedSprite("Own");
    Text* label = b->GetComponentInChildren<Text>();
    label->fontSize = 11;
    return b;
  }
  static std::string SpriteOf(Button* b) {
    auto& s = b->GetComponent<Image>()->sprite;
    return s ? s->name : "(none)";
  }
};

TEST_F(UIThemeTest, PushTheme_GivesEachGroupItsLook) {
  Resources::Register<UIThemeConfig>("UIThemeConfig", Theme());
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  auto* manager = GameObject::Create("UIThemeManager")->AddComponent<UIThemeManager>();
  Button* nav = Plain("Nav", canvas->transform());
  Button* side = Plain("Side", canvas->transform());
  Button* main = Plain("Main", canvas->transform());
  Button* arrow = Plain("Arrow", canvas->transform());
  Button* gone = Plain("Gone", canvas->transform());
  // The destroyed button comes first on purpose: a loop that stopped at an empty entry instead of
  // skipping it would leave nav without its look.
  manager->navbarButtons = {gone, nav};
  manager->sidebarButtons = {side};
  manager->mainButtons = {main};
  manager->ArrowButtons = {arrow};
  Destroy(gone->gameObject());
  Frames(1);  // the destroyed entry reads as empty and is skipped
  manager->PushTheme();
  ASSERT_NE(manager->themeConfig, nullptr) << "loaded from the resources";

  const UIThemeConfig& t = *manager->themeConfig;
  struct Case {
    Button* b;
    Color color;
    const char* sprite;
    int labelSize;
    bool themeFont;
  } cases[] = {
      {nav, t.NavbarColor, "Navbar", 19, true},
      {side, t.MainColor, "Sidebar", 11, false},
      {main, t.MainColor, "Main", 11, false},
      {arrow, t.MainColor, "Own", 11, false},  // colour only
  };
  for (const Case& c : cases) {
    const std::string name = c.b->gameObject()->name;
    EXPECT_EQ(c.b->GetComponent<Image>()->color, c.color) << name;
    EXPECT_EQ(SpriteOf(c.b), c.sprite) << name;
    Text* label = c.b->GetComponentInChildren<Text>();
    EXPECT_EQ(label->fontSize, c.labelSize) << name;
    EXPECT_EQ(label->font == t.buttonFont, c.themeFont) << name;
  }

  // A theme without images or a font leaves the buttons' own.
  auto bare = std::make_shared<UIThemeConfig>();
  // Replacing the config on the manager is enough: the next push uses this one and does not go
  // back to the registered asset.
  manager->themeConfig = bare;
  Button* nav2 = Plain("Nav2", canvas->transform());
  manager->navbarButtons = {nav2};
  manager->PushTheme();
  EXPECT_EQ(SpriteOf(nav2), "Own");
  EXPECT_EQ(nav2->GetComponentInChildren<Text>()->font, nullptr);
  // The size is applied even when the theme has no font: 11 becomes the default 16, while the font
  // and the sprite stay as they were.
  EXPECT_EQ(nav2->GetComponentInChildren<Text>()->fontSize, 16);
  EXPECT_EQ(nav2->GetComponent<Image>()->color, Color(0.f, 0.f, 1.f, 1.f));
}

// No PushTheme is called here: the header has to fetch the theme on its own, from a manager that
// is already in the scene.
TEST_F(UIThemeTest, DialogHeaderTakesTheThemeBeforeItsFirstFrame) {
  Resources::Register<UIThemeConfig>("UIThemeConfig", Theme());
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  {
    ConstructionScope scope;
    content::BuildThemeManager();
  }
  content::Dialog d = content::MakeDialog("Ask", canvas->transform(), "Sure?", {500, 300});
  // Assigned before the first frame, because that is when the header applies the theme to the
  // parts it knows.
  d.header->buttonYes = Plain("Yes", d.box);
  d.header->buttonNo = Plain("No", d.box);
  const Color ownStrip = d.header->headerImage->color;
  // Makes sure the strip starts with another colour, since the equality check after the frame
  // would otherwise prove nothing.
  EXPECT_NE(ownStrip, Theme()->MainColor);
  Frames(1);
  const UIThemeConfig& t = *UIThemeManager::Instance->themeConfig;
  EXPECT_EQ(d.header->headerImage->color, t.MainColor);
  EXPECT_EQ(d.title->fontSize, 37);
  EXPECT_EQ(d.title->font, t.headerFont);
  EXPECT_EQ(d.header->buttonYes->GetComponent<Image>()->color, t.MainColor);
  EXPECT_EQ(d.header->buttonNo->GetComponent<Image>()->color, t.buttonColorNo);
  EXPECT_EQ(SpriteOf(d.header->buttonYes.get()), "Modal");
  EXPECT_EQ(SpriteOf(d.header->buttonNo.get()), "Modal");

  // The modal image is put on even when the theme has none; unset parts are skipped.
  UIThemeManager::Instance->themeConfig->modalButtonImage = nullptr;
  d.header->buttonNo = nullptr;
  d.header->headerText = nullptr;
  d.header->ApplyTheme();
  EXPECT_EQ(SpriteOf(d.header->buttonYes.get()), "(none)");
  // Clearing the header's reference leaves the button itself in the scene. It still wears "Modal"
  // from the first pass, which shows that the second one skipped it, while the Yes button lost its
  // image.
  EXPECT_EQ(SpriteOf(GameObject::Find("No")->GetComponent<Button>()), "Modal");
}

TEST_F(UIThemeTest, WithoutTheAssetOneWarningAndHeadersKeepTheirLook) {
  // Capturing starts before the manager exists, so a warning logged while it is being created
  // would be counted as well.
  LogCapture log;
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  auto* manager = GameObject::Create("UIThemeManager")->AddComponent<UIThemeManager>();
  Button* nav = Plain("Nav", canvas->transform());
  manager->navbarButtons = {nav};
  manager->PushTheme();
  EXPECT_EQ(log.Count("UIThemeConfig.asset tidak ditemukan di Resources!"), 1);
  EXPECT_EQ(SpriteOf(nav), "Own");
  content::Dialog d = content::MakeDialog("Ask", canvas->transform(), "Sure?", {500, 300});
  // The look is recorded before any frame runs, so the comparison after two frames shows that the
  // header left it alone.
  const Color own = d.header->headerImage->color;
  const int size = d.title->fontSize;
  Frames(2);
  EXPECT_EQ(d.header->headerImage->color, own);
  EXPECT_EQ(d.title->fontSize, size);
}

// The first manager keeps the Instance slot and a later one removes its whole game object. Once
// the first is destroyed the slot reads as null, so a new manager can take it.
TEST_F(UIThemeTest, SecondManagerDestroysItsOwnObject) {
  auto* first = GameObject::Create("First")->AddComponent<UIThemeManager>();
  Frames(1);
  GameObject::Create("Second")->AddComponent<UIThemeManager>();
  Frames(1);
  EXPECT_EQ(GameObject::Find("Second"), nullptr);
  EXPECT_EQ(UIThemeManager::Instance.get(), first);
  Destroy(first->gameObject());
  Frames(1);
  EXPECT_EQ(UIThemeManager::Instance.get(), nullptr) << "a destroyed manager counts as absent";
  auto* third = GameObject::Create("Third")->AddComponent<UIThemeManager>();
  Frames(1);
  EXPECT_EQ(UIThemeManager::Instance.get(), third);
}

// Press feedback scales a button to 1.05 while it is held. The risk is a button that stays
// enlarged when the release never reaches it, so hiding and dragging are both tried.
TEST_F(UIThemeTest, ButtonsGrowWhileHeldAndListsStillScroll) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Button* b = content::MakeButton("Grow", canvas->transform(), "GO", {0.5f, 0.5f}, {0, 0}, {200, 80},
                                  Color(1.f), [] {});
  // A scale set by hand before the first frame is overwritten with 1, the size the button returns
  // to after each press.
  b->transform()->SetLocalScale(glm::vec3(2.f));
  Frames(1);
  EXPECT_EQ(b->transform()->localScale(), glm::vec3(1.f)) << "from, before the first frame";
  const glm::vec2 centre(640, 360);
  Input::InjectTouchDown(0, centre);
  Frames(1);
  EXPECT_EQ(b->transform()->localScale(), glm::vec3(1.05f));
  Input::InjectTouchUp(0, centre);
  Frames(1);
  EXPECT_EQ(b->transform()->localScale(), glm::vec3(1.f));

  // Hidden while held (its click closed its panel): it comes back at its own size.
  Input::InjectTouchDown(0, centre);
  Frames(1);
  // The button is inactive when the finger lifts, so it cannot rely on the release to shrink it
  // again.
  b->gameObject()->SetActive(false);
  Input::InjectTouchUp(0, centre);
  Frames(1);
  b->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(b->transform()->localScale(), glm::vec3(1.f));
  b->gameObject()->SetActive(false);

  // A row with press feedback inside a list: dragging it scrolls the list.
  ScrollRect* list = Widgets::CreateScrollView("List", canvas->transform());
  list->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});
  list->inertia = false;
  for (int i = 0; i < 10; ++i) {
    Button* row = content::MakeButton("Row" + std::to_string(i), list->content->transform(), "row",
                                      {0.5f, 0.5f}, {0, 0}, {400, 50}, Color(1.f), [] {});
    row->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 50.f;
  }
  Frames(1);
  ASSERT_FLOAT_EQ(list->verticalNormalizedPosition(), 1.f);
  // Presses the row at y 260..310 and moves up 150 pixels of the 300 available, towards the later
  // rows, so the position falls from 1 to about 0.5.
  Input::InjectTouchDown(0, {640, 280});
  Frames(1);
  for (int i = 1; i <= 10; ++i) {
    Input::InjectTouchMove(0, {640, 280 + 15.f * float(i)});
    Frames(1);
  }
  Input::InjectTouchUp(0, {640, 430});
  Frames(1);
  EXPECT_LT(list->verticalNormalizedPosition(), 0.9f) << "the list moved";
  // The row that was pressed has to be back at 1 as well, although its press turned into a scroll.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(GameObject::Find("Row" + std::to_string(i))->transform()->localScale(), glm::vec3(1.f)) << i;
}

}  // namespace
}  // namespace pelangi
