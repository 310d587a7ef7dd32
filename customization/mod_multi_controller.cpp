/*
 * Runs the dance rows: each previews, unlocks or removes one dance of the character. The row's
 * number comes from its object's name and forms its unlock key, which UpdateUI reads to choose the
 * buttons and to start an unlocked dance. Unlike frames and parts, there is no selection key, and
 * unlocking one dance leaves the others' unlocks alone. The character is shared by all rows, so
 * starting or stopping a dance in one affects what the others show.
 */
#include "customization/mod_multi_controller.h"

#include "ads/rewarded_gateways.h"
#include "character/expression_panels.h"
#include "shell/coins.h"
#include "shell/menu_manager.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

// Accepts an unset button, so a row may lack some of them.
void Show(const Ref<Button>& b, bool on) {
  if (b) b->gameObject()->SetActive(on);
}

}  // namespace

std::string ModMultiController::UnlockKey() const { return Format("{0}_v{1}", modKey, variantIndex); }

// Must match the value UnlockVariant writes; a missing key reads as 0 and counts as locked.
bool ModMultiController::IsUnlocked() const { return StoredSettings::GetInt(UnlockKey(), 0) == 3; }

CharacterManager* ModMultiController::Character() {
  // Searches again when the reference is empty, for instance because no character existed when the
  // row was enabled.
  if (!characterManager) characterManager = FindObjectOfType<CharacterManager>();
  return characterManager.get();
}

void ModMultiController::OnEnable() {
  parentName = StripAnimationName(gameObject()->name);
  // Needed before anything touches the unlock key, which contains this number.
  variantIndex = ParseDanceNumber(parentName);
  characterManager = FindObjectOfType<CharacterManager>();
  MenuManager* menu = MenuManager::Find();
  setupAds = menu ? menu->setupAds : false;
  if (CharacterManager* c = characterManager.get()) {
    // Remembered here so that TryVariant can put the character back on this spot.
    originalPosition = c->transform()->position();
    originalRotation = c->transform()->rotation();
  }
  if (tryButtonText) tryButtonText->text = Format("Animasi {0}", variantIndex);
  // Comes before UpdateUI, which may start this row's unlocked dance; the other way round would
  // stop it at once.
  if (CharacterManager* c = characterManager.get()) c->StopDancing();
  UpdateUI();
}

void ModMultiController::ShowButtons(bool unlocked) {
  Show(tryButton, true);
  Show(watchAdButton, !unlocked);
  Show(coinButton, !unlocked);
  Show(removeButton, unlocked);
}

void ModMultiController::UpdateUI() {
  const bool unlocked = IsUnlocked();
  ShowButtons(unlocked);
  // A previewing row gets its buttons but no new PlayDancing call, so a refresh does not start its
  // dance again.
  if (unlocked && !isPreviewing)
    if (CharacterManager* c = Character()) c->PlayDancing(variantIndex);
}

void ModMultiController::ResetAllVariantUI() {
  for (ModMultiController* row : FindObjectsOfType<ModMultiController>()) {
    if (row->modKey != modKey) continue;
    // Buttons follow the stored unlock, so an owned dance keeps its remove button while another is
    // previewed.
    row->ShowButtons(row->IsUnlocked());
    row->isPreviewing = false;
  }
}

void ModMultiController::UpdateAllUI(const std::string& modKey) {
  for (ModMultiController* row : FindObjectsOfType<ModMultiController>())
    if (row->modKey == modKey) row->UpdateUI();
}

void ModMultiController::TryVariant() {
  ResetAllVariantUI();
  if (CharacterManager* c = Character()) {
    c->PlayDancing(variantIndex);
    isPreviewing = true;
    // A dance may wander: every preview starts from the student's place on the stand.
    c->transform()->SetPositionAndRotation(originalPosition, originalRotation);
  }
  Log::Message(Format("[TryVariant] Preview Dance {0}", variantIndex));
  SoundManager::playClick();
}

void ModMultiController::CancelPreview() {
  isPreviewing = false;
  if (CharacterManager* c = Character()) c->StopDancing();
  Log::Message(Format("[CancelPreview] Cancel preview Dance {0}", variantIndex));
}

void ModMultiController::WatchAdToUnlock() {
  if (setupAds) {
    UnlockVariant();
  } else if (RewardedAnimation* gateway = RewardedAnimation::Instance()) {
    gateway->ShowAd(Call(this, &ModMultiController::UnlockVariant));  // the row may be gone by then
  }
  SoundManager::playClick();
}

void ModMultiController::BuyWithCoins() {
  SoundManager::playClick();
  Ref<ModMultiController> self = this;
  // Copied out because the second callback refreshes the group through a static method and must
  // work even when this row is gone.
  const std::string group = modKey;
  Coins::Buy(CoinItem::Dance, Format("dance {0}", variantIndex),
             [self] { if (self) self->UnlockVariant(); },
             [group] { UpdateAllUI(group); });
}

void ModMultiController::UnlockVariant() {
  StoredSettings::SetInt(UnlockKey(), 3);
  // Cleared before UpdateAllUI, since UpdateUI won't start the dance of a row still marked as
  // previewing.
  isPreviewing = false;
  if (CharacterManager* c = Character()) c->StopDancing();
  Show(removeButton, true);
  Log::Message(Format("[UnlockVariant] Unlocked Dance {0}", variantIndex));
  UpdateAllUI(modKey);
}

void ModMultiController::RemoveVariant() {
  // Deleted ahead of UpdateAllUI; with the key still there, UpdateUI would show the row as
  // unlocked and start the dance again.
  StoredSettings::DeleteKey(UnlockKey());
  if (CharacterManager* c = Character()) c->StopDancing();
  Show(removeButton, false);
  Log::Message(Format("[RemoveVariant] Removed Dance {0}", variantIndex));
  UpdateAllUI(modKey);
}

}  // namespace pelangi
