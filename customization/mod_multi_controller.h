// One row of the garage's dance list: preview the dance on the showcased student, unlock it
// with a rewarded advertisement, remove it again.
//
// Unlike the body-kit rows, any number of dances can be unlocked at once, the row's dance number
// comes from its own object's name ("Animation (3)" is dance 3), and there is no selection key:
// the unlock "Animation_v<n>" = 3 is all that is stored. The try button is always shown; watch ad
// shows while the dance is locked, remove once it is unlocked. The cancel button is left as the
// scene made it.
#pragma once

#include <string>

#include "character/character_manager.h"
#include "platform/engine.h"

namespace pelangi {

class ModMultiController : public Behaviour {
 public:
  std::string modKey = "Animation";
  int variantIndex = 0;
  Ref<Button> tryButton, watchAdButton, cancelButton, removeButton;
  Ref<Button> coinButton;  // shown with watch ad
  Ref<Text> tryButtonText;
  Ref<CharacterManager> characterManager;
  bool isPreviewing = false;
  bool setupAds = false;
  std::string parentName;
  glm::vec3 originalPosition{0.f};
  glm::quat originalRotation{1.f, 0.f, 0.f, 0.f};

  void TryVariant();
  void WatchAdToUnlock();
  void BuyWithCoins();  // the same unlock, paid with coins (shell/coins.h)
  void CancelPreview();
  void RemoveVariant();
  static void UpdateAllUI(const std::string& modKey);

  bool IsUnlocked() const;  // the unlock key holds 3
  void OnEnable() override;

 private:
  void UnlockVariant();
  void UpdateUI();
  void ResetAllVariantUI();
  void ShowButtons(bool unlocked);
  std::string UnlockKey() const;
  // The showcased student; looked up again when the one found at enable has been replaced
  // (the showroom pages through students while the list stays open).
  CharacterManager* Character();
};

}  // namespace pelangi
