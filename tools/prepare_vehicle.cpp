/*
 * Checks a template name, copies the template, prepares the copy and prints what the preparation
 * logged. RunToolCommand sorts the arguments, then either lists the names or hands over to
 * PrepareVehicle, which runs VehiclePreparation::Prepare inside a log capture. The copy is
 * destroyed at the end, leaving the printed lines and the exit code.
 */
#include "tools/prepare_vehicle.h"

#include "tools/player_generator.h"

namespace pelangi {

// Cuts the folder off each listed path: the prefix "Vehicles/" has 9 characters, so "Vehicles/Bus"
// becomes "Bus".
std::vector<std::string> VehiclePreparation::TemplateNames() {
  std::vector<std::string> names;
  const std::string prefix = std::string(kFolder) + "/";
  for (const std::string& path : Resources::List<Template>(kFolder)) names.push_back(path.substr(prefix.size()));
  return names;
}

void VehiclePreparation::Prepare(GameObject* model, int layer) {
  if (!model) return;
  // The operations are members of a Behaviour, so a temporary object carries the component for
  // this call.
  GameObject* holder = GameObject::Create("PlayerGenerator");
  PlayerGenerator* generator = holder->AddComponent<PlayerGenerator>();
  generator->PlayerModel = model;
  generator->ReparentCallipers(model);
  generator->UpdateShadowSettings(model);
  generator->ChangeLayerRecursive(model, layer);
  Destroy(holder);
}

namespace {

int PrepareVehicle(const std::string& name, std::FILE* out, std::FILE* err) {
  const std::vector<std::string> names = VehiclePreparation::TemplateNames();
  bool known = false;
  // Only a listed name reaches Load; any other leaves tmpl null and takes the error path.
  for (const std::string& n : names) known = known || n == name;
  auto tmpl = known ? Resources::Load<Template>(std::string(VehiclePreparation::kFolder) + "/" + name) : nullptr;
  if (!tmpl) {
    std::fprintf(err, "pelangi tool prepare-vehicle: no vehicle template named '%s' under %s/ (known: ",
                 LogText(name).c_str(), VehiclePreparation::kFolder);
    for (size_t i = 0; i < names.size(); ++i) std::fprintf(err, "%s%s", i ? ", " : "", names[i].c_str());
    std::fprintf(err, ")\n");
    return 2;
  }
  // The preparation's own log lines, and only those, go to `out`, one per line.
  std::vector<std::string> lines;
  {
    LogCapture capture;
    GameObject* model = Instantiate(*tmpl);
    model->name = name;  // an unpacked copy carries the template's name, not "(Clone)"
    const int layer = LayerMask::NameToLayer("Default");
    // Marks where the preparation's lines begin: with 3 lines captured here and 11 afterwards, the
    // last 8 are printed.
    const size_t before = capture.lines().size();
    VehiclePreparation::Prepare(model, layer < 0 ? 0 : layer);
    const std::vector<std::string> texts = capture.texts();
    lines.assign(texts.begin() + std::ptrdiff_t(before), texts.end());
    // The texts are already copied, so whatever the clean-up logs stays out of the output.
    Destroy(model);
    Engine::StepFrame(0.f);
  }
  for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
  return 0;
}

}  // namespace

int RunToolCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const char* usage = "usage: pelangi tool prepare-vehicle [TEMPLATE]   (no TEMPLATE: list the vehicle templates)\n";
  if (args.empty() || args[0] != "prepare-vehicle" || args.size() > 2) {
    // Too many arguments after the right tool name give the usage text alone.
    if (!args.empty() && args[0] != "prepare-vehicle")
      std::fprintf(err, "pelangi tool: unknown tool '%s'\n", LogText(args[0]).c_str());
    std::fputs(usage, err);
    return 2;
  }
  if (args.size() == 1) {
    for (const std::string& name : VehiclePreparation::TemplateNames()) std::fprintf(out, "%s\n", name.c_str());
    return 0;
  }
  return PrepareVehicle(args[1], out, err);
}

}  // namespace pelangi
