// The card a student holds up: a small world-space canvas over the head that turns to the
// camera, with the image CharacterManager shows cards on.
#pragma once

#include "platform/engine.h"

namespace pelangi::content {

// Adds it to a student of the given height; sets Card of the root's CharacterManager if any.
Image* AddCardDisplay(GameObject& root, float studentHeight);

}  // namespace pelangi::content
