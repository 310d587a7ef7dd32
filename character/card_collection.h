// The menu's greeting-card list: one item per card picture in "Card", each with its thumbnail
// (tap to preview the card on the showroom student), a watch-ad button while the card is locked
// and a remove button once it is unlocked. A card is unlocked when "Card_v<index>" holds 3.
#pragma once

#include <memory>
#include <string>

#include "character/character_manager.h"
#include "platform/engine.h"

namespace pelangi {

class CardListManager : public Behaviour {
 public:
  Ref<Transform> contentParent;
  std::shared_ptr<Template> cardItemPrefab;  // one item, carrying a CardUI

  void LoadAllCards();
  void OnStart() override { LoadAllCards(); }
};

class CardUI : public Behaviour {
 public:
  Ref<Image> thumbnail;
  Ref<Button> watchAdButton;
  Ref<Button> coinButton;  // shown with watch ad
  Ref<Button> removeButton;
  Ref<Text> tryButtonText;
  static constexpr const char* modKey = "Card";
  int variantIndex = 0;  // the item's position among its siblings
  bool setupAds = false;
  Ref<CharacterManager> characterManager;
  Ref<Image> Card;

  void TryPreview();
  void WatchAdToUnlock();
  void BuyWithCoins();  // the same unlock, paid with coins (shell/coins.h)
  void RemoveUnlock();
  void Unlock();
  bool IsUnlocked() const;
  void UpdateUI();

  void OnEnable() override;

 private:
  std::string Key() const;
};

}  // namespace pelangi
