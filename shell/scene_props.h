// Small scene components: a list of the vehicle pictures, a turning Ferris wheel and its level
// cabins, and a text field that runs the profanity filter over its text while Return is held.
#pragma once
#include <memory>

#include "platform/engine.h"
#include "platform/profanity.h"

namespace pelangi {

// Before its first frame: one copy of thumbnailPrefab under container for every sprite under
// "Vehicles", in the order the folder loads, with the sprite on the copy's image.
class ThumbnailLoader : public Behaviour {
 public:
  Ref<Transform> container;
  std::shared_ptr<Template> thumbnailPrefab;

  void OnStart() override;
};

// Turns its object about its own sideways axis, rotationSpeed degrees a second.
class FerrisWheelRotator : public Behaviour {
 public:
  float rotationSpeed = 5.f;

  void OnFrame() override;
};

// After everything else has moved, turns its object to face along the wheel's sideways axis with
// the world's up as its up: a cabin hangs level however far the wheel has turned.
class CabinBalancer : public Behaviour {
 public:
  Ref<Transform> ferrisWheel;

  void OnLateFrame() override;
};

// While Return is held, the field's text is replaced with what the filter makes of it.
class Example_FilterAnInputField : public Behaviour {
 public:
  Ref<InputField> textToFilter;
  Ref<ProfanityFilter> censor;  // on the same object

  void OnFrame() override;
};

}  // namespace pelangi
