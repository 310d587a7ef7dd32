// First-time tips in the town: how to walk, turn the view, get a vehicle and get in. One tip
// shows at a time, beside the control it is about; each goes away for good once the player
// has done what it says (or taps it away), remembered in the stored settings under
// "TipWalkDone", "TipTurnDone", "TipVehiclesDone" and "TipRideDone" (1 = done).
//
// What counts as done, whether or not its tip was on show yet: walking 2.5 m from where the
// student stood, turning the walking camera by 30 degrees, opening the vehicle panel, and
// driving. The RIDE tip shows only while the RIDE button does (at a vehicle's door) and comes
// before the others then. No tip shows while driving, while a pop-up panel is open or before
// the student has stood in the town for a moment.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class ButtonManager;

class FirstTips : public Behaviour {
 public:
  enum class Tip { Walk, Turn, Vehicles, Ride, Count };

  Ref<ButtonManager> buttons;         // the control panel: student, cameras, RIDE, pop-ups
  Ref<GameObject> tips[int(Tip::Count)];  // the tip cards, hidden until their turn
  float firstDelay = 1.5f;            // seconds in the town before the first tip
  float gap = 1.f;                    // seconds between one tip going and the next showing
  float walkMetres = 2.5f;
  float turnDegrees = 30.f;

  static const char* Key(Tip tip);    // the stored key
  static bool Done(Tip tip);
  static const char* Name(Tip tip);   // "Walk", ...: the card is "Tip_" + this

  void TombolDismissTip(Tip tip);     // a tap on the card
  Tip showing() const { return showing_; }  // Tip::Count when none

  void OnEnable() override;
  void OnFrame() override;

 private:
  void MarkDone(Tip tip);
  void Show(Tip tip);
  bool started_ = false;
  glm::vec3 startPos_{0.f};
  float startYaw_ = 0.f;
  float wait_ = 0.f;
  Tip showing_ = Tip::Count;
};

}  // namespace pelangi
