/*
 * Turns a table of rim designs into wheel meshes and registers each one with a template that puts
 * it on a GameObject. A design becomes a list of coloured primitives laid out around the X axle,
 * merged into a single mesh. Finished meshes sit in a cache that lookup and registration share;
 * registration empties it first, so a mesh fetched earlier is not the one registered.
 */
#include "content/assets/rims.h"

#include <string>
#include <vector>

#include "content/assets/meshes.h"

namespace pelangi::content {
namespace {

const Color kSilver{0.75f, 0.76f, 0.78f, 1.f};
const Color kBarrel{0.22f, 0.22f, 0.24f, 1.f};
const Color kHubChrome{0.86f, 0.88f, 0.9f, 1.f};
// Lays the builders' +Y axis along the X axle, for cylinders and tori alike.
const glm::vec3 kOnAxle{0.f, 0.f, 90.f};

enum class Style { Straight, Twin, Fork, Disc, Lace, Ring };
// The style decides what spokes counts: Twin and Lace draw two bars for each, so Twin with 5 puts
// 10 on a face, while Disc draws dark spots and ignores width.
struct RimDesign {
  Style style;
  int spokes;
  float width;  // spoke width, in rim radii
  float hub;    // hub radius
};

// The 25 models; the last one is the plain six-spoke that other players see by default.
const RimDesign kDesigns[kRimModelCount] = {
    {Style::Straight, 5, 0.2f, 0.2f},  {Style::Straight, 3, 0.26f, 0.24f}, {Style::Straight, 4, 0.22f, 0.2f},
    {Style::Straight, 7, 0.13f, 0.18f}, {Style::Straight, 8, 0.1f, 0.2f},  {Style::Straight, 10, 0.07f, 0.16f},
    {Style::Twin, 5, 0.07f, 0.2f},     {Style::Twin, 6, 0.06f, 0.18f},    {Style::Twin, 4, 0.09f, 0.22f},
    {Style::Fork, 5, 0.09f, 0.2f},     {Style::Fork, 6, 0.08f, 0.18f},    {Style::Fork, 4, 0.1f, 0.22f},
    {Style::Disc, 5, 0.0f, 0.22f},     {Style::Disc, 8, 0.0f, 0.2f},      {Style::Disc, 0, 0.0f, 0.26f},
    {Style::Lace, 8, 0.05f, 0.2f},     {Style::Lace, 10, 0.04f, 0.18f},   {Style::Lace, 12, 0.035f, 0.16f},
    {Style::Ring, 5, 0.12f, 0.2f},     {Style::Ring, 6, 0.1f, 0.2f},      {Style::Ring, 8, 0.08f, 0.18f},
    {Style::Straight, 9, 0.09f, 0.2f}, {Style::Twin, 7, 0.05f, 0.16f},    {Style::Fork, 3, 0.12f, 0.24f},
    {Style::Straight, 6, 0.16f, 0.22f},
};

glm::mat4 Spin(float degrees) { return TRS(glm::vec3(0.f), glm::vec3(degrees, 0.f, 0.f)); }

// A spoke on the face at x: from radius r0 to r1 at angle a, turned by lean degrees in the
// face's plane (0: radial).
void Spoke(std::vector<MeshPart>& parts, float x, float a, float r0, float r1, float w, float lean = 0.f,
           float offset = 0.f) {
  const float len = r1 - r0;
  // Applied right to left: the box leans about its own centre, moves out to mid-radius, then
  // swings round the axle. With hub 0.2 a straight spoke runs from 0.16 to 0.92, so it is 0.76
  // long and centred at 0.54.
  glm::mat4 m = Spin(a) * TRS(glm::vec3(x, (r0 + r1) * 0.5f, offset), glm::vec3(lean, 0.f, 0.f));
  parts.push_back({Box({0.1f, len, w}), m, kSilver});
}

std::shared_ptr<Mesh> Build(const RimDesign& d, int index) {
  std::vector<MeshPart> parts;
  // The capped ends lie at x = -0.46 and 0.46, the faces used below, so spokes 0.1 thick sit half
  // sunk and stand out by 0.05.
  parts.push_back({Cylinder(0.97f, 0.92f, 28), TRS({}, kOnAxle), kBarrel});
  for (float x : {-0.46f, 0.46f}) {
    parts.push_back({Torus(0.93f, 0.06f, 32, 8), TRS({x, 0, 0}, kOnAxle), kSilver});
    // A Disc design may have 0 spokes; the test avoids dividing by zero.
    const float step = d.spokes > 0 ? 360.f / float(d.spokes) : 0.f;
    switch (d.style) {
      case Style::Straight:
        for (int k = 0; k < d.spokes; ++k) Spoke(parts, x, step * float(k), d.hub * 0.8f, 0.92f, d.width);
        break;
      case Style::Twin:
        for (int k = 0; k < d.spokes; ++k)
          for (float side : {-1.f, 1.f}) Spoke(parts, x, step * float(k) + side * 7.f, d.hub * 0.8f, 0.92f, d.width);
        break;
      case Style::Fork:
        for (int k = 0; k < d.spokes; ++k) {
          Spoke(parts, x, step * float(k), d.hub * 0.8f, 0.55f, d.width * 1.4f);
          // Branches start at 0.5, inside the stem's end at 0.55, so no gap opens.
          for (float side : {-1.f, 1.f}) Spoke(parts, x, step * float(k) + side * 9.f, 0.5f, 0.92f, d.width);
        }
        break;
      case Style::Disc:
        parts.push_back({Cylinder(0.9f, 0.06f, 32), TRS({x, 0, 0}, kOnAxle), kSilver});
        // Dark discs stand in for holes: the 1.02 puts their outer ends near 0.509, beyond the
        // silver disc's 0.49.
        for (int k = 0; k < d.spokes; ++k)
          parts.push_back({Cylinder(0.16f, 0.08f, 16),
                           Spin(step * float(k)) * TRS({x * 1.02f, 0.58f, 0.f}, kOnAxle), kBarrel});
        break;
      case Style::Lace:
        // With hub 0.2 a bar is 0.8 long, and 14 degrees shifts its ends by about 0.097. That
        // nearly cancels the 0.1 offset at one end, so each pair forms a V.
        for (int k = 0; k < d.spokes; ++k)
          for (float side : {-1.f, 1.f})
            Spoke(parts, x, step * float(k), d.hub * 0.6f, 0.92f, d.width, side * 14.f, side * 0.1f);
        break;
      case Style::Ring:
        parts.push_back({Torus(0.56f, 0.05f, 28, 8), TRS({x, 0, 0}, kOnAxle), kSilver});
        for (int k = 0; k < d.spokes; ++k) {
          Spoke(parts, x, step * float(k), d.hub * 0.8f, 0.55f, d.width);
          // Outer spokes sit half a step round, midway between the inner ones.
          Spoke(parts, x, step * (float(k) + 0.5f), 0.55f, 0.92f, d.width);
        }
        break;
    }
  }
  // Ends at 0.52, past the spokes' 0.51, and the cap below reaches 0.54, so no end faces coincide.
  parts.push_back({Cylinder(d.hub, 1.04f, 16), TRS({}, kOnAxle), kHubChrome});
  parts.push_back({Cylinder(d.hub * 0.45f, 1.08f, 12), TRS({}, kOnAxle), kBarrel});
  auto mesh = Merge(parts, "Rim_" + std::to_string(index + 1));
  mesh->Apply();
  return mesh;
}

std::vector<std::shared_ptr<Mesh>>& Cache() {
  static std::vector<std::shared_ptr<Mesh>> cache;
  return cache;
}

}  // namespace

// Builds on first request, then returns the same shared mesh, so editing it affects every holder.
// Null when index is out of range.
std::shared_ptr<Mesh> RimModelMesh(int index) {
  if (index < 0 || index >= kRimModelCount) return nullptr;
  auto& cache = Cache();
  if (cache.size() != size_t(kRimModelCount)) cache.assign(size_t(kRimModelCount), nullptr);
  auto& slot = cache[size_t(index)];
  if (!slot) slot = Build(kDesigns[index], index);
  return slot;
}

void RegisterRims() {
  Cache().clear();
  // One material serves all rims because their colours are in the vertices.
  auto material = std::make_shared<Material>();
  material->name = "Rims";
  for (int i = 0; i < kRimModelCount; ++i) {
    const std::string name = "Rim_" + std::to_string(i + 1);
    std::shared_ptr<Mesh> mesh = RimModelMesh(i);
    Resources::Register<Mesh>("Rims/" + name, mesh);
    Resources::Register<Template>("Rims/" + name, std::make_shared<Template>(Template{
        name, [mesh, material](GameObject& root) {
          auto* mr = root.AddComponent<MeshRenderer>();
          mr->mesh = mesh;
          mr->sharedMaterial = material;
        }}));
  }
}

}  // namespace pelangi::content
