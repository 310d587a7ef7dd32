// Picture frames: four corner images of the screen showing one sprite. ImageModManager owns the
// images and shows the stored frame; the garage's frame rows (ImageModController) follow the
// part rows' state machine with keys that carry no vehicle id ("Frame_v2", "Frame_Selected").
#pragma once
#include <memory>
#include <string>

#include "customization/variant_row.h"
#include "platform/engine.h"

namespace pelangi {

class ImageModManager : public Behaviour {
 public:
  static ImageModManager* Instance() { return instance_.get(); }
  Ref<Image> AtasKiri, AtasKanan, BawahKiri, BawahKanan;
  std::string modKey = "Frame";

  void OnCreate() override;
  // Puts the sprite on the four corners, in order. The corners are hidden while they show the
  // sprite they had from the scene (no frame: nothing to draw) or none, and shown with any other.
  void ShowOnCorners(const std::shared_ptr<Sprite>& sprite);
  const std::shared_ptr<Sprite>& noFrameSprite() const { return noFrameSprite_; }

 private:
  static inline Ref<ImageModManager> instance_;
  std::shared_ptr<Sprite> noFrameSprite_;  // the corners' sprite as the scene made them
};

class ImageModController : public VariantRow {
 public:
  ImageModController() : VariantRow("Frame") {}
  std::shared_ptr<Sprite> originalSprite;  // the corners' sprite without a frame

  void OnEnable() override;

  void TryVariant();
  void WatchAdToUnlock();
  void BuyWithCoins();  // the same unlock, paid with coins (shell/coins.h)
  void CancelPreview();
  void RemoveVariant();
  static void UpdateAllUI(const std::string& modKey);

  static std::shared_ptr<Sprite> LoadSpriteFromResources(const std::string& key, int index);
  static void ApplyToAllImages(const std::shared_ptr<Sprite>& sprite);

 private:
  void UnlockVariant();
  void ResetAllVariantUI();
  void ResetOtherVariants();
  void UpdateUI();
};

}  // namespace pelangi
