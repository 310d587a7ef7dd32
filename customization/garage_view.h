// The vehicle garage of the menu: the showroom vehicle on its turntable, the camera that looks at
// it while the garage is open, taps on the part buttons in the 3D scene (a ray from the camera),
// the vehicle picker, and the keys no row writes: a livery picture from a file, the rim colour
// and the rim model.
//
// The vehicle picker stores "VehicleID", so the part rows (which key their unlocks by it) and the
// showroom vehicle (which keys its state by its own id) always speak of the same vehicle.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class CustomCar;
class LiveryReadyManager;
class ModMenuManager;

class GarageView : public Behaviour {
 public:
  Ref<Transform> SpawnPointCar;       // the turntable; the vehicle stands on it
  Ref<GameObject> customPanel;        // the garage's screen
  Ref<GameObject> garagePanel;        // the character page it opens from
  Ref<GameObject> partButtons;        // the screen strip of part buttons (ShowOnly_<part>)
  Ref<GameObject> vehiclePicker;      // TombolShowroomVehicle_<id>, the chosen one marked
  Ref<GameObject> rimsPanel;          // TombolModelRims_<n> and TombolRimsColor_<n>, the chosen marked
  std::vector<Ref<GameObject>> designRings;  // by design index: the ring on the taken design
  // The rim colours offered as swatches, in their order on the panel.
  std::vector<std::string> rimSwatches = {"#7C7C7C", "#F2F2F2", "#1E1E1E", "#D4AF37", "#C0392B",
                                          "#2E86DE", "#27AE60", "#F39C12", "#8E44AD", "#FF6FA8"};
  Ref<CustomCar> tabs;
  Ref<ModMenuManager> modMenu;
  Ref<LiveryReadyManager> livery;
  Ref<InputField> LiveryFileInput, RimsColorInput;
  Ref<Text> GarageMessage;            // what went wrong with a file or a colour code
  Ref<GameObject> messageBox;         // its backing, shown while there is something to say
  Ref<Text> partsHint;                // how to reach the parts, or that the vehicle takes none
  Ref<GameObject> vehicle;            // the showroom vehicle
  // The tab buttons with the panel each opens: the open tab's button is drawn highlighted.
  std::vector<std::pair<Ref<Image>, Ref<GameObject>>> tabMarks;
  float turnDegreesPerPixel = 0.35f;
  int vehicleCount = 0;               // how many the picker offers

  // Makes the vehicle (and its part buttons) for a vehicle id; set by the scene.
  std::function<GameObject*(int vehicleId, Transform* turntable)> spawnVehicle;

  void OnStart() override;
  void OnFrame() override;
  void OnLateFrame() override;
  void OnDestroy() override;

  void TombolOpenGarage();
  void TombolCloseGarage();
  void TombolShowroomVehicle(int vehicleId);
  void TombolLiveryFile();
  void TombolRimsColor();                       // the code typed in RimsColorInput
  void TombolRimsColorCode(const std::string& code);  // a swatch
  void TombolModelRims(int index);
  void TombolCancelLivery();                    // the livery dialog's cancel
  bool open() const { return open_; }
  int vehicleId() const;

  // Taps the part button of a part on the screen position (pixels from the bottom-left) when
  // one is there; what a tap on the 3D scene does.
  bool TapAt(glm::vec2 screen);

 private:
  void Respawn();
  void LayOutPartButtons();
  void MarkChosenVehicle();
  void MarkChosenRims();
  void MarkChosenDesign();
  void RestorePaint();
  void RestoreFrame();
  void Say(const std::string& text);
  void AimCamera();
  bool open_ = false;
  Ref<Transform> savedTarget_, savedSpot_;  // what the showroom camera orbited before the garage opened
  // The paint lists, kept here so the paint can still be put back while the scene is unloading.
  std::vector<std::shared_ptr<Material>> bodies_, glasses_;
  std::vector<std::shared_ptr<Texture2D>> ownPaint_, designs_;
  int paintedId_ = -1;  // the vehicle whose paint a preview may have changed
  float savedDistance_ = 0.f, savedMin_ = 0.f, savedMax_ = 0.f;
  Ref<GameObject> lookPoint_;
  glm::vec3 savedCamPos_{0.f};
  glm::quat savedCamRot_{1.f, 0.f, 0.f, 0.f};
  bool pressing_ = false, overUi_ = false;
  bool dialogOpen_ = false;  // the livery dialog, last frame
  glm::vec2 pressAt_{0.f};
  float moved_ = 0.f;
};

}  // namespace pelangi
