#include "camera_hud/first_tips.h"

#include <cmath>

#include "camera_hud/button_manager.h"
#include "shell/settings_keys.h"

namespace pelangi {

const char* FirstTips::Key(Tip tip) {
  switch (tip) {
    case Tip::Walk: return keys::kTipWalkDone;
    case Tip::Turn: return keys::kTipTurnDone;
    case Tip::Vehicles: return keys::kTipVehiclesDone;
    case Tip::Ride: return keys::kTipRideDone;
    case Tip::Count: break;
  }
  return "";
}

const char* FirstTips::Name(Tip tip) {
  static const char* const names[] = {"Walk", "Turn", "Vehicles", "Ride"};
  return tip == Tip::Count ? "" : names[int(tip)];
}

bool FirstTips::Done(Tip tip) { return StoredSettings::GetInt(Key(tip), 0) == 1; }

void FirstTips::OnEnable() {
  started_ = false;
  Show(Tip::Count);
}

void FirstTips::MarkDone(Tip tip) {
  if (Done(tip)) return;
  StoredSettings::SetInt(Key(tip), 1);
  Log::Message(Format("[FirstTips] {0} done", Name(tip)));
  if (showing_ == tip) {
    Show(Tip::Count);
    wait_ = gap;
  }
}

void FirstTips::TombolDismissTip(Tip tip) { MarkDone(tip); }

void FirstTips::Show(Tip tip) {
  showing_ = tip;
  for (int i = 0; i < int(Tip::Count); ++i)
    if (tips[i] && tips[i]->activeSelf() != (i == int(tip))) tips[i]->SetActive(i == int(tip));
}

void FirstTips::OnFrame() {
  ButtonManager* b = buttons.get();
  GameObject* player = b ? b->Player.get() : nullptr;
  if (!player) return Show(Tip::Count);
  const glm::vec3 pos = player->transform()->position();
  CharacterCamera* orbit = b->characterCamera.get();
  if (!started_) {
    started_ = true;
    startPos_ = pos;
    startYaw_ = orbit ? orbit->rotationYAxis : 0.f;
    wait_ = firstDelay;
  }

  // What the player has found out alone needs no tip.
  const bool driving = b->characterManager && b->characterManager->Driving;
  const glm::vec2 moved(pos.x - startPos_.x, pos.z - startPos_.z);
  if (glm::length(moved) >= walkMetres) MarkDone(Tip::Walk);
  if (orbit && std::fabs(orbit->rotationYAxis - startYaw_) >= turnDegrees) MarkDone(Tip::Turn);
  if (b->vehiclePanel && b->vehiclePanel->activeSelf()) MarkDone(Tip::Vehicles);
  if (driving) MarkDone(Tip::Ride);

  const bool popupOpen = b->currentActiveModal && b->currentActiveModal->activeSelf();
  const bool atDoor = b->tombolNaikMotor && b->tombolNaikMotor->activeSelf();
  Tip next = Tip::Count;
  if (atDoor && !Done(Tip::Ride)) next = Tip::Ride;
  else
    for (Tip t : {Tip::Walk, Tip::Turn, Tip::Vehicles})
      if (!Done(t)) {
        next = t;
        break;
      }
  if (wait_ > 0.f) wait_ -= Time::deltaTime;  // the pause before (or between) tips runs anyway
  if (driving || popupOpen || next == Tip::Count) return Show(Tip::Count);
  if (next == showing_) return;
  // RIDE is about the door the student stands at now, so it does not wait its turn, and a tip
  // on show gives way to it at once; the others wait for the pause to run out.
  if (next != Tip::Ride && wait_ > 0.f) return Show(Tip::Count);
  Show(next);
}

}  // namespace pelangi
