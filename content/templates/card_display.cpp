/*
 * Attaches a world-space card image to a character's object and wires it to the components that
 * use it. The two offset functions work out positions from the student's height, in the form
 * AddCardDisplay takes as localPos.
 */
#include "content/templates/card_display.h"

#include "character/card_display.h"
#include "character/character_manager.h"
#include "content/assets/cards.h"
#include "vehicle/ui_billboard.h"

namespace pelangi::content {

// In town the card clears the name and chat lines that online play shows over the head.
glm::vec3 OverTheHead(float studentHeight) { return {0.f, studentHeight + 0.62f, 0.f}; }
glm::vec3 BesideTheChest(float studentHeight) { return {0.62f, studentHeight * 0.66f, 0.f}; }

Image* AddCardDisplay(GameObject& root, const glm::vec3& localPos) {
  constexpr float kUnitsPerMetre = 400.f;
  constexpr float kCardHeightMetres = 0.72f;
  // The height is 0.72 * 400 = 288 canvas units, and the 1/400 scale below brings it back to 0.72
  // under an unscaled root. Both constants must stay paired.
  const glm::vec2 size =
      glm::vec2(float(kCardWidth) / float(kCardHeight), 1.f) * kCardHeightMetres * kUnitsPerMetre;
  GameObject* canvas = Widgets::CreateCanvas("CardDisplay", 0, RenderMode::WorldSpace);
  canvas->transform()->SetParent(root.transform(), false);
  canvas->transform()->SetLocalPosition(localPos);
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
  // A root without a CharacterManager still gets its display; the image starts disabled either
  // way.
  if (auto* manager = root.GetComponent<CharacterManager>()) manager->Card = card;
  return card;
}

}  // namespace pelangi::content
