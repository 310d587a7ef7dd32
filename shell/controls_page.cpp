/*
 * Keeps the stored mode and the tints of the option faces in step: Select writes the mode and
 * repaints, while OnEnable repaints from storage.
 */
#include "shell/controls_page.h"

#include "shell/settings_keys.h"

namespace pelangi {

std::string ControlsPage::CurrentMode() {
  const std::string stored = StoredSettings::GetString(keys::kController);
  return stored == "Arrow" || stored == "Tilt" ? stored : "Steer";
}

void ControlsPage::Show(const std::string& mode) {
  // Modes match by exact text, so an unlisted one leaves every face in otherColor.
  for (const Option& o : options)
    if (o.face) o.face->color = o.mode == mode ? chosenColor : otherColor;
}

void ControlsPage::Select(const std::string& mode) {
  StoredSettings::SetString(keys::kController, mode);
  Show(mode);
}

void ControlsPage::OnEnable() { Show(CurrentMode()); }

}  // namespace pelangi
