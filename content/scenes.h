// Registers every scene, template and generated asset of the game.
#pragma once

namespace pelangi::content {

void RegisterAll();

}  // namespace pelangi::content
