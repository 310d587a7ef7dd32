/*
 * Fills the card list with one item per sprite under "Card" and runs each item's preview, unlock
 * and remove buttons. An item knows its card only by its place among its siblings, which picks
 * both the sprite and the stored key. The stored setting is the single record of an unlock: Unlock
 * and RemoveUnlock change it, and UpdateUI reads it back to choose the buttons.
 */
#include "character/card_collection.h"

#include "ads/rewarded_gateways.h"
#include "shell/coins.h"
#include "shell/menu_manager.h"
#include "shell/sound_manager.h"

namespace pelangi {

// Items are matched to sprites by sibling index, so contentParent must be empty beforehand.
void CardListManager::LoadAllCards() {
  if (!cardItemPrefab || !contentParent) return;
  const auto cards = Resources::LoadAll<Sprite>("Card");
  for (size_t i = 0; i < cards.size(); ++i) Instantiate(*cardItemPrefab, contentParent.get());
}

// The index counts from 0, so modKey "a" on the third item gives "a_v2". Changing the order of the
// sprites moves stored unlocks to other cards.
std::string CardUI::Key() const { return Format("{0}_v{1}", modKey, variantIndex); }

// Must match the value Unlock writes; a missing key reads as 0, which is locked.
bool CardUI::IsUnlocked() const { return StoredSettings::GetInt(Key(), 0) == 3; }

void CardUI::OnEnable() {
  // Set before UpdateUI, whose stored key depends on it.
  variantIndex = transform()->GetSiblingIndex();
  characterManager = FindObjectOfType<CharacterManager>();
  MenuManager* menu = MenuManager::Find();
  setupAds = menu ? menu->setupAds : false;
  if (CharacterManager* c = characterManager.get()) Card = c->Card;
  const auto cards = Resources::LoadAll<Sprite>("Card");
  if (variantIndex >= 0 && variantIndex < int(cards.size())) {
    if (thumbnail) thumbnail->sprite = cards[size_t(variantIndex)];
    if (tryButtonText) tryButtonText->text = std::to_string(variantIndex + 1);
  }
  UpdateUI();
  if (watchAdButton) {
    // OnEnable can run many times on one item; without clearing, each run would add another
    // handler and one tap would act repeatedly.
    watchAdButton->onClick.RemoveAllListeners();
    Bind(watchAdButton->onClick, this, &CardUI::WatchAdToUnlock);
  }
  if (coinButton) {
    coinButton->onClick.RemoveAllListeners();
    Bind(coinButton->onClick, this, &CardUI::BuyWithCoins);
  }
  if (removeButton) {
    removeButton->onClick.RemoveAllListeners();
    Bind(removeButton->onClick, this, &CardUI::RemoveUnlock);
  }
  if (Image* thumb = thumbnail.get()) {
    Button* tap = thumb->GetComponent<Button>();
    if (!tap) tap = thumb->gameObject()->AddComponent<Button>();
    tap->onClick.RemoveAllListeners();
    Bind(tap->onClick, this, &CardUI::TryPreview);
  }
}

void CardUI::UpdateUI() {
  const bool unlocked = IsUnlocked();
  if (watchAdButton) watchAdButton->gameObject()->SetActive(!unlocked);
  if (coinButton) coinButton->gameObject()->SetActive(!unlocked);
  if (removeButton) removeButton->gameObject()->SetActive(unlocked);
}

// Works on locked cards too, and stores nothing.
void CardUI::TryPreview() {
  // The showroom may have swapped its student since this item woke.
  if (!Card)
    if (CharacterManager* c = FindObjectOfType<CharacterManager>()) {
      characterManager = c;
      Card = c->Card;
    }
  const auto cards = Resources::LoadAll<Sprite>("Card");
  if (Card && variantIndex >= 0 && variantIndex < int(cards.size()))
    Card->sprite = cards[size_t(variantIndex)];
  SoundManager::playClick();
}

void CardUI::WatchAdToUnlock() {
  // With setupAds on, the card unlocks at once without an ad.
  if (setupAds) {
    Unlock();
  } else if (RewardedCard* gateway = RewardedCard::Instance()) {
    gateway->ShowAd(Call(this, &CardUI::Unlock));  // the list may be gone when the reward comes
  }
  SoundManager::playClick();
}

void CardUI::BuyWithCoins() {
  SoundManager::playClick();
  // Both callbacks test this reference when they run, since the item may be gone by then.
  Ref<CardUI> self = this;
  auto refresh = [self] { if (self) self->UpdateUI(); };
  // Cards count from 1 on screen.
  Coins::Buy(CoinItem::Card, Format("card {0}", variantIndex + 1),
             [self] { if (self) self->Unlock(); }, refresh);
}

void CardUI::Unlock() {
  StoredSettings::SetInt(Key(), 3);
  UpdateUI();
}

void CardUI::RemoveUnlock() {
  // With the key deleted, IsUnlocked falls back to its default and the card is locked again.
  StoredSettings::DeleteKey(Key());
  UpdateUI();
}

}  // namespace pelangi
