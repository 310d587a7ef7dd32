// The card a student holds up: a small world-space canvas over the head that turns to the
// camera, with the image CharacterManager shows cards on.
#pragma once

#include "platform/engine.h"

namespace pelangi::content {

// Where the card is held, in the student's own space.
glm::vec3 OverTheHead(float studentHeight);  // in town: clear of everything around
glm::vec3 BesideTheChest(float studentHeight);  // on the showroom stand, under the menu's title

// Adds it to a student; sets Card of the root's CharacterManager if any.
Image* AddCardDisplay(GameObject& root, const glm::vec3& localPos);

}  // namespace pelangi::content
