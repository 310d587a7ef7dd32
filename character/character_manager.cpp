#include "character/character_manager.h"

namespace pelangi {

// Boarding, leaving and spawning arrive with the vehicles themselves; until then the buttons
// that call these have nothing to act on.
void CharacterManager::naikKendaraan() {}
void CharacterManager::turunKendaraan() {}
void CharacterManager::SpawnVehicle(int) {}

}  // namespace pelangi
