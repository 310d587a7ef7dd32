/*
 * Builds the first-time tip cards on the control panel from a fixed table and hands them to one
 * FirstTips component. Each card is a button that starts hidden; showing it is left to FirstTips,
 * which holds the card in the slot of its tip's number. A tap goes the other way, from the card
 * through a Ref to TombolDismissTip.
 */
#include "content/scenes/play/first_tips_hud.h"

#include <string>

#include "camera_hud/button_manager.h"
#include "camera_hud/first_tips.h"
#include "content/scenes/play/play_scene.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

using Tip = FirstTips::Tip;

struct Card {
  Tip tip;
  const char* words;
  glm::vec2 anchor, pos, size;
};

// Each card sits beside its control: the stick bottom left, the turning area on the right
// half, the car button and RIDE on the right.
constexpr Card kCards[] = {
    {Tip::Walk, "Drag the stick to walk (W A S D)", {0.f, 0.f}, {320, 24}, {480, 72}},
    {Tip::Turn, "Swipe here to turn the view (right mouse drag)", {1.f, 0.5f}, {-180, 40}, {440, 80}},
    {Tip::Vehicles, "Tap the car for a vehicle", {1.f, 1.f}, {-180, -162}, {380, 72}},
    {Tip::Ride, "Tap RIDE (or E) to get in", {1.f, 0.f}, {-220, 226}, {380, 72}},
};

}  // namespace

void BuildFirstTips(PlayHud& hud) {
  if (!hud.panelKontrol || !hud.buttons) return;
  Transform* panel = hud.panelKontrol->transform();
  auto* tips = GameObject::Create("FirstTips", panel)->AddComponent<FirstTips>();
  tips->buttons = hud.buttons;
  Ref<FirstTips> ref = tips;
  for (const Card& c : kCards) {
    const Tip tip = c.tip;
    // The callback keeps its own copies of the Ref and the tip, since both locals are gone by the
    // time of a tap. If the Ref is empty by then, only the click sounds.
    Button* card = MakeButton(std::string("Tip_") + FirstTips::Name(tip), panel, "", c.anchor, c.pos,
                              c.size, Color(0.08f, 0.1f, 0.2f, 0.86f), [ref, tip] {
                                SoundManager::playClick();
                                if (ref) ref->TombolDismissTip(tip);
                              });
    Text* words = Widgets::CreateText("Words", card->transform(), c.words, 22, TextAnchor::MiddleLeft, kWhite);
    words->fontStyle = FontStyle::Bold;
    words->raycastTarget = false;
    // 70 less than the card leaves room for the left margin and the cross: 410 on the 480 wide
    // card.
    Place(RT(words), {0.f, 0.5f}, {20, 0}, {c.size.x - 70, c.size.y});
    Text* close = Widgets::CreateText("Close", card->transform(), "\xC3\x97", 34, TextAnchor::MiddleCenter,
                                      Color(1.f, 1.f, 1.f, 0.8f));
    close->raycastTarget = false;
    Place(RT(close), {1.f, 0.5f}, {-8, 0}, {44, 44});
    card->gameObject()->SetActive(false);
    // The order of kCards does not matter here, but a second card for the same tip would replace
    // the first.
    tips->tips[int(tip)] = card->gameObject();
  }
}

}  // namespace pelangi::content
