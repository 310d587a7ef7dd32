// Interface widgets, pointer dispatch, the touch keyboard, input state and the joystick set.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/engine/ui/ui_bridge.h"
#include "platform/joystick.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// Fixture for the interface tests. Injected input only takes effect when a frame runs, so the
// helpers below pair each injection with Frames(1), and a test that injects by hand has to do the
// same before it checks anything.
class UiTest : public testing::EngineTest {
 protected:
  // The screen matches the 1280x720 reference here, so one layout unit is one pixel and the plain
  // numbers in the tests can be read as screen positions. Setting it for each test also undoes the
  // 2560x1440 that the hit-testing test switches to.
  void SetUp() override {
    EngineTest::SetUp();
    Input::Reset();
    Input::SetScreenSize(1280, 720);
    UiSystem::Install();
  }
  // Input is reset after the engine has been torn down, so a touch or key that a test left held
  // does not reach the next one.
  void TearDown() override {
    EngineTest::TearDown();
    Input::Reset();
  }
  // Presses and lifts at the same point in two separate frames, so the widgets see a complete
  // click with no movement in between.
  static void Tap(glm::vec2 p, int finger = 0) {
    Input::InjectTouchDown(finger, p);
    Frames(1);
    Input::InjectTouchUp(finger, p);
    Frames(1);
  }
  // Moves the finger in equal steps, one per frame. From y 450 to 300 in 10 steps it moves 15
  // pixels a frame; the last step (i == steps) lands exactly on b, so lifting there adds no
  // further movement.
  static void Drag(glm::vec2 a, glm::vec2 b, int steps = 10) {
    Input::InjectTouchDown(0, a);
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
      Input::InjectTouchMove(0, a + (b - a) * (float(i) / steps));
      Frames(1);
    }
    Input::InjectTouchUp(0, b);
    Frames(1);
  }
  // The listener keeps the raw pointer, so the counter must outlive any click on the button. The
  // name doubles as the label, and without a SetRect the button stays at its default place, which
  // the tests tap at the screen centre (640, 360).
  static Button* CountingButton(const std::string& name, Transform* parent, int* clicks) {
    Button* b = Widgets::CreateButton(name, parent, name);
    b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  // Screen position (bottom-left origin) → the draw list's top-left pixel space.
  static glm::vec2 ToDrawSpace(glm::vec2 p) { return {p.x, Input::screenHeight() - p.y}; }
};

// Checks the hit order from three sides: scaled and nested rectangles, the sort order between
// canvases, and what stops a widget from taking a touch.
TEST_F(UiTest, HitTestingFollowsScalingAnchorsNestingAndOrder) {
  Input::SetScreenSize(2560, 1440);  // twice the reference: every reference pixel is 2 pixels
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Image* panel = Widgets::CreateImage("Panel", canvas->transform(), Color(0.2f));
  // The arguments are anchor, offset, size and pivot. The right edge is at 1280 - 20 = 1260
  // reference units, or 2520 pixels at scale 2, and the 400-unit width puts the left edge at 1720.
  panel->rectTransform()->SetRect({1.f, 1.f}, {-20.f, -20.f}, {400.f, 300.f}, {1.f, 1.f});
  int clicks = 0;
  Button* b = CountingButton("Nested", panel->transform(), &clicks);
  b->rectTransform()->SetRect({0.f, 0.f}, {10.f, 10.f}, {100.f, 50.f}, {0.f, 0.f});
  Frames(1);
  // Panel: x 1720..2520, y 800..1400; button: x 1740..1940, y 820..920.
  struct Probe {
    glm::vec2 p;
    const char* hit;
  } probes[] = {
      {{1745, 825}, "Nested"}, {{1935, 915}, "Nested"}, {{1735, 825}, "Panel"},
      {{1745, 925}, "Panel"},  {{1700, 825}, nullptr},  {{2530, 1410}, nullptr},
  };
  // The front-most widget comes first in the hits: (1745, 825) lies on both the button and its
  // parent panel and has to report the button. A null name means that nothing at all may be hit.
  for (auto& pr : probes) {
    auto hits = EventSystem::RaycastAll(pr.p);
    if (!pr.hit) {
      EXPECT_TRUE(hits.empty()) << pr.p.x << "," << pr.p.y;
    } else {
      ASSERT_FALSE(hits.empty()) << pr.p.x << "," << pr.p.y;
      EXPECT_EQ(hits[0].gameObject->name, pr.hit) << pr.p.x << "," << pr.p.y;
    }
  }
  // The transform of a widget reads in screen pixels (its pivot: here the bottom-left corner).
  EXPECT_NEAR(b->transform()->position().x, 1740.f, 0.01f);
  EXPECT_NEAR(b->transform()->position().y, 820.f, 0.01f);
  Tap({1800, 870});
  EXPECT_EQ(clicks, 1);
  Tap({1735, 825});  // on the panel beside the button
  EXPECT_EQ(clicks, 1);

  // A canvas with a higher sort order is hit first even though it was made first; a disabled
  // cover or an inactive one lets touches through.
  Input::SetScreenSize(1280, 720);
  // The first canvas is still in the scene. Back at scale 1 its panel spans x 860..1260 and y
  // 400..700, so the taps at (640, 360) miss it and only the two new canvases compete.
  int lowClicks = 0, highClicks = 0;
  GameObject* high = Widgets::CreateCanvas("High", 5);
  GameObject* low = Widgets::CreateCanvas("Low", 0);
  CountingButton("LowButton", low->transform(), &lowClicks);
  Button* hb = CountingButton("HighButton", high->transform(), &highClicks);
  Tap({640, 360});
  EXPECT_EQ(highClicks, 1);
  EXPECT_EQ(lowClicks, 0);
  hb->gameObject()->SetActive(false);
  Tap({640, 360});
  EXPECT_EQ(lowClicks, 1);
  hb->gameObject()->SetActive(true);
  hb->GetComponent<Image>()->SetEnabled(false);  // the button's own graphic is its hit area
  Tap({640, 360});
  EXPECT_EQ(lowClicks, 2);
  EXPECT_EQ(highClicks, 1);
}

// Drawing and touch are separate matters for a group: alpha 0 removes its widgets from the draw
// list but not from hit testing, which blocksRaycasts governs.
TEST_F(UiTest, InvisibleGroupStillBlocksUnlessItStopsBlocking) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  int under = 0, hidden = 0;
  CountingButton("Under", canvas->transform(), &under);
  GameObject* overlay = Widgets::CreateRect("Overlay", canvas->transform());
  overlay->GetComponent<RectTransform>()->SetFullStretch();
  auto* group = overlay->AddComponent<CanvasGroup>();
  group->alpha = 0.f;
  // Made after "Under" and at the same default place, so it lies on top and takes the tap first.
  CountingButton("Hidden", overlay->transform(), &hidden);

  Tap({640, 360});
  EXPECT_EQ(hidden, 1) << "an invisible group still takes touches";
  EXPECT_EQ(under, 0);
  std::vector<const UiDrawList*> lists;
  BuildInterfaceDrawLists(lists);
  ASSERT_EQ(lists.size(), 1u);
  // The hidden button would add its own commands here, so a count of 2 shows that nothing from the
  // group was emitted.
  ASSERT_EQ(lists[0]->cmds.size(), 2u) << "the lower button's picture and label only";
  // Six indices are two triangles, one plain rectangle for the button's picture.
  EXPECT_EQ(lists[0]->cmds[0].indexCount, 6u);

  group->blocksRaycasts = false;
  Tap({640, 360});
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(under, 1);
}

// The query takes a finger id, with -1 for the mouse, and has to answer for each finger on its own
// while several are down.
TEST_F(UiTest, PointerOverWidgetForEachTouch) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Image* left = Widgets::CreateImage("Left", canvas->transform());
  // The anchor is the middle of the left edge and the pivot defaults to the centre, so the image
  // spans x 0..200 and y 260..460.
  left->rectTransform()->SetRect({0.f, 0.5f}, {100.f, 0.f}, {200.f, 200.f});
  Frames(1);
  Input::InjectTouchDown(0, {100, 360});  // over
  Input::InjectTouchDown(1, {640, 360});  // not over
  Input::InjectTouchDown(2, {150, 300});  // over
  Frames(1);
  EXPECT_TRUE(EventSystem::IsPointerOverWidget(0));
  EXPECT_FALSE(EventSystem::IsPointerOverWidget(1));
  EXPECT_TRUE(EventSystem::IsPointerOverWidget(2));
  EXPECT_TRUE(EventSystem::IsPointerOverWidget(-1)) << "the mouse is touch 0";
  EXPECT_FALSE(EventSystem::IsPointerOverWidget(3)) << "no such touch";
  Input::InjectTouchMove(1, {110, 370});
  Input::InjectTouchUp(0, {100, 360});
  // Two frames are needed: in the first, finger 0 is still listed as a touch that has just ended,
  // and only in the second is it gone.
  Frames(1);
  Frames(1);
  EXPECT_FALSE(EventSystem::IsPointerOverWidget(0));
  EXPECT_TRUE(EventSystem::IsPointerOverWidget(1));
  EXPECT_TRUE(EventSystem::IsPointerOverWidget(-1)) << "the mouse rests where touch 0 lifted, over the widget";
}

// Each case gives the exact runs expected, so both the split points and the colours are checked.
// Tags may nest, and a closing tag returns to the colour that was in force before its opening tag.
// Text that would form an empty run yields none.
TEST(RichText, ColouredRuns) {
  const Color base(1.f, 1.f, 1.f, 1.f);
  // Hex pairs become components from 0 to 1 by dividing by 255, so 0xF5 is 245 / 255, about 0.96.
  // The six-digit form implies an alpha of 0xFF; the eight-digit one below carries its own, 0x80,
  // about 0.5.
  const Color pink = glm::vec4(0xF5, 0x4A, 0x94, 0xFF) / 255.f;
  const Color half = glm::vec4(0x00, 0xFF, 0x00, 0x80) / 255.f;
  const Color black(0.f, 0.f, 0.f, 1.f);
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  } cases[] = {
      {"plain", {{"plain", base}}},
      {"", {}},
      {"<color=#F54A94>Ana : </color><color=#000000>halo</color>\n",
       {{"Ana : ", pink}, {"halo", black}, {"\n", base}}},
      {"<color=#00FF0080>New Driver:</color>x", {{"New Driver:", half}, {"x", base}}},
      {"a<color=#000000>b<color=#F54A94>c</color>d</color>e",
       {{"a", base}, {"b", black}, {"c", pink}, {"d", black}, {"e", base}}},
      {"<b>bold</b>", {{"<b>bold</b>", base}}},                          // unknown tags are text
      {"<color=#XYZ>bad</color>", {{"<color=#XYZ>bad</color>", base}}},  // bad colour: text
      {"</color>stray", {{"</color>stray", base}}},                      // nothing open: text
      {"<color=#000000>never closed", {{"never closed", black}}},
      {"1 < 2 > 0", {{"1 < 2 > 0", base}}},
      {"<color=#000000></color>", {}},
  };
  for (auto& c : cases) EXPECT_EQ(ParseRichText(c.text, base), c.runs) << c.text;
}

// Point-in-triangle over a draw list's triangles.
bool Covered(const UiDrawList& list, glm::vec2 p) {
  // Twice the signed area of triangle abc: its sign tells on which side of the line ab the point c
  // lies.
  auto cross = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  // Walks the indices three at a time. The bound amounts to i + 3 <= firstIndex + indexCount,
  // written without subtraction so that an empty command cannot wrap the unsigned arithmetic.
  for (const UiDrawCmd& cmd : list.cmds)
    for (uint32_t i = cmd.firstIndex; i + 2 < cmd.firstIndex + cmd.indexCount + 1; i += 3) {
      glm::vec2 a = list.vertices[list.indices[i]].pos, b = list.vertices[list.indices[i + 1]].pos,
                c = list.vertices[list.indices[i + 2]].pos;
      float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
      bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
      // Mixed signs put the point outside. Accepting all negative as well as all positive makes
      // the test work for either winding, and a zero, a point on an edge, counts as covered.
      if (!(neg && pos)) return true;
    }
  return false;
}

// Samples one point in each quarter of a 100x100 image plus two points close to the start line at
// the top, so a wrong origin, direction or angle fails at least one case.
TEST_F(UiTest, RadialFillCoversClockwiseFromTheTop) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Image* ring = Widgets::CreateImage("Ring", canvas->transform());
  ring->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, 0.f}, {100.f, 100.f});
  ring->type = ImageType::Filled;
  ring->fillMethod = FillMethod::Radial360;
  ring->fillOrigin = FillOrigin::Top;
  ring->fillClockwise = true;
  // Probes as offsets from the centre, y up.
  const glm::vec2 kTopRight{25, 25}, kBottomRight{25, -25}, kBottomLeft{-25, -25}, kTopLeft{-25, 25},
      kJustRightOfTop{5, 45}, kJustLeftOfTop{-5, 45};
  struct Case {
    float fill;
    std::vector<glm::vec2> in, out;
  } cases[] = {
      {0.f, {}, {kTopRight, kBottomRight, kBottomLeft, kTopLeft, kJustRightOfTop, kJustLeftOfTop}},
      {0.25f, {kTopRight, kJustRightOfTop}, {kBottomRight, kBottomLeft, kTopLeft, kJustLeftOfTop}},
      {0.5f, {kTopRight, kBottomRight, kJustRightOfTop}, {kBottomLeft, kTopLeft, kJustLeftOfTop}},
      {0.75f, {kTopRight, kBottomRight, kBottomLeft}, {kTopLeft, kJustLeftOfTop}},
      {1.f, {kTopRight, kBottomRight, kBottomLeft, kTopLeft, kJustRightOfTop, kJustLeftOfTop}, {}},
  };
  // The same image is reused with another fillAmount. No frame runs in this test, so building the
  // draw lists has to work from the current field values by itself.
  for (auto& c : cases) {
    ring->fillAmount = c.fill;
    std::vector<const UiDrawList*> lists;
    BuildInterfaceDrawLists(lists);
    ASSERT_EQ(lists.size(), 1u);
    // Offsets are y up while the draw list is y down: kTopRight becomes screen (665, 385), then
    // (665, 720 - 385) = (665, 335). Without the conversion, top and bottom probes would swap.
    for (auto& p : c.in) EXPECT_TRUE(Covered(*lists[0], ToDrawSpace(glm::vec2(640, 360) + p))) << c.fill << " " << p.x << "," << p.y;
    for (auto& p : c.out) EXPECT_FALSE(Covered(*lists[0], ToDrawSpace(glm::vec2(640, 360) + p))) << c.fill << " " << p.x << "," << p.y;
  }
}

// Follows one edit from focus to Enter, then a second one ended by tapping elsewhere. The three
// recorded lists check that each event is reported once and in order.
TEST_F(UiTest, InputFieldTypedIntoAndSubmittedWithEnter) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  InputField* field = Widgets::CreateInputField("NameInputField", canvas->transform(), "Your name");
  field->characterLimit = 6;
  std::vector<std::string> changes, ends;
  std::vector<TouchKeyboardStatus> statuses;
  field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
  field->onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });
  // Writes into a local vector by reference, so the subscription is dropped at the end of the test
  // body, while that vector still exists.
  Subscription listener = TouchKeyboard::SubscribeStatus([&](TouchKeyboardStatus s) { statuses.push_back(s); });

  Tap({640, 360});
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(EventSystem::currentSelectedGameObject(), field->gameObject());
  EXPECT_TRUE(TouchKeyboard::visible());
  EXPECT_FALSE(field->placeholder->enabled());

  // Four characters of the six allowed, which leaves room for just two of the five that follow.
  Input::InjectText("Budi");
  Frames(1);
  Input::InjectText("ANTO!");  // over the limit: only "AN" fits
  Frames(1);
  EXPECT_EQ(field->text, "BudiAN");
  Input::InjectKey(Key::Backspace, true);
  Frames(1);
  // The key is released before the next frame, so that frame brings only the new character and no
  // second deletion.
  Input::InjectKey(Key::Backspace, false);
  Input::InjectText("é");  // one character, two bytes
  Frames(1);
  // The limit counts characters, not bytes: "BudiAé" is 6 characters but 7 bytes in UTF-8, so a
  // byte count would have refused the last one.
  EXPECT_EQ(field->text, "BudiAé");
  EXPECT_EQ(field->textComponent->text, "BudiAé");

  bool enterSeenByGame = false;
  Input::InjectKey(Key::Enter, true);
  Frames(1);
  enterSeenByGame = Input::GetKeyDown(Key::Enter);
  Input::InjectKey(Key::Enter, false);
  Frames(1);
  EXPECT_TRUE(enterSeenByGame) << "the game still sees the key";
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, std::vector<std::string>{"BudiAé"});
  // One entry per actual change: the cut-off insertion counts as a single change, and Enter adds
  // none because the text stays as it is.
  EXPECT_EQ(changes, (std::vector<std::string>{"Budi", "BudiAN", "BudiA", "BudiAé"}));
  EXPECT_EQ(statuses, (std::vector<TouchKeyboardStatus>{TouchKeyboardStatus::Visible, TouchKeyboardStatus::Done}));
  EXPECT_EQ(field->text, "BudiAé") << "Enter keeps the text for whoever reads it";

  // Tapping elsewhere ends the edit too, and the keyboard reports it lost focus.
  Tap({640, 360});
  ASSERT_TRUE(field->isFocused());
  Tap({640, 100});
  EXPECT_FALSE(field->isFocused());
  // onEndEdit fires for the second edit too, although nothing was typed in it.
  EXPECT_EQ(ends.size(), 2u);
  EXPECT_EQ(statuses.back(), TouchKeyboardStatus::LostFocus);

  // Typing with no focus goes nowhere; a password shows stars.
  Input::InjectText("zz");
  Frames(1);
  EXPECT_EQ(field->text, "BudiAé");
  field->contentType = ContentType::Password;
  Frames(1);
  // One star per character: six, not the seven that the bytes of "BudiAé" would give. Only the
  // displayed label is masked; the field's text is left alone.
  EXPECT_EQ(field->textComponent->text, "******");
  listener.Reset();
}

// FindPressTarget looks a widget up by name and gives the point to press. Each button here that
// must not be found fails for a different reason, so a dropped check shows up under that button's
// name.
TEST_F(UiTest, PressFinderFindsOnlyActiveVisibleInteractableWidgets) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  int clicks = 0;
  Button* shown = CountingButton("Shown", canvas->transform(), &clicks);
  shown->rectTransform()->SetRect({0.f, 0.f}, {100.f, 50.f}, {100.f, 40.f});
  Button* inactive = CountingButton("Inactive", canvas->transform(), &clicks);
  inactive->gameObject()->SetActive(false);
  GameObject* hidden = Widgets::CreateRect("HiddenGroup", canvas->transform());
  hidden->AddComponent<CanvasGroup>()->alpha = 0.f;
  CountingButton("InHiddenGroup", hidden->transform(), &clicks);
  Button* off = CountingButton("NotInteractable", canvas->transform(), &clicks);
  off->interactable = false;
  ScrollRect* list = Widgets::CreateScrollView("List", canvas->transform());
  // Spans x 830..1230 and y 260..460. Ten rows of 50 need 500 units in a 200-unit window, so Row0
  // shows at the top and Row9 lies well below the lower edge.
  list->rectTransform()->SetRect({1.f, 0.5f}, {-250.f, 0.f}, {400.f, 200.f});
  for (int i = 0; i < 10; ++i) {
    Button* row = CountingButton("Row" + std::to_string(i), list->content->transform(), &clicks);
    row->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 50.f;
  }
  Frames(1);

  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"Shown", true},           {"Inactive", false}, {"InHiddenGroup", false},
               {"NotInteractable", false}, {"Row0", true},      {"Row9", false} /* scrolled out of view */,
               {"Nothing", false}};
  for (auto& c : cases) {
    glm::vec2 p;
    EXPECT_EQ(UiBridge::FindPressTarget(c.name, p), c.found) << c.name;
  }
  glm::vec2 p;
  ASSERT_TRUE(UiBridge::FindPressTarget("Shown", p));
  EXPECT_NEAR(p.x, 100.f, 0.01f);
  EXPECT_NEAR(p.y, 50.f, 0.01f);
  // Taps the very point that was returned, which proves that it leads to a click. All the buttons
  // share one counter, so a total of 1 also means no other button was hit along with it.
  Tap(p);
  EXPECT_EQ(clicks, 1);
}

// Position 1 is the top of the list and 0 the bottom. The content is 500 high in a window of 200,
// so 300 pixels of travel make up the whole range and each expected value is a distance divided by
// 300.
TEST_F(UiTest, ScrollViewScrollsByDragAndPosition) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  ScrollRect* list = Widgets::CreateScrollView("List", canvas->transform());
  list->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});  // y 260..460
  // With inertia the list could glide on after the finger lifts, and the positions below would
  // depend on more than the drag distance.
  list->inertia = false;
  int clicks = 0;
  for (int i = 0; i < 10; ++i) {
    Button* row = CountingButton("Row" + std::to_string(i), list->content->transform(), &clicks);
    row->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 50.f;
  }
  Frames(1);
  EXPECT_FLOAT_EQ(list->content->rect().height, 500.f);
  EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 1.f);
  glm::vec2 p;
  EXPECT_TRUE(UiBridge::FindPressTarget("Row0", p));
  EXPECT_FALSE(UiBridge::FindPressTarget("Row9", p));

  list->SetVerticalNormalizedPosition(0.f);
  EXPECT_NEAR(list->verticalNormalizedPosition(), 0.f, 1e-4f);
  EXPECT_TRUE(UiBridge::FindPressTarget("Row9", p));
  EXPECT_FALSE(UiBridge::FindPressTarget("Row0", p));

  // Dragging down shows earlier rows; the row under the finger is not clicked; the content
  // stops at its top edge.
  Drag({640, 450}, {640, 300});
  EXPECT_EQ(clicks, 0);
  EXPECT_NEAR(list->verticalNormalizedPosition(), 0.5f, 0.01f);  // 150 of 300
  // 160 pixels on top of the 150 already scrolled would be 310, past the 300 available, so the
  // position has to stop at exactly 1.
  Drag({640, 450}, {640, 290});
  EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 1.f);
  // At the top again, Row0 covers y 410..460, so 435 is its middle.
  Tap({640, 435});  // the first row, on screen again
  EXPECT_EQ(clicks, 1);

  // The mouse wheel turned towards the player scrolls down the list under the pointer.
  Input::InjectMouseWheel({0.f, -3.f});  // 3 notches of 40
  Frames(1);
  EXPECT_NEAR(list->verticalNormalizedPosition(), 0.6f, 0.01f);
}

TEST_F(UiTest, WrappedTextGrowsItsListRow) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  ScrollRect* list = Widgets::CreateScrollView("Chat", canvas->transform());
  list->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, 0.f}, {300.f, 200.f});
  // Starts empty, so the row's height has to come from text assigned later.
  Text* line = Widgets::CreateText("TextChat", list->content->transform(), "", 20, TextAnchor::UpperLeft);
  Frames(1);
  float one = 0.f;
  line->text = "<color=#FD5700>Ana : </color><color=#000000>halo</color>\n";
  Frames(1);
  one = line->rectTransform()->rect().height;
  EXPECT_GT(one, 15.f);
  for (int i = 0; i < 8; ++i) line->text += "<color=#FD5700>Ana : </color><color=#000000>a longer line that wraps around</color>\n";
  // No frame runs between the longer text and the checks below, so these calls must bring the
  // layout up to date themselves. Position 0 then has to mean the bottom of the grown content, as
  // a chat that follows its newest line needs.
  list->SetVerticalNormalizedPosition(0.f);
  EXPECT_GT(line->rectTransform()->rect().height, one * 8) << "each long line wraps onto two";
  EXPECT_GT(list->content->rect().height, 200.f);
  EXPECT_NEAR(list->verticalNormalizedPosition(), 0.f, 1e-4f);
}

TEST_F(UiTest, LayoutGroupsPlaceChildrenWithPaddingSpacingAndAlignment) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  GameObject* bar = Widgets::CreateRect("Bar", canvas->transform());
  bar->GetComponent<RectTransform>()->SetRect({0.f, 0.f}, {0.f, 0.f}, {400.f, 100.f}, {0.f, 0.f});
  auto* row = bar->AddComponent<HorizontalLayoutGroup>();
  // Left, right, top, bottom: 400 - 20 leaves 380 across and 100 - 40 leaves 60 in height.
  row->padding = RectOffset{10, 10, 20, 20};
  row->spacing = 5;
  // Without this the children could be stretched to the full 60, and the vertical alignment would
  // have no free space to work with.
  row->childForceExpandHeight = false;
  row->childAlignment = TextAnchor::LowerRight;
  std::vector<RectTransform*> items;
  for (int i = 0; i < 3; ++i) {
    Image* img = Widgets::CreateImage("Item" + std::to_string(i), bar->transform());
    auto* le = img->gameObject()->AddComponent<LayoutElement>();
    le->preferredWidth = 50;
    le->preferredHeight = 30;
    items.push_back(img->rectTransform());
  }
  Frames(1);
  // Content 160 wide in 380: pushed right; 30 high in 60: pushed down to the bottom padding.
  for (int i = 0; i < 3; ++i) {
    Rect r = items[size_t(i)]->ScreenRect();
    // The content is 3 x 50 + 2 x 5 = 160, so 380 - 160 = 220 is left over and goes before the
    // first item. The items start at 230, 285 and 340, and the last ends at 390, just inside the
    // right padding.
    EXPECT_NEAR(r.x, 10.f + 220.f + i * 55.f, 0.01f) << i;
    EXPECT_NEAR(r.y, 20.f, 0.01f) << i;
    EXPECT_NEAR(r.width, 50.f, 0.01f);
    EXPECT_NEAR(r.height, 30.f, 0.01f);
  }
  items[1]->gameObject()->SetActive(false);  // an inactive child leaves no gap
  row->childAlignment = TextAnchor::UpperLeft;
  Frames(1);
  // With the middle item gone, the third takes the second place: 10 of padding plus 50 + 5 for the
  // first item gives 65.
  EXPECT_NEAR(items[2]->ScreenRect().x, 10.f + 55.f, 0.01f);
  EXPECT_NEAR(items[2]->ScreenRect().y, 100.f - 20.f - 30.f, 0.01f);
}

// Fixes the order in which a widget hears about a gesture: PointerUp arrives before EndDrag, so a
// handler for the lift cannot count on the end of the drag having been handled.
TEST_F(UiTest, EventTriggerGetsDownDragEndAndUpInOrder) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Image* wheel = Widgets::CreateImage("Setir", canvas->transform());
  wheel->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, 0.f}, {300.f, 300.f});
  auto* trigger = wheel->gameObject()->AddComponent<EventTrigger>();
  std::vector<std::string> seen;
  trigger->AddListener(EventTriggerType::PointerDown, [&](PointerEventData& e) {
    seen.push_back("down");
    EXPECT_EQ(e.pressPosition, glm::vec2(640, 360));
  });
  trigger->AddListener(EventTriggerType::Drag, [&](PointerEventData& e) {
    // Folds the repeated drag events into one entry, while a drag arriving after "up" would still
    // show as a second one. Calling back() relies on "down" having been recorded first, since the
    // list would otherwise be empty.
    if (seen.back() != "drag") seen.push_back("drag");
    e.Use();
  });
  trigger->AddListener(EventTriggerType::EndDrag, [&](PointerEventData&) { seen.push_back("end"); });
  trigger->AddListener(EventTriggerType::PointerUp, [&](PointerEventData&) { seen.push_back("up"); });
  Drag({640, 360}, {700, 400});
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "drag", "up", "end"}));
  seen.clear();
  Tap({640, 360});  // no movement: no drag, no end of drag
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "up"}));
}

// Resting frames add up until the touch next changes: with frames of 0.02, two at rest and one
// with the move give 0.06, and a move in the very next frame gives 0.02 again.
TEST_F(UiTest, TouchDeltaTimeIsTheTimeSinceTheLastChange) {
  Input::InjectTouchDown(0, {10, 10});
  Frames(1, 0.02f);
  EXPECT_EQ(Input::GetTouch(0).deltaTime, 0.f);
  Frames(2, 0.02f);  // resting
  EXPECT_NEAR(Input::GetTouch(0).deltaTime, 0.04f, 1e-5f);
  Input::InjectTouchMove(0, {30, 10});
  Frames(1, 0.02f);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_NEAR(Input::GetTouch(0).deltaTime, 0.06f, 1e-5f) << "a speed is delta over this, never over 0";
  Input::InjectTouchMove(0, {40, 10});
  Frames(1, 0.02f);
  EXPECT_NEAR(Input::GetTouch(0).deltaTime, 0.02f, 1e-5f);
}

// A press and release that arrive between two frames must not cancel out. The press is delivered
// in the first frame and the release in the next, so code that polls once per frame sees both.
TEST_F(UiTest, QuickEventsAreSpreadOverFrames) {
  Input::InjectTouchDown(3, {10, 10});
  Input::InjectTouchUp(3, {12, 10});
  Input::InjectKey(Key::H, true);
  Input::InjectKey(Key::H, false);
  Frames(1);
  // GetTouch takes an index into the current touches, not a finger id, so finger 3 is found at 0.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetKeyDown(Key::H));
  EXPECT_TRUE(Input::GetKey(Key::H));
  Frames(1);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // The release came 2 pixels to the right of the press, and that movement is reported together
  // with the end of the touch.
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(2, 0));
  EXPECT_TRUE(Input::GetKeyUp(Key::H));
  EXPECT_FALSE(Input::GetKey(Key::H));
  Frames(1);
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::GetKeyUp(Key::H));
}

// Walks through the sources that feed the axes: the stick, the keys, the touch pad and the mouse.
// Each is let go before the next starts, so a value left behind would spoil the following check.
TEST_F(UiTest, JoystickAndTouchPadPublishAxes) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  JoystickSet set = CreateJoystickSet(canvas->transform());
  Frames(1);
  // The base (radius 100) lands under the finger; dragging 50 right is half way.
  Input::InjectTouchDown(0, {300, 200});
  Frames(1);
  EXPECT_TRUE(set.joystick->held());
  Input::InjectTouchMove(0, {350, 200});
  Frames(1);
  EXPECT_NEAR(Input::GetAxis("HorizontalJoystick"), 0.5f, 0.01f);
  EXPECT_NEAR(Input::GetAxis("VerticalJoystick"), 0.f, 0.01f);
  Input::InjectTouchMove(0, {300, 500});  // far beyond the radius: full up
  Frames(1);
  EXPECT_NEAR(Input::GetAxis("VerticalJoystick"), 1.f, 0.01f);
  Input::InjectTouchUp(0, {300, 500});
  Frames(1);
  // Letting go has to return exactly 0, not a small remainder, or a character would keep creeping.
  EXPECT_EQ(Input::GetAxis("VerticalJoystick"), 0.f);

  Input::InjectKey(Key::W, true);
  Input::InjectKey(Key::D, true);
  Frames(1);
  // Two keys give the direction (1, 1), which is scaled to length 1: 1 / sqrt(2) is about 0.7071
  // on each axis, so walking diagonally is no faster.
  EXPECT_NEAR(Input::GetAxis("HorizontalJoystick"), 0.7071f, 0.01f);
  EXPECT_NEAR(Input::GetAxis("VerticalJoystick"), 0.7071f, 0.01f);
  Input::InjectKey(Key::W, false);
  Input::InjectKey(Key::D, false);
  Frames(1);
  EXPECT_EQ(Input::GetAxis("HorizontalJoystick"), 0.f);
  TouchKeyboard::Open();  // typing a chat line: the letters do not walk
  Input::InjectKey(Key::W, true);
  Frames(1);
  EXPECT_EQ(Input::GetAxis("VerticalJoystick"), 0.f);
  Input::InjectKey(Key::W, false);
  TouchKeyboard::Close();
  Frames(1);

  // The pad: a finger on the right half, and the right mouse button anywhere.
  Input::InjectTouchDown(1, {1000, 300});
  Frames(1);
  Input::InjectTouchMove(1, {1010, 296});
  Frames(1);
  // The pad publishes movement, not position: 10 pixels right and 4 down read as 0.5 and -0.2,
  // which is 0.05 per pixel.
  EXPECT_NEAR(Input::GetAxis("Camera X"), 0.5f, 0.01f);
  EXPECT_NEAR(Input::GetAxis("Camera Y"), -0.2f, 0.01f);
  Frames(1);
  EXPECT_EQ(Input::GetAxis("Camera X"), 0.f) << "a resting finger turns nothing";
  Input::InjectTouchUp(1, {1010, 296});
  // Finger 0 has no touch down here, so the move only places the mouse. The frame after the button
  // press settles its position, and the next move of -20 pixels gives -20 x 0.05 = -1.
  Input::InjectTouchMove(0, {200, 200});
  Input::InjectMouseButton(1, true);
  Frames(1);
  Input::InjectTouchMove(0, {180, 200});
  Frames(1);
  EXPECT_NEAR(Input::GetAxis("Camera X"), -1.f, 0.01f);
  EXPECT_FALSE(set.joystick->held()) << "the hovering mouse is not a touch";
}

}  // namespace
}  // namespace pelangi
