#include "content/scenes/play/reconnecting_line_hud.h"

#include "content/templates/ui_helpers.h"
#include "online/reconnecting_line.h"
#include "platform/engine.h"

namespace pelangi::content {

void BuildReconnectingLine(Transform* canvas) {
  GameObject* holder = Widgets::CreateRect("ReconnectingLine", canvas);
  RT(holder)->SetFullStretch();
  // Under the chat field, at the left of the top strip (right of the room panel's column, 572
  // reference pixels in): a dark pill that reads on sky, walls and road alike, and takes no
  // touches.
  Image* pill =
      Widgets::CreateImage("ReconnectingPill", holder->transform(),
                           Color(0.05f, 0.06f, 0.1f, 0.72f), Resources::Load<Sprite>("UI/Panel"));
  if (pill->sprite) pill->type = ImageType::Sliced;
  pill->raycastTarget = false;
  Place(RT(pill), {0.f, 1.f}, {572.f, -96.f}, {250.f, 38.f});
  Text* words = Widgets::CreateText("ReconnectingText", pill->transform(), ReconnectingLine::kText,
                                    22, TextAnchor::MiddleCenter, Color(1.f, 0.86f, 0.35f, 1.f));
  words->fontStyle = FontStyle::Bold;
  words->raycastTarget = false;
  RT(words)->SetFullStretch();
  pill->gameObject()->SetActive(false);
  auto* shown = holder->AddComponent<ReconnectingLine>();
  shown->line = pill->gameObject();
}

}  // namespace pelangi::content
