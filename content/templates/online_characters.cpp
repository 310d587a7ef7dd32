#include "content/templates/online_characters.h"

#include "character/character_manager.h"
#include "content/templates/characters.h"
#include "content/templates/play_characters.h"
#include "online/character_network.h"
#include "online/communicator.h"
#include "online/player_culling.h"
#include "vehicle/ui_billboard.h"

namespace pelangi::content {
namespace {

// A line of world-space text over the head; player text is shown as typed (no markup).
Text* HeadText(const std::string& name, Transform* canvas, glm::vec2 pos, int size,
               const Color& color) {
  Text* t = Widgets::CreateText(name, canvas, "", size, TextAnchor::MiddleCenter, color);
  t->fontStyle = FontStyle::Bold;
  t->horizontalOverflow = HorizontalWrapMode::Overflow;
  t->raycastTarget = false;
  t->supportRichText = false;
  // A dark edge, so the line reads over sky, walls, road and sand alike.
  t->effect = TextEffect::Outline;
  t->effectColor = Color(0.f, 0.f, 0.f, 0.75f);
  t->effectDistance = glm::vec2(4.f, -4.f);
  auto* rt = t->rectTransform();
  rt->anchorMin = rt->anchorMax = glm::vec2(0.5f, 0.f);
  rt->anchoredPosition = pos;
  rt->sizeDelta = glm::vec2(1000.f, float(size) * 1.3f);
  return t;
}

}  // namespace

Template OnlineCharacterTemplate(int index) {
  Template student = PlayCharacterTemplate(index);
  const float height = Student(index).height;
  return Template{student.name, [student, height](GameObject& root) {
                    student.build(root);
                    root.AddComponent<NetworkView>();
                    root.AddComponent<CharacterNetwork>();
                    root.AddComponent<PlayerCulling>();

                    constexpr float kUnitsPerMetre = 400.f;
                    GameObject* canvas =
                        Widgets::CreateCanvas("Communicator", 0, RenderMode::WorldSpace);
                    canvas->transform()->SetParent(root.transform(), false);
                    // The lines sit from the canvas's bottom edge (0.45 m under its centre): the
                    // name clears the top of the head by 0.25 m, the chat line is above it.
                    canvas->transform()->SetLocalPosition({0.f, height + 0.6f, 0.f});
                    canvas->transform()->SetLocalScale(glm::vec3(1.f / kUnitsPerMetre));
                    canvas->GetComponent<RectTransform>()->sizeDelta =
                        glm::vec2(2.4f, 0.9f) * kUnitsPerMetre;
                    canvas->AddComponent<UIBillboard>();
                    Text* name = HeadText("NamePlayer", canvas->transform(), {0.f, 40.f}, 64,
                                          Color(1.f, 1.f, 1.f, 1.f));
                    Text* chat = HeadText("ChatPlayer", canvas->transform(), {0.f, 140.f}, 72,
                                          Color(1.f, 0.95f, 0.55f, 1.f));
                    // A long line wraps in a bubble 3 m wide and up to three lines tall, from
                    // where a one-line bubble sits upwards; the history holds the whole line.
                    chat->horizontalOverflow = HorizontalWrapMode::Wrap;
                    chat->alignment = TextAnchor::LowerCenter;
                    RectTransform* bubble = chat->rectTransform();
                    bubble->pivot = glm::vec2(0.5f, 0.f);
                    bubble->anchoredPosition.y -= bubble->sizeDelta.y * 0.5f;
                    bubble->sizeDelta = glm::vec2(1200.f, 72.f * 1.2f * 3.f);
                    auto* communicator = root.AddComponent<Communicator>();
                    communicator->namePlayer = name;
                    communicator->chatPlayer = chat;
                    if (auto* manager = root.GetComponent<CharacterManager>()) {
                      manager->Communicator = canvas;
                      manager->namePlayer = name;
                      manager->chatPlayer = chat;
                    }
                  }};
}

std::vector<Template> OnlineCharacterTemplates() {
  std::vector<Template> out;
  for (int i = 0; i < StudentCount(); ++i) out.push_back(OnlineCharacterTemplate(i));
  return out;
}

}  // namespace pelangi::content
