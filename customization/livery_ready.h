// The garage's grid of ready-made liveries. A design button previews its design on the showroom
// vehicle's body and opens the dialog; taking the design (through a rewarded ad) stores its
// index for the vehicle and forgets a livery image file chosen earlier. Only the current design
// is kept: each change goes through the ad again, and there is nothing to remove.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class LiveryReadyManager : public Behaviour {
 public:
  bool setupAds = false;
  int VehicleID = 0;
  Ref<GameObject> LiveryReadyModal;
  std::vector<std::shared_ptr<Texture2D>> DesignLivery;  // "Livery/", the same order VehicleMod sees
  int LiveryNumber = 0;
  std::vector<std::shared_ptr<Material>> vehicleBody;    // indexed by vehicle id
  std::vector<std::shared_ptr<Material>> vehicleGlass;
  std::vector<std::shared_ptr<Texture2D>> vehicleLivery; // each vehicle's own paint
  bool isPreviewing = false;

  void OnEnable() override;
  void OnStart() override;

  void TombolChangeLivery(int nomer);  // preview design nomer
  void ResetLiveryPreview();           // the stored design again
  void ResetGlassLivery();             // the vehicle's own paint back on its glass
  void TombolRewardedLiveryReady();    // take the previewed design
  void TombolCoinsLiveryReady();       // take it, paid with coins (shell/coins.h)

 private:
  void TakeDesign();
};

// One design button: its number comes from its object's name ("Animation (5)" selects design 4,
// labelled 5).
class ChangeLivery : public Behaviour {
 public:
  Ref<LiveryReadyManager> liveryReadyManager;
  Ref<Text> LiveryIDText;
  std::string parentName;
  int LiveryID = 0;

  void OnStart() override;
  void TombolChangeLivery();
};

}  // namespace pelangi
