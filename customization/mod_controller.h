// The garage's body-kit rows and the controls around them.
//
// One ModController drives one variant row of a part group, with four buttons: try (preview on
// the showroom vehicle), watch an ad to unlock, cancel the preview, remove the fitted part (the
// button states are VariantRow's).
//
// Unlocking stores 3 under the variant's unlock key and selects it; it takes the unlock away
// from every other row of the group, so one variant per group is owned at a time. The frames
// and the dances reuse this machine with their own differences.
#pragma once
#include <string>

#include "customization/variant_row.h"
#include "platform/engine.h"

namespace pelangi {

class VehicleMod;

class ModController : public VariantRow {
 public:
  Ref<VehicleMod> vehicleMod;
  int VehicleID = 0;

  void OnEnable() override;

  void TryVariant();
  void WatchAdToUnlock();
  void BuyWithCoins();  // the same unlock, paid with coins (shell/coins.h)
  void CancelPreview();
  void RemoveVariant();
  static void UpdateAllUI(const std::string& modKey);

 private:
  void UnlockVariant();
  void ResetAllVariantUI();
  void ResetOtherVariants();
  void UpdateUI();
  std::string UnlockKey(int index) const;
  std::string SelectedKey() const;
  void HideGroupOnVehicle();
};

// A small button in the 3D scene on a part of the showroom vehicle; it keeps facing the camera
// and opens the panel of its part. Its part is the name of the object two levels above it.
class ModMenuManager;
class ModButton : public Behaviour {
 public:
  std::string modName;
  Ref<ModMenuManager> menuManager;
  void OnCreate() override;
  void OnFrame() override;
  void Open();  // what a tap does
};

// The parent of every part panel; a part's panel is the child "Panel_" + part.
class ModMenuManager : public Behaviour {
 public:
  Ref<GameObject> modPanelRoot;
  void ShowOnly(const std::string& modName);
};

// Switches the garage between its tabs.
class CustomCar : public Behaviour {
 public:
  Ref<GameObject> GreatingCard, Animation, FrameSet;
  // The vehicle tabs of this garage (part panels and the livery grid), hidden by the other tabs.
  Ref<GameObject> Parts, Livery, Rims;

  void TombolGreatingCard();
  void TombolAnimation();
  void TombolFrameSet();
  void TombolParts();
  void TombolLivery();
  void TombolRims();
  // Every part group back to its stored variant, or nothing: for leaving the garage.
  void ResetUnpurchasedModPreviews();

 private:
  void ShowOnly(const Ref<GameObject>& panel);
};

}  // namespace pelangi
