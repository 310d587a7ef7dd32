// Mesh builders for the town, the vehicles and the students.
//
// Every builder returns a closed, indexed triangle mesh with unit normals, UVs and bounds.
// Winding: a front face seen from outside has its outward normal along cross(b - a, c - a)
// (the same rule as Mesh::RecalculateNormals); in the game's left-handed frame that is
// clockwise on screen. Sizes are metres; shapes are centred on the origin unless noted, with
// round shapes' axes along +Y.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

std::shared_ptr<Mesh> Box(const glm::vec3& size = glm::vec3(1.f));  // 12 triangles, hard edges
std::shared_ptr<Mesh> RoundedBox(const glm::vec3& size, float radius, int segments = 3);
std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments = 24);  // capped
std::shared_ptr<Mesh> Cone(float radius, float height, int segments = 24);      // base at -h/2
// A cut cone (skirts, lamp shades, funnels), capped at both ends; bottom at -h/2.
std::shared_ptr<Mesh> Frustum(float bottomRadius, float topRadius, float height, int segments = 24);
std::shared_ptr<Mesh> Capsule(float radius, float height, int segments = 16,
                              int rings = 6);  // height overall
std::shared_ptr<Mesh> Sphere(float radius, int segments = 24, int rings = 12);
std::shared_ptr<Mesh> Torus(float radius, float tube, int segments = 32,
                            int sides = 12);  // in the XZ plane
// A flat grid in the XZ plane facing +Y; UVs span 0..uvRepeat.
std::shared_ptr<Mesh> Plane(const glm::vec2& size, int cellsX = 1, int cellsZ = 1,
                            const glm::vec2& uvRepeat = glm::vec2(1.f));
// A simple polygon outline in the XY plane (either winding, no holes, no self-crossing) made
// solid along Z from -depth/2 to +depth/2, with flat caps and hard side edges. Null when the
// outline has fewer than 3 distinct points or zero area.
std::shared_ptr<Mesh> Extrude(const std::vector<glm::vec2>& outline, float depth);

// Paints every vertex one colour (vertex colours multiply the material colour).
void SetColor(Mesh& mesh, const Color& color);
// Appends src to dst, moved by transform (normals follow; a mirroring transform flips the
// winding so faces stay outward). Missing UVs or colours are filled (0,0) and white.
void Append(Mesh& dst, const Mesh& src, const glm::mat4& transform = glm::mat4(1.f));
void Append(Mesh& dst, const Mesh& src, const glm::mat4& transform, const Color& color);

struct MeshPart {
  std::shared_ptr<Mesh> mesh;
  glm::mat4 transform{1.f};
  Color color{1.f};
};
// One mesh from many (fewer draws); bounds recalculated.
std::shared_ptr<Mesh> Merge(const std::vector<MeshPart>& parts, std::string name = {});
// Bakes the light that the ground and overhangs keep from a merged mesh into its vertex
// colours: sides darken towards where they meet the ground at groundY (a soft base), and
// faces turned down (eaves, canopies, undersides) take a darker share of the sky.
void BakeOcclusion(Mesh& mesh, float groundY = 0.f);

// Translation * rotation (degrees, the engine's Euler order) * scale.
glm::mat4 TRS(const glm::vec3& pos, const glm::vec3& eulerDegrees = glm::vec3(0.f),
              const glm::vec3& scale = glm::vec3(1.f));

// Checks what every builder promises: indices in range, a whole number of triangles, one unit
// normal (and UV/colour, when present) per position, no degenerate triangle facing against its
// normals. False with the first fault in why.
bool ValidateMesh(const Mesh& mesh, std::string* why = nullptr);

// The shared mesh set registered under "Meshes/..." by RegisterAssets.
void RegisterMeshes();

}  // namespace pelangi::content
