#include "customization/garage_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "customization/image_mod.h"
#include "customization/livery_file.h"
#include "customization/livery_ready.h"
#include "customization/mod_controller.h"
#include "customization/vehicle_mod.h"
#include "shell/settings_keys.h"
#include "shell/showroom_camera.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

constexpr float kTapSlopPixels = 14.f;
constexpr int kModButtonLayer = 5;  // "UI": only the part buttons are on it in the showroom
constexpr float kNearestVehicleView = 6.f;  // metres from the look point
constexpr float kCarLength = 4.8f;  // metres: a vehicle this long gets the garage's standard view

}  // namespace

int GarageView::vehicleId() const { return StoredSettings::GetInt(keys::kVehicleID); }

void GarageView::OnStart() {
  if (customPanel) customPanel->SetActive(false);
  if (livery) {
    bodies_ = livery->vehicleBody;
    glasses_ = livery->vehicleGlass;
    ownPaint_ = livery->vehicleLivery;
    designs_ = livery->DesignLivery.empty() ? Resources::LoadAll<Texture2D>("Livery/") : livery->DesignLivery;
  }
  Respawn();
}

void GarageView::OnDestroy() {
  // The bodies' materials are shared with the play scene: what was only previewed stays here.
  RestorePaint();
}

void GarageView::Respawn() {
  if (vehicle) Destroy(vehicle.get());
  vehicle = nullptr;
  if (!spawnVehicle || !SpawnPointCar) return;
  vehicle = spawnVehicle(vehicleId(), SpawnPointCar.get());
  if (livery) livery->VehicleID = vehicleId();
  LayOutPartButtons();
  MarkChosenVehicle();
  MarkChosenRims();
  MarkChosenDesign();
  if (modMenu) modMenu->ShowOnly("");
}

// The strip shows a button for each part the body takes, side by side and centred.
void GarageView::LayOutPartButtons() {
  if (!partButtons) return;
  Transform* mods = vehicle ? vehicle->transform()->Find("Mods") : nullptr;
  std::vector<RectTransform*> shown;
  for (Transform* chip : partButtons->transform()->children()) {
    const std::string& n = chip->gameObject()->name;
    const std::string part = n.rfind("ShowOnly_", 0) == 0 ? n.substr(9) : n;
    const bool fits = mods && mods->Find(part + "Mount");
    chip->gameObject()->SetActive(fits);
    if (auto* rt = chip->gameObject()->GetComponent<RectTransform>(); fits && rt) shown.push_back(rt);
  }
  if (partsHint)
    partsHint->text = shown.empty() ? "This one takes no body-kit parts: give it a new paint or rims instead."
                                    : "Tap a yellow button on the vehicle, or a part below. Drag to turn it.";
  constexpr float kGap = 6.f;
  float total = 0.f;
  for (RectTransform* rt : shown) total += rt->sizeDelta.x + kGap;
  float x = -(total - kGap) * 0.5f;
  for (RectTransform* rt : shown) {
    rt->SetRect({0.5f, 0.f}, {x, 0.f}, rt->sizeDelta, {0.f, 0.f});
    x += rt->sizeDelta.x + kGap;
  }
}

void GarageView::MarkChosenVehicle() {
  if (!vehiclePicker) return;
  const std::string chosen = "TombolShowroomVehicle_" + std::to_string(vehicleId());
  for (Transform* b : vehiclePicker->transform()->children())
    if (auto* img = b->gameObject()->GetComponent<Image>())
      img->color = b->gameObject()->name == chosen ? Color(1.f, 0.78f, 0.2f, 1.f) : Color(1.f);
}

// The ring on the stored rim model and on the swatch of the stored colour (none when nothing is
// stored: the vehicle wears its own rims).
void GarageView::MarkChosenRims() {
  const int id = vehicleId();
  if (RimsColorInput) RimsColorInput->text = StoredSettings::GetString(keys::RimsColor(id));
  if (!rimsPanel) return;
  const int model = StoredSettings::HasKey(keys::ModelRims(id)) ? StoredSettings::GetInt(keys::ModelRims(id)) : -1;
  Color stored;
  const bool hasColor = StoredSettings::HasKey(keys::RimsColor(id)) &&
                        ParseHtmlColor(StoredSettings::GetString(keys::RimsColor(id)), stored);
  auto same = [](const Color& a, const Color& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 0.01f;
  };
  for (Transform* cell : rimsPanel->transform()->children()) {
    const std::string& n = cell->gameObject()->name;
    Transform* ring = cell->Find("Chosen");
    if (!ring) continue;
    bool chosen = false;
    if (n.rfind("TombolModelRims_", 0) == 0) {
      chosen = n == "TombolModelRims_" + std::to_string(model);
    } else if (n.rfind("TombolRimsColor_", 0) == 0 && hasColor) {
      const size_t i = size_t(std::atoi(n.c_str() + 16));
      Color c;
      chosen = i < rimSwatches.size() && ParseHtmlColor(rimSwatches[i], c) && same(c, stored);
    }
    ring->gameObject()->SetActive(chosen);
  }
}

void GarageView::MarkChosenDesign() {
  const std::string key = keys::LiveryReady(vehicleId());
  const int taken = StoredSettings::HasKey(key) ? StoredSettings::GetInt(key) : -1;
  for (size_t i = 0; i < designRings.size(); ++i)
    if (designRings[i]) designRings[i]->SetActive(int(i) == taken);
}

// Puts back the paint a design preview changed: the stored design, else the vehicle's own paint,
// and its own paint on the glass. A picture from a file comes back with the vehicle itself.
void GarageView::RestorePaint() {
  if (livery) livery->isPreviewing = false;
  const int id = paintedId_;
  if (id < 0 || id >= int(bodies_.size()) || !bodies_[size_t(id)]) return;
  const std::string key = keys::LiveryReady(id);
  const int design = StoredSettings::GetInt(key);
  if (StoredSettings::HasKey(key) && design >= 0 && design < int(designs_.size()))
    bodies_[size_t(id)]->mainTexture = designs_[size_t(design)];
  else if (id < int(ownPaint_.size()))
    bodies_[size_t(id)]->mainTexture = ownPaint_[size_t(id)];
  if (id < int(glasses_.size()) && id < int(ownPaint_.size()) && glasses_[size_t(id)])
    glasses_[size_t(id)]->mainTexture = ownPaint_[size_t(id)];
}

// A frame tried and not taken leaves the screen's corners.
void GarageView::RestoreFrame() {
  for (ImageModController* row : FindObjectsOfType<ImageModController>(true))
    if (row->isPreviewing) row->CancelPreview();
}

// The garage's view of the vehicle: the showroom camera's near view from the front left, sized
// to the vehicle, orbiting a point a little right of it so the vehicle sits left of the middle,
// clear of the panels on the right.
void GarageView::AimCamera() {
  Camera* cam = Camera::main();
  if (!cam || !SpawnPointCar) return;
  glm::vec3 centre = SpawnPointCar->position() + glm::vec3(0.f, 0.75f, 0.f);
  float across = kCarLength;
  if (vehicle) {
    bool any = false;
    glm::vec3 lo(0.f), hi(0.f);
    for (MeshRenderer* r : vehicle->GetComponentsInChildren<MeshRenderer>()) {
      const Bounds b = r->worldBounds();
      lo = any ? glm::min(lo, b.min) : b.min;
      hi = any ? glm::max(hi, b.max) : b.max;
      any = true;
    }
    if (any) {
      centre = (lo + hi) * 0.5f;
      across = std::max(hi.x - lo.x, hi.z - lo.z);  // its length, whichever way it stands
    }
  }
  const float scale = std::clamp(across / kCarLength, 0.72f, 1.4f);
  // The view of a car, scaled: the eye up and to the front left of the vehicle's middle, the
  // look point to its right.
  const glm::vec3 eyeOffset = glm::vec3(-5.2f, 1.85f, -6.8f) * scale;
  const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), -eyeOffset));
  const glm::vec3 look = centre + right * (1.4f * scale);
  const glm::vec3 eye = centre + eyeOffset;
  const float distance = glm::length(look - eye);
  cam->transform()->SetPosition(eye);
  cam->transform()->LookAt(look);
  if (auto* orbit = cam->GetComponent<CameraMenu>()) {
    if (!lookPoint_) lookPoint_ = GameObject::Create("GarageLookPoint");
    lookPoint_->transform()->SetPosition(look);
    orbit->SpawnPointCar = lookPoint_->transform();
    orbit->TombolCameraCar();
    // The near view's limits are for the student's spot; a vehicle on the turntable is
    // framed closer, and the pinch still reaches the near view's far limit.
    orbit->distance = orbit->lerpDistance = distance;
    orbit->distanceMin = std::min(kNearestVehicleView, distance * 0.75f);
    orbit->ResetValues();
  }
}

void GarageView::TombolOpenGarage() {
  if (Camera* cam = Camera::main()) {
    savedCamPos_ = cam->transform()->position();
    savedCamRot_ = cam->transform()->rotation();
    if (auto* orbit = cam->GetComponent<CameraMenu>()) {
      savedTarget_ = orbit->target;
      savedSpot_ = orbit->SpawnPointCar;
      savedDistance_ = orbit->distance;
      savedMin_ = orbit->distanceMin;
      savedMax_ = orbit->distanceMax;
    }
  }
  open_ = true;
  paintedId_ = vehicleId();
  // Made afresh, so it shows what is stored now (the plates carry a name given since).
  Respawn();
  AimCamera();
  if (garagePanel) garagePanel->SetActive(false);
  if (customPanel) customPanel->SetActive(true);
  if (tabs) tabs->TombolParts();
  else SoundManager::playClick();
}

void GarageView::TombolCloseGarage() {
  if (tabs) tabs->ResetUnpurchasedModPreviews();
  RestorePaint();
  RestoreFrame();
  if (livery && livery->LiveryReadyModal) livery->LiveryReadyModal->SetActive(false);
  if (StoredSettings::HasKey(keys::Livery(vehicleId()))) Respawn();  // the file's picture again
  open_ = false;
  pressing_ = false;
  if (customPanel) customPanel->SetActive(false);
  if (garagePanel) garagePanel->SetActive(true);
  if (Camera* cam = Camera::main()) {
    cam->transform()->SetPositionAndRotation(savedCamPos_, savedCamRot_);
    if (auto* orbit = cam->GetComponent<CameraMenu>()) {
      orbit->SpawnPointCar = savedSpot_;
      orbit->target = savedTarget_;
      orbit->distance = orbit->lerpDistance = savedDistance_;
      orbit->distanceMin = savedMin_;
      orbit->distanceMax = savedMax_;
      orbit->ResetValues();
    }
  }
  SoundManager::playClick();
}

void GarageView::TombolShowroomVehicle(int id) {
  if (id < 0 || id >= vehicleCount || id == vehicleId()) {
    SoundManager::playClick();
    return;
  }
  if (tabs) tabs->ResetUnpurchasedModPreviews();
  RestorePaint();
  if (livery && livery->LiveryReadyModal) livery->LiveryReadyModal->SetActive(false);
  StoredSettings::SetInt(keys::kVehicleID, id);
  paintedId_ = id;
  Respawn();
  if (open_) AimCamera();
  // The rows look up the vehicle and its id when they become active: wake them again.
  if (tabs && tabs->Parts && tabs->Parts->activeSelf()) {
    tabs->Parts->SetActive(false);
    tabs->Parts->SetActive(true);
  }
  Say("");
  SoundManager::playClick();
}

void GarageView::Say(const std::string& text) {
  if (GarageMessage) GarageMessage->text = text;
  if (messageBox) messageBox->SetActive(!text.empty());
}

void GarageView::TombolLiveryFile() {
  SoundManager::playClick();
  const std::string path = LiveryFileInput ? LiveryFileInput->text : std::string();
  if (path.empty()) {
    Say("Type the path of a PNG or JPEG picture first.");
    return;
  }
  // Checked before anything is stored, so a file that cannot be used changes nothing.
  Texture2D probe(2, 2);
  switch (LoadLiveryFile(path, probe)) {
    case LiveryFileResult::NotFound:
      Log::Error("File not found");
      Say("No picture file at that path.");
      return;
    case LiveryFileResult::Undecodable:
      Log::Error("Failed to load texture from file.");
      Say("That file cannot be used: a PNG or JPEG up to 4096x4096 pixels and 16 MB, please.");
      return;
    case LiveryFileResult::Loaded:
      break;
  }
  StoredSettings::SetString(keys::Livery(vehicleId()), path);
  Say("Your picture is on the vehicle.");
  Respawn();
}

void GarageView::TombolRimsColor() { TombolRimsColorCode(RimsColorInput ? RimsColorInput->text : std::string()); }

void GarageView::TombolRimsColorCode(const std::string& code) {
  SoundManager::playClick();
  Color parsed;
  if (!ParseHtmlColor(code, parsed)) {
    Say("A colour code looks like #7C7C7C.");
    return;
  }
  StoredSettings::SetString(keys::RimsColor(vehicleId()), code);
  Say("");
  Respawn();
}

void GarageView::TombolModelRims(int index) {
  SoundManager::playClick();
  const int count = int(Resources::List<Template>("Rims/").size());
  if (index < 0 || index >= count) return;
  StoredSettings::SetInt(keys::ModelRims(vehicleId()), index);
  Respawn();
}

void GarageView::TombolCancelLivery() {
  if (livery) {
    livery->ResetLiveryPreview();
    if (livery->LiveryReadyModal) livery->LiveryReadyModal->SetActive(false);
  }
  // With no design taken the vehicle wears its own paint again, not the first design.
  if (livery && !StoredSettings::HasKey(keys::LiveryReady(livery->VehicleID))) RestorePaint();
  if (StoredSettings::HasKey(keys::Livery(vehicleId()))) Respawn();  // a picture from a file: back on
  SoundManager::playClick();
}

bool GarageView::TapAt(glm::vec2 screen) {
  Camera* cam = Camera::main();
  if (!cam) return false;
  const CameraRay ray = cam->ScreenPointToRay(screen);
  RaycastHit hit;
  if (!Physics::Raycast(ray.origin, ray.direction, 60.f, 1u << kModButtonLayer, hit, true)) return false;
  if (!hit.collider) return false;
  ModButton* b = hit.collider->GetComponentInParent<ModButton>();
  if (!b) return false;
  if (auto* button = b->GetComponent<Button>()) button->Press();
  else b->Open();
  return true;
}

void GarageView::OnFrame() {
  // The part buttons on the vehicle belong to the parts tab.
  if (vehicle)
    if (Transform* buttons = vehicle->transform()->Find("ModButtons")) {
      const bool want = open_ && (!tabs || !tabs->Parts || tabs->Parts->activeSelf());
      if (buttons->gameObject()->activeSelf() != want) buttons->gameObject()->SetActive(want);
    }
  if (!open_) return;
  // A design taken closes the dialog: its ring moves there.
  const bool dialog = livery && livery->LiveryReadyModal && livery->LiveryReadyModal->activeSelf();
  if (dialogOpen_ && !dialog) MarkChosenDesign();
  dialogOpen_ = dialog;
  if (Input::touchCount() == 0) {
    pressing_ = false;
    return;
  }
  const Touch t = Input::GetTouch(0);
  if (t.phase == TouchPhase::Began) {
    pressing_ = true;
    overUi_ = EventSystem::IsPointerOverWidget(t.fingerId);
    pressAt_ = t.position;
    moved_ = 0.f;
    return;
  }
  if (!pressing_ || overUi_) return;
  moved_ = std::max(moved_, glm::length(t.position - pressAt_));
  // With the showroom camera a drag orbits the camera; without it, it turns the vehicle.
  Camera* cam = Camera::main();
  const bool orbiting = cam && cam->GetComponent<CameraMenu>();
  if (!orbiting && t.phase == TouchPhase::Moved && moved_ > kTapSlopPixels && SpawnPointCar)
    SpawnPointCar->Rotate(glm::vec3(0.f, -t.deltaPosition.x * turnDegreesPerPixel, 0.f));
  if (t.phase == TouchPhase::Ended) {
    pressing_ = false;
    if (moved_ <= kTapSlopPixels) TapAt(t.position);
  }
}

void GarageView::OnLateFrame() {
  if (!open_) return;
  for (auto& [image, panel] : tabMarks)
    if (image) image->color = panel && panel->activeSelf() ? Color(1.f, 0.78f, 0.2f, 1.f) : Color(1.f);
  // Without the showroom camera the view is held here.
  Camera* cam = Camera::main();
  if (cam && !cam->GetComponent<CameraMenu>()) AimCamera();
}

}  // namespace pelangi
