// `pelangi tool prepare-vehicle [TEMPLATE]`: the designer's stand-in for the scene editor's
// UnPrefab. It makes a working copy of the vehicle template "Vehicles/TEMPLATE" and prepares
// it: the four brake callipers move up to the model's root, every mesh gets its shadow options
// and the whole copy goes on the Default layer. Each log line of the preparation is printed on
// its own line of `out`. With no name it lists the vehicle templates, one per line.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class VehiclePreparation {
 public:
  static constexpr const char* kFolder = "Vehicles";
  // The template names under "Vehicles/" in resource order.
  static std::vector<std::string> TemplateNames();
  // The editor half of UnPrefab on an unpacked copy: callipers, shadows, then the layer.
  static void Prepare(GameObject* model, int layer);
};

// Exit codes: 0 done, 2 bad use (unknown template or command; the message names the cause).
// Expects the game's content to be registered.
int RunToolCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace pelangi
