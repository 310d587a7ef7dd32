/*
 * Builds the hidden steering page from one table of three choices. A tap on a choice passes its
 * mode string to ControlsPage::Select, and DONE hides the page. Each button's image goes into
 * options beside the same mode string, so both must come from the same table entry.
 */
#include "content/scenes/menu/controls_page.h"

#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/controls_page.h"
#include "shell/sound_manager.h"

namespace pelangi::content {

GameObject* BuildControlsPage(Transform* canvas) {
  Dialog dialog = MakeDialog("controlsPanel", canvas, "Steering", {900, 500}, "ControlsTitle");
  GameObject* page = dialog.panel;
  auto* controls = page->AddComponent<ControlsPage>();
  Ref<ControlsPage> cp = controls;
  Ref<GameObject> pageRef = page;
  Transform* card = dialog.box;

  struct Choice {
    const char* mode;
    const char* label;
    const char* hint;
  };
  const Choice choices[] = {{"Steer", "WHEEL", "Turn the wheel with a finger"},
                            {"Arrow", "ARROWS", "Hold left or right"},
                            {"Tilt", "TILT", "Tilt the device (the arrows on a computer)"}};
  // The centres run -280, 0 and 280, so the 250 wide buttons stand 30 apart around the middle of
  // the card.
  float x = -280.f;
  for (const Choice& c : choices) {
    // The callback keeps its own copy, as it runs long after the loop has ended.
    const std::string mode = c.mode;
    Button* b = MakeButton(std::string("Controller") + c.mode, card, c.label,
                           {0.5f, 0.5f}, {x, 0}, {250, 110}, kWhite,
                           [cp, mode] {
                             SoundManager::playClick();
                             if (cp) cp->Select(mode);
                           },
                           32);
    Text* hint = Widgets::CreateText("Hint", b->transform(), c.hint, 18, TextAnchor::UpperCenter,
                                     kWhite);
    hint->raycastTarget = false;
    Place(RT(hint), {0.5f, 0.f}, {0, -16}, {250, 60});
    // With its pivot on the top edge, the hint hangs down from 16 below the button instead of
    // covering it.
    hint->rectTransform()->pivot = {0.5f, 1.f};
    hint->color = kInk;
    controls->options.push_back({mode, b->GetComponent<Image>()});
    x += 280.f;
  }
  dialog.header->buttonYes = MakeButton("TombolCloseControls", card, "DONE", {0.5f, 0.f}, {0, 30}, {240, 76},
             kGrass, [pageRef] {
               SoundManager::playClick();
               if (pageRef) pageRef->SetActive(false);
             });
  page->SetActive(false);

  return page;
}

}  // namespace pelangi::content
