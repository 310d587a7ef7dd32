/*
 * Dresses a vehicle from the device's stored settings and tells the other players how it looks.
 * OnCreate reads the store and changes the local model, and OnStart then sends the owner's livery,
 * variants and rims as buffered remote calls. The handlers at the end run on the receiving copies
 * and go through the same helpers, but they take their values from the call and write nothing to
 * the store. Variants are shown by making one object of a part group active and the others
 * inactive, and the rows of the garage use the same methods.
 */
#include "customization/vehicle_mod.h"

#include <algorithm>
#include <charconv>

#include "customization/livery_file.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

// Tells whether the key exists at all, whatever its value; Unlocked below asks for the exact
// unlock value.
bool Stored(const std::string& key) { return StoredSettings::HasKey(key); }

bool Unlocked(const std::string& modKey, int index, int vehicleId) {
  return StoredSettings::GetInt(keys::PartUnlock(modKey, index, vehicleId)) == keys::kUnlocked;
}

MeshRenderer* RendererOf(const Ref<GameObject>& go) {
  return go ? go->GetComponent<MeshRenderer>() : nullptr;
}

// A plate shows the player's name: a long one is drawn smaller rather than running off the plate.
void WriteOnPlate(Text* plate, const std::string& name) {
  // The name is written even when there is no canvas to measure; only the font size is then left
  // alone.
  plate->text = name;
  Transform* canvas = plate->transform()->parent();
  auto* area = canvas ? canvas->GetComponent<RectTransform>() : nullptr;
  if (!area || area->sizeDelta.x <= 0.f) return;
  // Starting again from the canvas height keeps a second call from shrinking an already reduced
  // size. A canvas of 200 by 50 gives size 35 and room for 188; a name 376 wide is then drawn at
  // 35 * 188 / 376, cut to 17.
  plate->fontSize = std::max(1, int(area->sizeDelta.y * 0.7f));  // what the plate was made with
  const float room = area->sizeDelta.x * 0.94f;
  const float width = plate->preferredWidth();
  // The size does not go below 8 here, so a very long name can still be wider than the plate.
  if (width > room) plate->fontSize = std::max(8, int(float(plate->fontSize) * room / width));
}

}  // namespace

// The list also serves as the filter for group names that arrive in RPC_SetVariantState.
VehicleMod::VehicleMod() {
  for (std::string_view k : keys::kPartKeys) allModKeys.emplace_back(k);
}

// The names must match those passed to photonView->RPC in OnStart and SyncAllVariantMods.
void VehicleMod::RegisterRemoteCalls() {
  NetworkRpc::Register("RPC_SetLiveryNumber", &VehicleMod::RPC_SetLiveryNumber);
  NetworkRpc::Register("RPC_SetVariantState", &VehicleMod::RPC_SetVariantState);
  NetworkRpc::Register("RimsColor", &VehicleMod::RimsColor);
  NetworkRpc::Register("RPC_SetRims", &VehicleMod::RPC_SetRims);
  NetworkRpc::Register("RPC_SetRims_Default", &VehicleMod::RPC_SetRims_Default);
}

void VehicleMod::OnCreate() {
  RegisterRemoteCalls();
  gameType = StoredSettings::GetString(keys::kGameType);
  currentScene = SceneManager::ActiveSceneName();
  ModelRims = Resources::LoadAll<Template>("Rims/");
  DesignLivery = Resources::LoadAll<Texture2D>("Livery/");

  // Old data: a selection whose variant is no longer unlocked is forgotten.
  for (const std::string& k : allModKeys) {
    // A selection reads as -1 when none is stored. This runs before LoadVariants and OnStart, so
    // neither of them sees a forgotten selection.
    const std::string sel = keys::PartSelected(k, VehicleID);
    const int s = StoredSettings::GetInt(sel, -1);
    if (s >= 0 && !Stored(keys::PartUnlock(k, s, VehicleID))) StoredSettings::DeleteKey(sel);
  }

  if (Stored(keys::kUsername)) {
    const std::string name = StoredSettings::GetString(keys::kUsername);
    if (plateFront) WriteOnPlate(plateFront, name);
    if (plateRear) WriteOnPlate(plateRear, name);
  }
  if (Stored(keys::Livery(VehicleID))) {
    liveryPath = StoredSettings::GetString(keys::Livery(VehicleID));
    Log::Message(liveryPath);
    LoadLiveryFile();
  }
  if (Stored(keys::RimsColor(VehicleID))) {
    colorCode = StoredSettings::GetString(keys::RimsColor(VehicleID));
    Color parsed;
    // A code that does not parse leaves both color and the rims as they were.
    if (ParseHtmlColor(colorCode, parsed)) {
      color = parsed;
      PaintRims(color);
    }
  }
  if (Stored(keys::ModelRims(VehicleID))) {
    RimsNumber = StoredSettings::GetInt(keys::ModelRims(VehicleID));
    SetRimMeshes(RimsNumber);
  }
  // Has to be set before the test below, because OwnedHere is false while photonView is null.
  photonView = GetComponent<NetworkView>();

  const bool play = currentScene == "Play";
  // Online, a copy of another player's vehicle skips this: the store holds this device's choices,
  // and the copy gets its variants through RPC_SetVariantState.
  if (currentScene == "Menu" ||
      (play && (gameType == keys::kOffline || (gameType == keys::kOnline && OwnedHere()))))
    LoadVariants();
}

// Runs after OnCreate, which has filled LiveryNumber and RimsNumber from the store; the calls
// below send those fields.
void VehicleMod::OnStart() {
  if (currentScene != "Play") return;
  SyncAllVariantMods();
  if (StoredSettings::GetString(keys::kGameType) == keys::kOnline && OwnedHere() && Network::InRoom()) {
    // Without a stored colour the default grey is sent, so the receiving copies are painted in
    // either case.
    const std::string code = Stored(keys::RimsColor(VehicleID))
                                 ? StoredSettings::GetString(keys::RimsColor(VehicleID))
                                 : std::string("#7C7C7C");
    photonView->RPC("RimsColor", RpcTarget::OthersBuffered, code);
    if (Stored(keys::ModelRims(VehicleID)))
      photonView->RPC("RPC_SetRims", RpcTarget::OthersBuffered, int32_t(RimsNumber));
    else
      photonView->RPC("RPC_SetRims_Default", RpcTarget::OthersBuffered);
  }
}

// Returns null when the model has no such variant; the callers test for it.
GameObject* VehicleMod::VariantObject(const std::string& modKey, int index) const {
  Transform* t = transform()->Find(Format("Mods/{0}_{1}", modKey, index));
  return t ? t->gameObject() : nullptr;
}

void VehicleMod::HideAll(const std::string& modKey) {
  for (int i = 0; i < kMaxVariants; ++i)
    if (GameObject* v = VariantObject(modKey, i)) v->SetActive(false);
}

// Nothing is stored here. An index that matches no variant hides the whole group.
void VehicleMod::PreviewVariant(const std::string& modKey, int index) {
  for (int i = 0; i < kMaxVariants; ++i)
    if (GameObject* v = VariantObject(modKey, i)) v->SetActive(i == index);
}

// The unlock is not checked here; LoadVariants checks it when the vehicle is next created and
// hides the group if it is missing.
void VehicleMod::ApplyVariant(const std::string& modKey, int index) {
  PreviewVariant(modKey, index);
  StoredSettings::SetInt(keys::PartSelected(modKey, VehicleID), index);
}

void VehicleMod::RemoveVariant(const std::string& modKey, int index) {
  const std::string unlock = keys::PartUnlock(modKey, index, VehicleID);
  // A variant that is not unlocked is left alone, together with its selection and its object.
  if (StoredSettings::GetInt(unlock) != keys::kUnlocked) return;
  StoredSettings::DeleteKey(unlock);
  const std::string sel = keys::PartSelected(modKey, VehicleID);
  if (StoredSettings::GetInt(sel, -1) == index) StoredSettings::SetInt(sel, 0);
  if (GameObject* v = VariantObject(modKey, index)) v->SetActive(false);
}

void VehicleMod::LoadVariants() {
  const std::string ready = keys::LiveryReady(VehicleID);
  LiveryNumber = StoredSettings::GetInt(ready);
  // The stored index is checked against the list as loaded now: with 15 liveries, 14 is the last
  // one accepted. Without a stored key the material keeps its texture.
  if (Stored(ready) && materialBody && LiveryNumber >= 0 && LiveryNumber < int(DesignLivery.size()))
    materialBody->mainTexture = DesignLivery[size_t(LiveryNumber)];
  for (const std::string& k : allModKeys) {
    const int s = StoredSettings::GetInt(keys::PartSelected(k, VehicleID), -1);
    if (s < 0 || !Unlocked(k, s, VehicleID)) HideAll(k);
    else PreviewVariant(k, s);
  }
}

void VehicleMod::SyncAllVariantMods() {
  // Outside a room there is no one to tell (offline play, or before the room is joined).
  const bool send = OwnedHere() && Network::InRoom();
  if (send && Stored(keys::LiveryReady(VehicleID))) {
    photonView->RPC("RPC_SetLiveryNumber", RpcTarget::OthersBuffered, int32_t(LiveryNumber));
    Log::Message("Sent LiveryReady index via VehicleMod: " + std::to_string(LiveryNumber));
  }
  for (const std::string& k : allModKeys) {
    // A group without a selection reads -1 and sends nothing.
    const int s = StoredSettings::GetInt(keys::PartSelected(k, VehicleID), -1);
    const bool sync = s == 0 || (s > 0 && Unlocked(k, s, VehicleID));
    if (sync && send) photonView->RPC("RPC_SetVariantState", RpcTarget::OthersBuffered, k, int32_t(s));
  }
}

void VehicleMod::Generate() {
  const std::string& n = gameObject()->name;
  // Six characters is the length of "Mobil_"; the prefix itself is not compared. The rest must be
  // a number to its end: "Mobil_12" gives 12, while "Mobil_12b" leaves VehicleID unchanged.
  if (n.size() > 6) {
    int id = 0;
    const char* b = n.data() + 6;
    const char* e = n.data() + n.size();
    auto r = std::from_chars(b, e, id);
    if (r.ec == std::errc() && r.ptr == e) VehicleID = id;
  }
  auto find = [](const char* name) -> GameObject* { return GameObject::Find(name); };
  // When no body is found the old reference stays, whereas the four rims are overwritten with
  // whatever the search returns.
  if (GameObject* body = find("Body")) MeshBody = body->GetComponent<MeshRenderer>();
  RimsFL = find("RimsFL");
  RimsFR = find("RimsFR");
  RimsRL = find("RimsRL");
  RimsRR = find("RimsRR");
}

// ---- livery and rims --------------------------------------------------------------------------

void VehicleMod::LoadLiveryFile() {
  auto tex = std::make_shared<Texture2D>(2, 2);
  tex->name = "Livery" + std::to_string(VehicleID);
  // The qualifier is needed: inside the class the plain name finds this method, which takes no
  // arguments. Both failures return before a material is touched, so the vehicle keeps its present
  // livery.
  switch (pelangi::LoadLiveryFile(liveryPath, *tex)) {
    case LiveryFileResult::NotFound:
      Log::Error("File not found");
      return;
    case LiveryFileResult::Undecodable:
      Log::Error("Failed to load texture from file.");
      return;
    case LiveryFileResult::Loaded:
      break;
  }
  tex->Apply();
  if (materialBody) materialBody->mainTexture = tex;
  if (materialGlass) materialGlass->mainTexture = tex;
}

void VehicleMod::PaintRims(const Color& c) {
  for (const Ref<GameObject>* rim : {&RimsFL, &RimsFR, &RimsRL, &RimsRR})
    if (MeshRenderer* mr = RendererOf(*rim)) mr->material()->color = c;
}

// The list supplies only the name; the mesh is loaded from the resource of that name. An empty
// entry gives null, like an index outside the list.
std::shared_ptr<Mesh> VehicleMod::RimMesh(int index) const {
  if (index < 0 || index >= int(ModelRims.size()) || !ModelRims[size_t(index)]) return nullptr;
  return Resources::Load<Mesh>("Rims/" + ModelRims[size_t(index)]->name);
}

// An index without a mesh leaves the rims as they are, which also covers numbers received in
// RPC_SetRims.
void VehicleMod::SetRimMeshes(int index) {
  std::shared_ptr<Mesh> mesh = RimMesh(index);
  if (!mesh) return;
  for (const Ref<GameObject>* rim : {&RimsFL, &RimsFR, &RimsRL, &RimsRR})
    if (MeshRenderer* mr = RendererOf(*rim)) mr->mesh = mesh;
}

void VehicleMod::SetBodyLivery(int index) {
  // The index can come from another player's call, so it is checked before it is used on the list.
  if (index < 0 || index >= int(DesignLivery.size())) return;
  for (const Ref<MeshRenderer>* r :
       {&MeshBody, &BodyKit_2, &BodyKit_3, &BodyKit_4, &GapBody_0, &GapBody_1, &Hood_0, &Hood_1})
    if (*r) (*r)->material()->mainTexture = DesignLivery[size_t(index)];
}

// ---- remote calls -----------------------------------------------------------------------------

void VehicleMod::RPC_SetLiveryNumber(int32_t liveryNumber) { SetBodyLivery(liveryNumber); }

void VehicleMod::RPC_SetVariantState(std::string modKey, int32_t selectedIndex) {
  // The group name comes from another player: only the vehicle's own part groups are looked up.
  if (std::find(allModKeys.begin(), allModKeys.end(), modKey) == allModKeys.end()) return;
  // Without the range check an index such as 10 would match no variant and hide the whole group.
  if (selectedIndex >= 0 && selectedIndex < kMaxVariants) PreviewVariant(modKey, selectedIndex);
}

// Only the rims are painted; colorCode and color keep their values.
void VehicleMod::RimsColor(std::string code) {
  Color parsed;
  if (ParseHtmlColor(code, parsed)) PaintRims(parsed);
}

void VehicleMod::RPC_SetRims(int32_t rimsNumber) { SetRimMeshes(rimsNumber); }

// Has an effect only when the list holds at least 25 models, since the default is index 24.
void VehicleMod::RPC_SetRims_Default() { SetRimMeshes(kDefaultRims); }

}  // namespace pelangi
