// The kit the town is built with: its grid and colours, the builder that batches the town's parts
// into one mesh per tile (and its flat strips into one more) with plain box colliders, signs, trigger
// zones and markers, and the pieces of town that BuildTown lays out on the grid.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/assets/contact_shade.h"
#include "content/assets/meshes.h"
#include "content/assets/surfaces.h"
#include "content/scenes/play/town_distant.h"
#include "platform/engine.h"

namespace pelangi::content::town {

inline Color Rgb(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }

// ---- the grid ------------------------------------------------------------------------------
constexpr float kStreetWidth = 10.f;
constexpr float kPavement = 3.f;
constexpr std::array<float, 7> kStreets = {-240.f, -160.f, -80.f, 0.f, 80.f, 160.f, 240.f};
constexpr float kLandMinX = -320.f, kLandMaxX = 320.f;
constexpr float kLandMinZ = -280.f, kLandMaxZ = 320.f;  // 640 m x 600 m of land
constexpr float kBeachEnd = -350.f;                     // sand down to here, then the sea
constexpr float kBlockHalf = 32.f;                      // a block's buildable half width
constexpr float kTile = 80.f;

inline const Color kGrass = Rgb(104, 170, 84);
inline const Color kAsphalt = Rgb(62, 64, 70);
inline const Color kPaving = Rgb(196, 190, 178);
inline const Color kKerb = Rgb(230, 226, 214);
inline const Color kLine = Rgb(240, 236, 220);
inline const Color kSand = Rgb(214, 190, 136);
inline const Color kConcrete = Rgb(186, 186, 182);
inline const Color kTrunk = Rgb(112, 78, 50);
inline const Color kLeaf = Rgb(58, 132, 60);
inline const Color kLeafLight = Rgb(92, 160, 70);
inline const Color kMetal = Rgb(120, 124, 132);
inline const Color kGlass = Rgb(120, 170, 200);
inline const Color kDoor = Rgb(110, 70, 44);

struct Shapes {
  std::shared_ptr<Mesh> box = Box(glm::vec3(1.f));
  std::shared_ptr<Mesh> cylinder = Cylinder(0.5f, 1.f, 7);
  std::shared_ptr<Mesh> roundCylinder = Cylinder(0.5f, 1.f, 20);
  std::shared_ptr<Mesh> sphere = Sphere(0.5f, 8, 5);
  std::shared_ptr<Mesh> dome = Sphere(0.5f, 20, 10);
  std::shared_ptr<Mesh> pyramid = Cone(0.5f, 1.f, 4);   // base at -1/2: a hip roof
  std::shared_ptr<Mesh> cone = Cone(0.5f, 1.f, 12);
  std::shared_ptr<Mesh> gable = Extrude({{-0.5f, 0.f}, {0.5f, 0.f}, {0.f, 1.f}}, 1.f);
  std::shared_ptr<Mesh> quad = Plane({1.f, 1.f});  // paint on the road: two triangles
};

class Builder {
 public:
  explicit Builder(GameObject* root) : root_(root) {
    material_ = std::make_shared<Material>();
    material_->name = "Town";
    colliders_ = GameObject::Create("Colliders", root->transform());
  }

  const Shapes& shapes() const { return shapes_; }

  // A box of size `size` whose bottom centre is at `base`, turned by yaw degrees.
  void Block(const glm::vec3& base, const glm::vec3& size, const Color& color, float yaw = 0.f,
             bool solid = false, Surface surface = Surface::Plain) {
    Part(shapes_.box, base + glm::vec3(0.f, size.y * 0.5f, 0.f), size, color, yaw, glm::vec3(0.f), surface);
    if (solid) Solid(base + glm::vec3(0.f, size.y * 0.5f, 0.f), size, yaw);
    if (solid && IsBuilding(base, size) && !std::getenv("PELANGI_NO_CONTACT")) ContactShade(base, size, yaw);
  }
  // The ground's darkening along a footprint's walls, batched with the tile it stands in.
  void ContactShade(const glm::vec3& base, const glm::vec3& size, float yaw) {
    auto& mesh = contact_[{int(std::floor(base.x / kTile)), int(std::floor(base.z / kTile))}];
    if (!mesh) mesh = std::make_shared<Mesh>();
    AppendContactShade(*mesh, base, {size.x, size.z}, yaw);
  }
  void Part(const std::shared_ptr<Mesh>& mesh, const glm::vec3& centre, const glm::vec3& scale,
            const Color& color, float yaw = 0.f, const glm::vec3& tilt = glm::vec3(0.f),
            Surface surface = Surface::Plain) {
    auto key = std::make_pair(int(std::floor(centre.x / kTile)), int(std::floor(centre.z / kTile)));
    if (OpeningCell(surface).y > 0.f) {  // windows and doors share one picture and one mesh
      tiles_[key][Surface::Openings].push_back(
          {OpeningMesh(mesh, surface), TRS(centre, glm::vec3(tilt.x, yaw, tilt.z), scale), color});
      return;
    }
    tiles_[key][surface].push_back({mesh, TRS(centre, glm::vec3(tilt.x, yaw, tilt.z), scale), color});
  }
  // A part placed by a whole transform (a baked vehicle, a tilted sign), batched by where it is.
  void Placed(const std::shared_ptr<Mesh>& mesh, const glm::mat4& transform, const Color& color) {
    const glm::vec3 at(transform[3]);
    tiles_[{int(std::floor(at.x / kTile)), int(std::floor(at.z / kTile))}][Surface::Plain].push_back(
        {mesh, transform, color});
  }
  // Long flat strips (streets, pavements, sand) go into one mesh of their own.
  void Flat(const glm::vec3& centre, const glm::vec3& size, const Color& color,
            Surface surface = Surface::Plain) {
    flat_[surface].push_back({shapes_.box, TRS(centre, glm::vec3(0.f), size), color});
  }
  void Paint(const glm::vec3& centre, const glm::vec2& size, const Color& color) {
    flat_[Surface::Plain].push_back({shapes_.quad, TRS(centre, glm::vec3(0.f), {size.x, 1.f, size.y}), color});
  }
  void Solid(const glm::vec3& centre, const glm::vec3& size, float yaw = 0.f,
             const std::string& name = "Wall") {
    GameObject* go = GameObject::Create(name, colliders_->transform());
    go->transform()->SetPosition(centre);
    go->transform()->SetEulerAngles(glm::vec3(0.f, yaw, 0.f));
    go->AddComponent<BoxCollider>()->SetSize(size);
  }

  // One mesh per tile and surface: a tile draws once for its plain parts and once for each
  // picture it uses (most use three to six).
  void Finish() {
    // Flat strips shade nothing but would fill the whole shadow map: they only receive.
    for (auto& [surface, parts] : flat_) {
      const std::string name = surface == Surface::Plain ? "Streets" : std::string("Streets_") + SurfaceName(surface);
      Emit(name, Merged(parts, "Streets", surface), surface)->castShadows = false;
    }
    const CoarserShapes coarser = {{shapes_.sphere.get(), Sphere(0.5f, 6, 4)},
                                   {shapes_.dome.get(), Sphere(0.5f, 10, 6)},
                                   {shapes_.roundCylinder.get(), shapes_.cylinder}};
    GameObject* shadows = nullptr;  // under the town root: the tiles' shadow cells
    for (auto& [key, bySurface] : tiles_) {
      std::vector<MeshRenderer*> versions;
      const std::string tile = "Tile_" + std::to_string(key.first) + "_" + std::to_string(key.second);
      for (auto& [surface, parts] : bySurface) {
        std::shared_ptr<Mesh> mesh = Merged(parts, "TownTile", surface);
        BakeOcclusion(*mesh);
        // Windows and doors lie flat on their walls: they cast no shadow of their own.
        MeshRenderer* near =
            Emit(surface == Surface::Plain ? tile : tile + "_" + SurfaceName(surface), std::move(mesh), surface);
        near->castShadows = false;  // the tile casts through its shadow cells
        near->visibleTo = kDistantTileMetres;
        versions.push_back(near);
      }
      std::shared_ptr<Mesh> far = DistantTile(bySurface, coarser, "TownTileFar");
      BakeOcclusion(*far);
      MeshRenderer* distant = Emit(tile + "_Far", std::move(far));
      distant->visibleFrom = kDistantTileMetres;
      distant->visibleTo = kFarthestTileMetres;
      distant->castShadows = false;
      versions.push_back(distant);
      std::shared_ptr<Mesh> farthest = DistantTile(bySurface, coarser, "TownTileFarthest", kFarthestSmallestPart);
      if (!farthest->indices.empty()) {
        BakeOcclusion(*farthest);
        MeshRenderer* last = Emit(tile + "_Farthest", std::move(farthest));
        last->visibleFrom = kFarthestTileMetres;
        last->castShadows = false;
        versions.push_back(last);
      }
      // Near and far measure their distance to one box, the whole tile's: never both, never neither.
      Bounds whole = versions.front()->mesh->bounds();
      for (MeshRenderer* v : versions)
        whole.min = glm::min(whole.min, v->mesh->bounds().min), whole.max = glm::max(whole.max, v->mesh->bounds().max);
      for (MeshRenderer* v : versions) v->distanceBox = whole;  // the tiles sit at the origin
      if (!shadows) shadows = GameObject::Create("Shadows", root_->transform());
      int n = 0;
      for (std::shared_ptr<Mesh>& cell : ShadowCells(bySurface)) {
        auto* mr = GameObject::Create(tile + "_Shadow_" + std::to_string(n++), shadows->transform())
                       ->AddComponent<MeshRenderer>();
        mr->mesh = std::move(cell);
        mr->sharedMaterial = material_;
        mr->shadowsOnly = true;
      }
    }
    for (auto& [key, mesh] : contact_) {
      mesh->name = "ContactShade";
      mesh->RecalculateBounds();
      MeshRenderer* mr = Emit("Tile_" + std::to_string(key.first) + "_" + std::to_string(key.second) + "_Contact", mesh);
      mr->sharedMaterial = ContactShadeMaterial();
      mr->castShadows = false;
    }
  }
  // Pictures that tile over the world get UVs from the world position, projected along the
  // face's main axis, so neighbouring parts continue one pattern and nothing stretches.
  static void MapToWorld(Mesh& mesh, float metres) {
    mesh.uvs.resize(mesh.positions.size());
    const float k = 1.f / metres;
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
      const glm::vec3 p = mesh.positions[i], n = glm::abs(mesh.normals[i]);
      if (n.y >= n.x && n.y >= n.z)
        mesh.uvs[i] = glm::vec2(p.x, p.z) * k;
      else if (n.x >= n.z)
        mesh.uvs[i] = glm::vec2(p.z, p.y) * k;
      else
        mesh.uvs[i] = glm::vec2(p.x, p.y) * k;
    }
  }

 private:
  // The part's mesh with its UVs moved into the opening's cell of the Openings picture.
  std::shared_ptr<Mesh> OpeningMesh(const std::shared_ptr<Mesh>& mesh, Surface surface) {
    auto& made = openings_[std::make_pair(mesh.get(), surface)];
    if (!made) {
      made = std::make_shared<Mesh>(*mesh);
      const glm::vec2 cell = OpeningCell(surface);
      for (glm::vec2& uv : made->uvs) uv.x = cell.x + std::clamp(uv.x, 0.f, 1.f) * cell.y;
    }
    return made;
  }
  // A solid block standing on the ground, tall and wide enough to be a building (not a post,
  // a fence or a bench): its base gets the ground's contact shade.
  static bool IsBuilding(const glm::vec3& base, const glm::vec3& size) {
    return base.y > -0.05f && base.y < 0.3f && size.y >= 2.f && std::min(size.x, size.z) >= 1.5f;
  }
  static std::shared_ptr<Mesh> Merged(const std::vector<MeshPart>& parts, const char* name, Surface surface) {
    auto mesh = Merge(parts, name);
    if (SurfaceRepeatMetres(surface) > 0.f) MapToWorld(*mesh, SurfaceRepeatMetres(surface));
    return mesh;
  }
  MeshRenderer* Emit(const std::string& name, std::shared_ptr<Mesh> mesh, Surface surface = Surface::Plain) {
    GameObject* go = GameObject::Create(name, root_->transform());
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->mesh = std::move(mesh);
    mr->sharedMaterial = MaterialFor(surface);
    return mr;
  }
  // The plain "Town" material, and one more per picture, shared by every tile.
  std::shared_ptr<Material> MaterialFor(Surface surface) {
    if (surface == Surface::Plain) return material_;
    static std::array<std::weak_ptr<Material>, size_t(Surface::Count)> shared;
    auto mat = shared[size_t(surface)].lock();
    if (!mat) {
      mat = std::make_shared<Material>();
      mat->name = std::string("Town/") + SurfaceName(surface);
      mat->mainTexture = SurfaceTexture(surface);
      shared[size_t(surface)] = mat;
    }
    surfaceMaterials_[size_t(surface)] = mat;
    return mat;
  }

  GameObject* root_;
  GameObject* colliders_;
  Shapes shapes_;
  std::shared_ptr<Material> material_;
  std::array<std::shared_ptr<Material>, size_t(Surface::Count)> surfaceMaterials_;
  std::map<std::pair<int, int>, std::map<Surface, std::vector<MeshPart>>> tiles_;
  std::map<Surface, std::vector<MeshPart>> flat_;
  std::map<std::pair<int, int>, std::shared_ptr<Mesh>> contact_;  // contact shade, per tile
  std::map<std::pair<const Mesh*, Surface>, std::shared_ptr<Mesh>> openings_;
};

// A sign: text drawn into a texture on a thin board, facing along yaw.
void Sign(Transform* parent, const std::string& name, const std::string& text,
          const glm::vec3& centre, float width, float yaw, const Color& ink, const Color& board);
// A trigger zone tagged `tag`, optionally with a marker as the first child of its parent.
GameObject* Zone(Transform* parent, const std::string& name, const std::string& tag,
                 const glm::vec3& centre, const glm::vec3& size);
// A glowing ring with a floating arrow: how the game shows a place to walk or drive to.
GameObject* Marker(Transform* parent, const std::string& name, const glm::vec3& at,
                   const Color& color, float radius);

// ---- pieces of town (town_outdoors.cpp, town_buildings.cpp) ---------------------------------------

void Streets(Builder& b);
void Tree(Builder& b, const glm::vec3& at, float scale, bool palm, int variety);
// Two kinds of lamp, chosen by place: the street's arm lamp and an old green lantern post.
void LampPost(Builder& b, const glm::vec3& at, float yaw);
void StreetFurniture(Builder& b);
void Beach(Builder& b, Transform* root);
void Parks(Builder& b, float bx, float bz, int seed);
// The fairground (fairground.cpp): a Ferris wheel, stalls, strings of lights and a message board.
void Fairground(Builder& b, Transform* root, float bx, float bz);
// Six houses on a block, three along each of the two streets it borders, fronts to the street.
void HouseBlock(Builder& b, float bx, float bz, int& n);
void School(Builder& b, Transform* root, float bx, float bz);
void Shops(Builder& b, Transform* root, float bx, float bz, float facing);
void Mosque(Builder& b, Transform* root, float bx, float bz);
void Market(Builder& b, Transform* root, float bx, float bz);
// Returns the centre of the pump island (where the "POM" zone goes).
glm::vec3 FuelStation(Builder& b, Transform* root, float bx, float bz);
// Props and life (town_props.cpp): benches, bins, bicycle racks, street signs, traffic lights,
// parked vehicles, food carts and beach umbrellas batched with the tiles; flocks of birds and
// a few students sitting and chatting in the school yard and the parks under "TownLife".
void Props(Builder& b, Transform* root);

}  // namespace pelangi::content::town
