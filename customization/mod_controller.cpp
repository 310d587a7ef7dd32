/*
 * Runs the body-kit rows of the garage, the part buttons in the 3D scene and the switching between
 * tabs. A part button opens its part's panel, whose rows preview or fit variants through
 * VehicleMod. Ownership lives in stored keys made from part, variant and vehicle, and UpdateAllUI
 * redraws a group from them. A row must therefore have read its VehicleID in OnEnable before it
 * uses a key, and keys must be written before the refresh.
 */
#include "customization/mod_controller.h"

#include <algorithm>
#include <cctype>

#include "ads/rewarded_gateways.h"
#include "customization/vehicle_mod.h"
#include "shell/coins.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

std::string Upper(std::string s) {
  // The lambda takes unsigned char because toupper is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

}  // namespace

std::string ModController::UnlockKey(int index) const { return keys::PartUnlock(modKey, index, VehicleID); }
std::string ModController::SelectedKey() const { return keys::PartSelected(modKey, VehicleID); }

void ModController::OnEnable() {
  // Read again at each enabling and ahead of UpdateUI, since the keys looked up there contain the
  // vehicle id.
  VehicleID = StoredSettings::GetInt(keys::kVehicleID);
  vehicleMod = FindObjectOfType<VehicleMod>();
  setupAds = MenuSetupAds();
  if (tryButtonText) tryButtonText->text = Upper(modKey) + " " + std::to_string(variantIndex + 1);
  UpdateUI();
}

// Does more than draw buttons: an unlocked row also fits its variant on the vehicle. Changing the
// keys and then refreshing the group thus updates the vehicle too.
void ModController::UpdateUI() {
  if (StoredSettings::GetInt(UnlockKey(variantIndex)) == keys::kUnlocked) {
    ShowUnlocked();
    if (vehicleMod) vehicleMod->ApplyVariant(modKey, variantIndex);
  } else {
    ShowLocked();
  }
}

// Touches buttons and flags only; the keys and the vehicle stay as they are, so UpdateAllUI can
// restore the owned row's look afterwards.
void ModController::ResetAllVariantUI() {
  for (ModController* c : RowsOf<ModController>(modKey)) {
    c->ShowLocked();
    c->isPreviewing = false;
  }
}

void ModController::TryVariant() {
  ResetAllVariantUI();
  if (vehicleMod) vehicleMod->PreviewVariant(modKey, variantIndex);
  isPreviewing = true;
  ShowPreviewing();
  Log::Message(Format("[TryVariant] Preview {0}_{1}", modKey, variantIndex));
  SoundManager::playClick();
}

void ModController::HideGroupOnVehicle() {
  if (!vehicleMod) return;
  // Tries each possible name, such as "Mods/FrontBumper_0", and passes over numbers the vehicle
  // has no object for.
  for (int i = 0; i < VehicleMod::kMaxVariants; ++i)
    if (Transform* t = vehicleMod->transform()->Find(Format("Mods/{0}_{1}", modKey, i)))
      t->gameObject()->SetActive(false);
}

void ModController::CancelPreview() {
  const int s = StoredSettings::GetInt(SelectedKey(), -1);
  // The stored index is not proof of ownership: RemoveVariant leaves 0 there, which is also a real
  // variant. With variant 2 removed and variant 0 not unlocked, the check fails and the group is
  // hidden.
  const bool owned = s >= 0 && StoredSettings::GetInt(UnlockKey(s)) == keys::kUnlocked;
  if (!owned) {
    HideGroupOnVehicle();
    Log::Message("[CancelPreview] No unlocked variant. Hiding all " + modKey);
  } else {
    if (vehicleMod) vehicleMod->PreviewVariant(modKey, s);
    Log::Message(Format("[CancelPreview] Back to saved variant {0}_{1}", modKey, s));
  }
  isPreviewing = false;
  ShowLocked();
  UpdateAllUI(modKey);
}

void ModController::WatchAdToUnlock() {
  if (setupAds) {
    UnlockVariant();
  } else if (RewardedAnimation* gateway = RewardedAnimation::Instance()) {
    gateway->ShowAd(Call(this, &ModController::UnlockVariant));  // the row may be gone by then
  } else {
    Log::Warning("[WatchAdToUnlock] No rewarded gateway in this run");
  }
  SoundManager::playClick();
}

void ModController::BuyWithCoins() {
  SoundManager::playClick();
  Ref<ModController> self = this;
  // "FrontBumper" reads "Front Bumper" to the player.
  std::string part;
  // A space goes before each capital except at the start: at 'F' the text is still empty, at 'B'
  // it is "Front". Variant 1 is then offered as "Front Bumper style 2".
  for (char c : modKey) {
    if (std::isupper(static_cast<unsigned char>(c)) && !part.empty()) part += ' ';
    part += c;
  }
  Coins::Buy(CoinItem::Part, Format("{0} style {1}", part, variantIndex + 1),
             [self] { if (self) self->UnlockVariant(); },
             [self] { if (self) self->CancelPreview(); });
}

void ModController::UnlockVariant() {
  StoredSettings::SetInt(UnlockKey(variantIndex), keys::kUnlocked);
  StoredSettings::SetInt(SelectedKey(), variantIndex);
  if (vehicleMod) vehicleMod->ApplyVariant(modKey, variantIndex);
  isPreviewing = false;
  ShowUnlocked();
  Log::Message(Format("[UnlockVariant] Unlocked {0}_{1}", modKey, variantIndex));
  // Has to run between the writes above and UpdateAllUI, which would otherwise fit any other
  // variant of the group still marked unlocked.
  ResetOtherVariants();
  UpdateAllUI(modKey);
}

void ModController::ResetOtherVariants() {
  for (ModController* c : RowsOf<ModController>(modKey)) {
    if (c == this) continue;
    // The key carries the row's own vehicle id, so the same variant unlocked on another vehicle is
    // kept.
    const std::string key = c->UnlockKey(c->variantIndex);
    if (StoredSettings::GetInt(key) == keys::kUnlocked) {
      StoredSettings::DeleteKey(key);
      Log::Message(Format("[ResetOtherVariants] Removed purchase for {0}_{1}", c->modKey, c->variantIndex));
    }
    Show(c->tryButton, true);
    Show(c->removeButton, false);
  }
}

void ModController::RemoveVariant() {
  if (vehicleMod) vehicleMod->RemoveVariant(modKey, variantIndex);
  ShowLocked();
  // Deleted before UpdateAllUI, or this row's UpdateUI would find the unlock and fit the part
  // again.
  StoredSettings::DeleteKey(UnlockKey(variantIndex));
  StoredSettings::SetInt(SelectedKey(), 0);
  Log::Message(Format("[RemoveVariant] Removed {0}_{1}", modKey, variantIndex));
  UpdateAllUI(modKey);
}

void ModController::UpdateAllUI(const std::string& modKey) {
  for (ModController* c : RowsOf<ModController>(modKey)) c->UpdateUI();
}

// ---- ModButton, ModMenuManager, CustomCar -----------------------------------------------------

void ModButton::OnCreate() {
  Transform* p = transform()->parent();
  Transform* pp = p ? p->parent() : nullptr;
  // Without a grandparent, modName keeps the value it already had.
  if (pp) modName = pp->gameObject()->name;
  if (auto* button = GetComponent<Button>()) button->onClick.AddListener([this] { Open(); });
}

void ModButton::Open() {
  SoundManager::playClick();
  if (menuManager) menuManager->ShowOnly(modName);
}

void ModButton::OnFrame() {
  Camera* cam = Camera::main();
  if (!cam) return;
  transform()->LookAt(cam->transform()->position());
  // LookAt points the forward axis at the camera; the half turn makes the button's opposite side
  // face it.
  transform()->Rotate(glm::vec3(0.f, 180.f, 0.f));
}

void ModMenuManager::ShowOnly(const std::string& modName) {
  if (!modPanelRoot) return;
  const std::string wanted = "Panel_" + modName;
  // "FrontBumper" shows the child "Panel_FrontBumper" and hides its siblings. A name without a
  // panel closes them all.
  for (Transform* child : modPanelRoot->transform()->children())
    child->gameObject()->SetActive(child->gameObject()->name == wanted);
}

void CustomCar::ShowOnly(const Ref<GameObject>& panel) {
  // Hides every tab panel but the given one; an unset panel matches none, so all are hidden.
  for (const Ref<GameObject>* p : {&GreatingCard, &Animation, &FrameSet, &Parts, &Livery, &Rims})
    if (*p) (*p)->SetActive(p->get() == panel.get());
}

void CustomCar::TombolGreatingCard() {
  ResetUnpurchasedModPreviews();
  ShowOnly(GreatingCard);
  SoundManager::playClick();
}
void CustomCar::TombolAnimation() {
  ResetUnpurchasedModPreviews();
  ShowOnly(Animation);
  SoundManager::playClick();
}
void CustomCar::TombolFrameSet() {
  ResetUnpurchasedModPreviews();
  ShowOnly(FrameSet);
  SoundManager::playClick();
}
// Unlike the other five tabs, this one leaves part previews on the vehicle.
void CustomCar::TombolParts() {
  ShowOnly(Parts);
  SoundManager::playClick();
}
void CustomCar::TombolLivery() {
  ResetUnpurchasedModPreviews();
  ShowOnly(Livery);
  SoundManager::playClick();
}

void CustomCar::TombolRims() {
  ResetUnpurchasedModPreviews();
  ShowOnly(Rims);
  SoundManager::playClick();
}

void CustomCar::ResetUnpurchasedModPreviews() {
  // Rows of hidden part panels too: a preview left on the vehicle would outlive its panel.
  for (ModController* c : FindObjectsOfType<ModController>(true)) {
    c->ShowLocked();
    c->isPreviewing = false;
    // CancelPreview works from the stored choice, not from the flag cleared above, so it also
    // restores groups whose row was not previewing.
    c->CancelPreview();
  }
}

}  // namespace pelangi
