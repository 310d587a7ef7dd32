#include "content/templates/card_display.h"

#include "character/card_display.h"
#include "character/character_manager.h"
#include "content/assets/cards.h"
#include "vehicle/ui_billboard.h"

namespace pelangi::content {

Image* AddCardDisplay(GameObject& root, float studentHeight) {
  constexpr float kUnitsPerMetre = 400.f;
  constexpr float kCardHeightMetres = 0.72f;
  const glm::vec2 size =
      glm::vec2(float(kCardWidth) / float(kCardHeight), 1.f) * kCardHeightMetres * kUnitsPerMetre;
  GameObject* canvas = Widgets::CreateCanvas("CardDisplay", 0, RenderMode::WorldSpace);
  canvas->transform()->SetParent(root.transform(), false);
  // Held up just over the head.
  canvas->transform()->SetLocalPosition({0.f, studentHeight + 0.5f, 0.f});
  canvas->transform()->SetLocalScale(glm::vec3(1.f / kUnitsPerMetre));
  canvas->GetComponent<RectTransform>()->sizeDelta = size;
  canvas->AddComponent<UIBillboard>();
  Image* card = Widgets::CreateImage("Card", canvas->transform(), Color(1.f));
  card->raycastTarget = false;
  card->preserveAspect = true;
  card->rectTransform()->SetFullStretch();
  auto* display = canvas->AddComponent<CardDisplay>();
  display->card = card;
  card->SetEnabled(false);
  if (auto* manager = root.GetComponent<CharacterManager>()) manager->Card = card;
  return card;
}

}  // namespace pelangi::content
