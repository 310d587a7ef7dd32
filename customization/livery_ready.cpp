/*
 * Previews ready-made designs on the showroom vehicle's body and stores the one taken. A design
 * button parses its number from its object's name, hands it to the manager and opens the dialog;
 * the ad or coin path then ends in TakeDesign. LiveryNumber carries the choice between those
 * steps, and VehicleID picks both the materials and the keys. A preview changes the material
 * without writing any setting.
 */
#include "customization/livery_ready.h"

#include <charconv>

#include "ads/rewarded_gateways.h"
#include "shell/coins.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

// Gives null for an index outside the list, so callers can pass a vehicle id or design number
// unchecked.
template <class T>
T* At(const std::vector<std::shared_ptr<T>>& list, int i) {
  return i >= 0 && i < int(list.size()) ? list[size_t(i)].get() : nullptr;
}
// Same bounds rule as At, but it hands out shared ownership, which a material needs to hold the
// texture.
template <class T>
std::shared_ptr<T> Shared(const std::vector<std::shared_ptr<T>>& list, int i) {
  return i >= 0 && i < int(list.size()) ? list[size_t(i)] : nullptr;
}

}  // namespace

void LiveryReadyManager::OnEnable() {
  MenuManager* menu = MenuManager::Find();
  setupAds = menu ? menu->setupAds : false;
}

void LiveryReadyManager::OnStart() { DesignLivery = Resources::LoadAll<Texture2D>("Livery/"); }

void LiveryReadyManager::TombolChangeLivery(int nomer) {
  // Remembered even when no such design exists; TakeDesign stores this number later.
  LiveryNumber = nomer;
  if (Material* body = At(vehicleBody, VehicleID)) {
    if (auto design = Shared(DesignLivery, nomer)) body->mainTexture = design;
  }
  ResetGlassLivery();
  isPreviewing = true;
}

void LiveryReadyManager::ResetGlassLivery() {
  if (Material* glass = At(vehicleGlass, VehicleID)) glass->mainTexture = Shared(vehicleLivery, VehicleID);
}

void LiveryReadyManager::ResetLiveryPreview() {
  if (!isPreviewing) return;
  LiveryNumber = StoredSettings::GetInt(keys::LiveryReady(VehicleID));
  // A stored number with no matching design leaves the body's present texture in place.
  if (Material* body = At(vehicleBody, VehicleID)) {
    if (auto design = Shared(DesignLivery, LiveryNumber)) body->mainTexture = design;
  }
  isPreviewing = false;
}

// Stores whatever LiveryNumber and VehicleID hold when it runs, which after an ad or a purchase is
// later than the button press. It leaves isPreviewing set, so a following ResetLiveryPreview reads
// back the number just written.
void LiveryReadyManager::TakeDesign() {
  StoredSettings::SetInt(keys::LiveryReady(VehicleID), LiveryNumber);
  StoredSettings::DeleteKey(keys::Livery(VehicleID));
  if (LiveryReadyModal) LiveryReadyModal->SetActive(false);
}

void LiveryReadyManager::TombolRewardedLiveryReady() {
  SoundManager::playClick();
  StoredSettings::DeleteKey(keys::Livery(VehicleID));
  if (setupAds) {
    TakeDesign();
    return;
  }
  RewardedAdLivery* gateway = RewardedAdLivery::Instance();
  if (!gateway) {
    Log::Warning("[TombolRewardedLiveryReady] No rewarded gateway in this run");
    return;
  }
  gateway->ShowAd(Call(this, &LiveryReadyManager::TakeDesign));  // the garage may be gone by then
}

void LiveryReadyManager::TombolCoinsLiveryReady() {
  SoundManager::playClick();
  Ref<LiveryReadyManager> self = this;
  // The same writes as the rewarded path: the file paint goes, the design is confirmed.
  Coins::Buy(CoinItem::Livery, Format("paint {0}", LiveryNumber + 1),
             [self] {
               if (!self) return;
               StoredSettings::DeleteKey(keys::Livery(self->VehicleID));
               self->TakeDesign();
             },
             {});
}

void ChangeLivery::OnStart() {
  parentName.clear();
  for (char c : gameObject()->name) parentName += c;
  // Each piece is cut wherever it occurs: "Animation (5)" becomes " (5)", "(5)", "5)" and finally
  // "5".
  for (const char* cut : {"Animation", " ", "(", ")"}) {
    for (size_t at; (at = parentName.find(cut)) != std::string::npos;)
      parentName.erase(at, std::char_traits<char>::length(cut));
  }
  int n = 0;
  auto r = std::from_chars(parentName.data(), parentName.data() + parentName.size(), n);
  // Labels count from 1 and designs from 0, so "5" gives 4. A name that doesn't start with a
  // number, or one too large for an int, gives -1, which Shared answers with no design.
  LiveryID = (r.ec == std::errc() ? n : 0) - 1;
  if (LiveryIDText) LiveryIDText->text = parentName;
}

void ChangeLivery::TombolChangeLivery() {
  if (liveryReadyManager) {
    liveryReadyManager->TombolChangeLivery(LiveryID);
    if (liveryReadyManager->LiveryReadyModal) liveryReadyManager->LiveryReadyModal->SetActive(true);
  }
  SoundManager::playClick();
}

}  // namespace pelangi
