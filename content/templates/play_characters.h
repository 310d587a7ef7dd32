// The students as the play scene uses them: the same students, in the same order, as the
// menu's list, each carrying what walking needs (tag "Player", a body with its rotation frozen,
// a capsule, footsteps, the locomotion controller and its input relay, the zone sensor and the
// coordinator).
#pragma once
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

inline constexpr int kPlayerLayer = 8;  // "Player": the camera's line of sight ignores it

Template PlayCharacterTemplate(int index);
std::vector<Template> PlayCharacterTemplates();  // index for index with "Characters"

}  // namespace pelangi::content
