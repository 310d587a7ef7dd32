// What every unlockable row of the garage shares: its group and variant, its four buttons, and
// the three button states of the variant state machine.
//
//   row state    try     watch ad  cancel  remove
//   locked       shown   hidden    hidden  hidden
//   previewing   hidden  shown     shown   hidden
//   unlocked     hidden  hidden    hidden  shown
//
// "Shown" and "hidden" make the button's object active or inactive. The part rows and the frame
// rows are VariantRows; each keeps its own keys, effect and gateway.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class VariantRow : public Behaviour {
 public:
  std::string modKey;
  int variantIndex = 0;
  Ref<Button> tryButton, watchAdButton, cancelButton, removeButton;
  Ref<Button> coinButton;  // unlocks with coins; shown with watch ad
  Ref<Text> tryButtonText;
  bool isPreviewing = false;
  bool setupAds = false;  // true: unlocks are granted at once, without an advertisement

  void ShowLocked();
  void ShowPreviewing();
  void ShowUnlocked();

 protected:
  explicit VariantRow(std::string group = {}) : modKey(std::move(group)) {}
  // The scene's menu switch that turns advertisements off; false without a menu.
  static bool MenuSetupAds();
  // Shows or hides one button of a row, when it has that button.
  static void Show(const Ref<Button>& b, bool on);
  // The enabled rows of a kind in the scene that belong to a group, in creation order.
  template <class Row>
  static std::vector<Row*> RowsOf(const std::string& group) {
    std::vector<Row*> out;
    for (Row* r : FindObjectsOfType<Row>())
      if (r->modKey == group) out.push_back(r);
    return out;
  }
};

}  // namespace pelangi
