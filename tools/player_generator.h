// Preparing an imported vehicle model for play: the brake callipers move up to the model's
// root (so they follow the wheel's steering but not its spin), every mesh gets its shadow
// options, and the whole model is put on one layer.
//
// The game has no scene editor, so UnPrefab only reports that it needs one when it is called
// in the running game. The designer's path is `pelangi tool prepare-vehicle TEMPLATE`
// (tools/prepare_vehicle.h), which runs the same operations on a copy of a vehicle template.
#pragma once
#include <string>

#include "platform/engine.h"

namespace pelangi {

class PlayerGenerator : public Behaviour {
 public:
  Ref<GameObject> PlayerModel;  // the model to prepare

  void UnPrefab();  // the designer's command; in the running game it only reports

 private:
  friend class VehiclePreparation;  // the editor stand-in that runs the operations
  void ReparentCallipers(GameObject* newPlayerModel);
  static Transform* FindChildByName(Transform* parent, const std::string& childName);
  void UpdateShadowSettings(GameObject* rootObject);
  void ChangeLayerRecursive(GameObject* obj, int layer);
};

}  // namespace pelangi
