#include "content/scenes/menu/controls_page.h"

#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/controls_page.h"
#include "shell/sound_manager.h"

namespace pelangi::content {

void BuildControlsPage(Transform* home, Transform* canvas) {
  GameObject* page = FullPanel("controlsPanel", canvas, Color(0.05f, 0.08f, 0.16f, 0.82f));
  auto* controls = page->AddComponent<ControlsPage>();
  Ref<ControlsPage> cp = controls;
  Ref<GameObject> pageRef = page;

  Image* card = Widgets::CreateImage("ControlsCard", page->transform(), kWhite,
                                     Resources::Load<Sprite>("UI/Panel"));
  if (card->sprite) card->type = ImageType::Sliced;
  Place(RT(card), {0.5f, 0.5f}, {0, 0}, {900, 460});
  Text* title = Widgets::CreateText("ControlsTitle", card->transform(), "Steering", 44,
                                    TextAnchor::MiddleCenter, kInk);
  title->fontStyle = FontStyle::Bold;
  Place(RT(title), {0.5f, 1.f}, {0, -50}, {800, 60});

  struct Choice {
    const char* mode;
    const char* label;
    const char* hint;
  };
  const Choice choices[] = {{"Steer", "WHEEL", "Turn the wheel with a finger"},
                            {"Arrow", "ARROWS", "Hold left or right"},
                            {"Tilt", "TILT", "Tilt the device (the arrows on a computer)"}};
  float x = -280.f;
  for (const Choice& c : choices) {
    const std::string mode = c.mode;
    Button* b = MakeButton(std::string("Controller") + c.mode, card->transform(), c.label,
                           {0.5f, 0.5f}, {x, 10}, {250, 110}, kWhite,
                           [cp, mode] {
                             SoundManager::playClick();
                             if (cp) cp->Select(mode);
                           },
                           32);
    Text* hint = Widgets::CreateText("Hint", b->transform(), c.hint, 18, TextAnchor::UpperCenter,
                                     kWhite);
    hint->raycastTarget = false;
    Place(RT(hint), {0.5f, 0.f}, {0, -16}, {250, 60});
    hint->rectTransform()->pivot = {0.5f, 1.f};
    hint->color = kInk;
    controls->options.push_back({mode, b->GetComponent<Image>()});
    x += 280.f;
  }
  MakeButton("TombolCloseControls", card->transform(), "DONE", {0.5f, 0.f}, {0, 30}, {240, 76},
             kGrass, [pageRef] {
               SoundManager::playClick();
               if (pageRef) pageRef->SetActive(false);
             });
  page->SetActive(false);

  MakeButton("TombolControls", home, "CONTROLS", {1.f, 1.f}, {-24, -24}, {200, 56}, kWhite,
             [pageRef] {
               SoundManager::playClick();
               if (pageRef) pageRef->SetActive(true);
             },
             22);
}

}  // namespace pelangi::content
