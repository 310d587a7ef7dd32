/*
 * Puts a picture frame on the four screen corners and runs the garage rows that preview, unlock
 * and remove frames. The manager shows the stored frame at start-up; afterwards the rows send
 * sprites through ApplyToAllImages to the manager's ShowOnCorners. Rows share their state through
 * the stored unlock and selection keys, and UpdateAllUI rebuilds buttons and corners from them.
 * Keys must therefore be written before that refresh runs.
 */
#include "customization/image_mod.h"

#include "ads/rewarded_gateways.h"
#include "shell/coins.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

bool Owned(const std::string& modKey, int index) {
  return StoredSettings::GetInt(keys::Unlock(modKey, index)) == keys::kUnlocked;
}

}  // namespace

void ImageModManager::OnCreate() {
  // A second manager destroys its own object and returns before touching the corners, so the first
  // one keeps its images.
  if (instance_ && instance_.get() != this) {
    Destroy(gameObject());
    return;
  }
  instance_ = this;
  // Recorded before any frame is shown, because ShowOnCorners later compares against this sprite
  // to tell a frame from no frame.
  if (AtasKiri) noFrameSprite_ = AtasKiri->sprite;
  std::shared_ptr<Sprite> shown = noFrameSprite_;
  const int s = StoredSettings::GetInt(keys::Selected(modKey), -1);
  // A selection counts only while its unlock is also stored; -1 means nothing was selected. If the
  // sprite fails to load, the scene's own sprite stays.
  if (s >= 0 && Owned(modKey, s)) {
    if (auto sprite = ImageModController::LoadSpriteFromResources(modKey, s)) {
      shown = sprite;
      Log::Message(Format("[ImageModManager] Loaded saved frame {0}_{1}", modKey, s));
    }
  }
  ShowOnCorners(shown);
}

void ImageModManager::ShowOnCorners(const std::shared_ptr<Sprite>& sprite) {
  // Without a frame the corners would be four wholly transparent pictures over every screen.
  const bool frame = sprite && sprite != noFrameSprite_;
  for (const Ref<Image>* img : {&AtasKiri, &AtasKanan, &BawahKiri, &BawahKanan})
    if (*img) {
      (*img)->sprite = sprite;
      if ((*img)->gameObject()->activeSelf() != frame) (*img)->gameObject()->SetActive(frame);
    }
}

std::shared_ptr<Sprite> ImageModController::LoadSpriteFromResources(const std::string& key, int index) {
  return Resources::Load<Sprite>(Format("{0}/{1}", key, index));
}

void ImageModController::ApplyToAllImages(const std::shared_ptr<Sprite>& sprite) {
  ImageModManager* m = ImageModManager::Instance();
  // A null sprite is ignored, so a failed load leaves the corners showing what they had.
  if (!m || !sprite) return;
  m->ShowOnCorners(sprite);
}

void ImageModController::OnEnable() {
  setupAds = MenuSetupAds();
  if (!originalSprite)
    if (ImageModManager* m = ImageModManager::Instance())
      if (m->AtasKiri) originalSprite = m->AtasKiri->sprite;  // hidden or not, it keeps its sprite
  if (tryButtonText) tryButtonText->text = modKey + " " + std::to_string(variantIndex + 1);
  UpdateUI();
}

void ImageModController::UpdateUI() {
  if (Owned(modKey, variantIndex)) {
    ShowUnlocked();
    ApplyToAllImages(LoadSpriteFromResources(modKey, variantIndex));
  } else {
    ShowLocked();
  }
}

void ImageModController::ResetAllVariantUI() {
  for (ImageModController* c : RowsOf<ImageModController>(modKey)) {
    c->ShowLocked();
    c->isPreviewing = false;
  }
}

void ImageModController::TryVariant() {
  // Comes first because it locks every row's buttons and clears their flags; ShowPreviewing below
  // then changes this row alone.
  ResetAllVariantUI();
  if (auto sprite = LoadSpriteFromResources(modKey, variantIndex)) {
    ApplyToAllImages(sprite);
    isPreviewing = true;
  }
  ShowPreviewing();
  Log::Message(Format("[TryVariant] Preview {0}_{1}", modKey, variantIndex));
  SoundManager::playClick();
}

// Goes back to the stored choice rather than to whatever was on screen before the preview.
void ImageModController::CancelPreview() {
  const int s = StoredSettings::GetInt(keys::Selected(modKey), -1);
  if (s < 0 || !Owned(modKey, s)) ApplyToAllImages(originalSprite);
  else ApplyToAllImages(LoadSpriteFromResources(modKey, s));
  ShowLocked();
  isPreviewing = false;
  // TryVariant put the owned row into its locked look as well; this refresh reads the keys and
  // gives that row its unlocked buttons back.
  UpdateAllUI(modKey);
}

void ImageModController::WatchAdToUnlock() {
  if (setupAds) {
    UnlockVariant();
  } else if (RewardedAdManager* gateway = RewardedAdManager::Instance()) {
    gateway->ShowAd(Call(this, &ImageModController::UnlockVariant));  // the row may be gone by then
  } else {
    Log::Warning("[WatchAdToUnlock] No rewarded gateway in this run");
  }
  SoundManager::playClick();
}

void ImageModController::BuyWithCoins() {
  SoundManager::playClick();
  // The callbacks hold a Ref and test it, since the row can be destroyed before the purchase ends.
  // Index 2 is offered as "frame 3".
  Ref<ImageModController> self = this;
  Coins::Buy(CoinItem::Frame, Format("frame {0}", variantIndex + 1),
             [self] { if (self) self->UnlockVariant(); },
             [self] { if (self) self->CancelPreview(); });
}

void ImageModController::UnlockVariant() {
  StoredSettings::SetInt(keys::Unlock(modKey, variantIndex), keys::kUnlocked);
  StoredSettings::SetInt(keys::Selected(modKey), variantIndex);
  ApplyToAllImages(LoadSpriteFromResources(modKey, variantIndex));
  ShowUnlocked();
  isPreviewing = false;
  Log::Message(Format("[UnlockVariant] Unlocked {0}_{1}", modKey, variantIndex));
  // The other unlocks must go before UpdateAllUI: UpdateUI applies the sprite of any row it finds
  // owned, so a leftover unlock could replace the new frame.
  ResetOtherVariants();
  UpdateAllUI(modKey);
}

void ImageModController::ResetOtherVariants() {
  for (ImageModController* c : RowsOf<ImageModController>(modKey)) {
    if (c == this) continue;
    StoredSettings::DeleteKey(keys::Unlock(c->modKey, c->variantIndex));
    Show(c->tryButton, true);
    Show(c->removeButton, false);
  }
}

void ImageModController::RemoveVariant() {
  StoredSettings::DeleteKey(keys::Unlock(modKey, variantIndex));
  // -1 lies outside the valid indexes, so both OnCreate and CancelPreview read it as no frame.
  StoredSettings::SetInt(keys::Selected(modKey), -1);
  ApplyToAllImages(originalSprite);
  ShowLocked();
  Log::Message(Format("[RemoveVariant] Removed {0}_{1}", modKey, variantIndex));
  UpdateAllUI(modKey);
}

void ImageModController::UpdateAllUI(const std::string& modKey) {
  for (ImageModController* c : RowsOf<ImageModController>(modKey)) c->UpdateUI();
}

}  // namespace pelangi
