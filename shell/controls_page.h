// The menu's controls page: which steering control the driving HUD shows, stored under
// "Controller" ("Steer" the wheel, "Arrow" the left and right buttons, "Tilt" the device).
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class ControlsPage : public Behaviour {
 public:
  struct Option {
    std::string mode;      // stored value
    Ref<Image> face;       // tinted when chosen
  };
  std::vector<Option> options;
  Color chosenColor{0.f, 0.5803922f, 1.f, 1.f};
  Color otherColor{1.f, 1.f, 1.f, 1.f};

  // The stored mode, or "Steer" when nothing (or something unknown) is stored: what the HUD
  // shows in that case.
  static std::string CurrentMode();
  void Select(const std::string& mode);  // stores it and shows it chosen
  void OnEnable() override;              // shows the stored choice

 private:
  void Show(const std::string& mode);
};

}  // namespace pelangi
