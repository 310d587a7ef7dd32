// The driving HUD's speed read-out: the driven vehicle's speed in km/h, refreshed each frame.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class ButtonManager;

class Speedometer : public Behaviour {
 public:
  Ref<Text> label;
  Ref<ButtonManager> buttons;
  void OnFrame() override;

 private:
  int shown_ = -1;
};

}  // namespace pelangi
