// The driving HUD's gear and handbrake display: R or D picks which pedal is shown, and the
// handbrake buttons swap with a warning sign for driving with it on. It writes neither the
// shared targets nor the vehicle; the pedals and buttons it shows do that themselves.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class Transmission : public Behaviour {
 public:
  static constexpr Color kSelectedColor{0.f, 0.5803922f, 1.f, 1.f};               // 0, 148, 255
  static constexpr Color kIdleColor{0.75686276f, 0.75686276f, 0.75686276f, 1.f};  // 193 grey

  bool isHandbrake = false;
  Ref<GameObject> warningBrake;
  Ref<GameObject> ButtonR, ButtonD;
  Ref<GameObject> Accelerator;
  Ref<GameObject> Reverse;
  Ref<GameObject> HandBrakeOn, HandBrakeOff;

  void buttonR();                 // reverse: R selected, reverse pedal shown
  void buttonD();                 // drive: D selected, forward pedal shown
  void tombolHandbrakeOn();
  void tombolHandbrakeOff();      // also hides the warning
  void tombolWarningHandbrake();  // the warning shows exactly while the handbrake is on
};

}  // namespace pelangi
