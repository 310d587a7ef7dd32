/*
 * Shows and hides HUD objects in pairs; the gear and handbrake handlers set both sides, so the
 * result does not depend on what was shown before. The two helpers skip null objects, and
 * isHandbrake is kept for the warning.
 */
#include "vehicle/transmission.h"

#include "platform/engine.h"

namespace pelangi {
namespace {

void SetShown(GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}
void Tint(GameObject* go, const Color& c) {
  if (!go) return;
  if (auto* img = go->GetComponent<Image>()) img->color = c;
}

}  // namespace

void Transmission::buttonR() {
  Tint(ButtonR, kSelectedColor);
  Tint(ButtonD, kIdleColor);
  SetShown(Accelerator, false);
  SetShown(Reverse, true);
}

void Transmission::buttonD() {
  Tint(ButtonR, kIdleColor);
  Tint(ButtonD, kSelectedColor);
  SetShown(Accelerator, true);
  SetShown(Reverse, false);
}

void Transmission::tombolHandbrakeOn() {
  isHandbrake = true;
  SetShown(HandBrakeOn, false);
  SetShown(HandBrakeOff, true);
}

void Transmission::tombolHandbrakeOff() {
  isHandbrake = false;
  SetShown(HandBrakeOn, true);
  SetShown(HandBrakeOff, false);
  SetShown(warningBrake, false);
}

// Reads the flag at the moment of the call; engaging the handbrake afterwards does not bring up
// the sign by itself.
void Transmission::tombolWarningHandbrake() { SetShown(warningBrake, isHandbrake); }

}  // namespace pelangi
