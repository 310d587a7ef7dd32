// What the device has stored for one customizable vehicle, applied when the vehicle is created:
// a ready-made livery or a livery image file, rim colour and rim model, the player's name on the
// plates, and one variant of each body-kit part group. The part panels of the garage preview,
// apply and remove variants through it.
//
// A vehicle's variants are objects below its child "Mods", named "{part}_{index}"
// (Mods/FrontBumper_3); indices 0 to 9 are searched and a missing one is skipped.
//
// Online, the owner announces once at start, buffered for players who join later, what its
// vehicle shows. A late joiner therefore receives, in this order: the livery, the part groups in
// the order of allModKeys, the rim colour, the rim model.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class VehicleMod : public Behaviour {
 public:
  static constexpr int kMaxVariants = 10;  // variant objects 0..9 per part group
  static constexpr int kDefaultRims = 24;  // the rim model other players see without a stored one

  int VehicleID = 0;
  Ref<Text> plateFront, plateRear;
  std::shared_ptr<Material> materialBody;   // shared: changing it changes every renderer using it
  std::shared_ptr<Material> materialGlass;  // shared too
  Ref<MeshRenderer> MeshBody, BodyKit_2, BodyKit_3, BodyKit_4, GapBody_0, GapBody_1, Hood_0, Hood_1;
  std::string liveryPath;
  Ref<GameObject> RimsFL, RimsFR, RimsRL, RimsRR;
  std::string colorCode = "#7C7C7C";
  Color color{0.486f, 0.486f, 0.486f, 1.f};
  std::vector<std::shared_ptr<Template>> ModelRims;   // "Rims/", loader order
  int RimsNumber = 0;
  std::vector<std::shared_ptr<Texture2D>> DesignLivery;  // "Livery/", loader order
  int LiveryNumber = 0;
  std::vector<std::string> allModKeys;
  std::string gameType;
  std::string currentScene;
  Ref<NetworkView> photonView;

  VehicleMod();
  void OnCreate() override;
  void OnStart() override;

  void PreviewVariant(const std::string& modKey, int index);  // shows one, hides the others
  void ApplyVariant(const std::string& modKey, int index);    // preview, then store the selection
  void RemoveVariant(const std::string& modKey, int index);   // takes back an unlocked variant
  void LoadVariants();        // the stored livery and variants
  void SyncAllVariantMods();  // the owner's livery and variants to the other clients
  // Preparation of a vehicle model: the id from the object's name ("Mobil_3" gives 3) and the
  // body and rims by their names. Searches the whole scene, so it is run with one vehicle loaded.
  void Generate();

  // Remote calls (handlers on the receiving copies).
  void RPC_SetLiveryNumber(int32_t liveryNumber);
  void RPC_SetVariantState(std::string modKey, int32_t selectedIndex);
  void RimsColor(std::string colorCode);
  void RPC_SetRims(int32_t rimsNumber);
  void RPC_SetRims_Default();

  static void RegisterRemoteCalls();
  // The mesh a rim model puts on each rim; null for an index outside the list.
  std::shared_ptr<Mesh> RimMesh(int index) const;

 private:
  GameObject* VariantObject(const std::string& modKey, int index) const;
  void HideAll(const std::string& modKey);
  void LoadLiveryFile();
  void PaintRims(const Color& c);
  void SetRimMeshes(int index);
  void SetBodyLivery(int index);  // own material instances of the body renderers
  bool OwnedHere() const { return photonView && photonView->IsMine(); }
};

}  // namespace pelangi
