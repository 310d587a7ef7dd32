/*
 * Draws the town from above into a texture on the CPU and shows it as a round minimap that follows
 * the camera rig. RegisterMinimap makes the icons and queues BuildMinimaps, which bakes the
 * picture when the town object is new, builds the widgets and marks the fuel, pickup and finish
 * places. After that MinimapCentre drives the map: OnFrame waits for a student and then gives the
 * manager the rig, and OnLateFrame copies the rig's position and the range to the InnerMap. Icons
 * and badges share one cache in Resources under "Minimap/", so a name belongs to whichever is made
 * first.
 */
#include "content/scenes/play/minimap.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "camera_hud/minimap_manager.h"
#include "content/assets/shape_distance.h"
#include "content/assets/soft_raster.h"
#include "content/scenes/play/play_scene.h"
#include "content/templates/ui_helpers.h"
#include "platform/minimap.h"
#include "shell/play_setup.h"

namespace pelangi::content {
namespace {

// ---- the picture ----------------------------------------------------------------------------

const glm::vec3 kOffMap(0.20f, 0.27f, 0.22f);  // beyond the town's edge

// Walks up the parents, so a match on a group leaves out everything under it. The root's own name
// is not tested, and an empty skip matches nothing.
bool Skipped(Transform* t, Transform* root, const std::string& skip) {
  for (; t && t != root; t = t->parent())
    if (!skip.empty() && t->gameObject()->name == skip) return true;
  return false;
}

// Both arrays hold w * h entries, row by row from the north edge; pixel (x, y) is at y * w + x.
struct Canvas2D {
  int w = 0, h = 0;
  std::vector<float> top;      // height of the highest surface so far
  std::vector<glm::vec3> rgb;
};

// Fills the triangle's pixels whose centres it covers where it stands higher than what is there.
void Raster(Canvas2D& c, const glm::vec3 s[3], const glm::vec3& colour) {
  ForEachCoveredPixel(s[0], s[1], s[2], c.w, c.h, [&](int x, int y, float w0, float w1, float w2) {
    const float height = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
    const size_t i = size_t(y) * size_t(c.w) + size_t(x);
    // At equal heights the earlier triangle stays, so surfaces lying in the same plane depend on
    // the order of the renderers.
    if (height <= c.top[i]) return;
    c.top[i] = height;
    c.rgb[i] = colour;
  });
}

// ---- icons ------------------------------------------------------------------------------------

using Sdf = std::function<float(glm::vec2)>;  // unit box, x right, y up

Sdf Disc(glm::vec2 c, float r) {
  return [=](glm::vec2 p) { return shape_distance::Circle(p, c, r); };
}
Sdf Box(glm::vec2 c, glm::vec2 half, float round = 0.f) {
  return [=](glm::vec2 p) { return shape_distance::RoundBox(p, c, half, round); };
}
Sdf Line(glm::vec2 a, glm::vec2 b, float halfWidth) {
  // Segment takes the full width, hence the doubling: a half width of 0.025 gives a stroke 0.05
  // wide.
  return [=](glm::vec2 p) { return shape_distance::Segment(p, a, b, 2.f * halfWidth); };
}
Sdf Polygon(std::vector<glm::vec2> v) {
  return [v = std::move(v)](glm::vec2 p) { return shape_distance::Polygon(p, v); };
}
Sdf Union(std::vector<Sdf> parts) {
  return [parts](glm::vec2 p) {
    // The nearest part decides. The large start value means that an empty union covers no pixel.
    float d = 1e9f;
    for (auto& s : parts) d = std::min(d, s(p));
    return d;
  };
}

// Layers are painted in list order, each over the ones before it.
struct Layer {
  Sdf shape;
  Color color;
};

std::shared_ptr<Sprite> PaintIcon(const std::string& name, const std::vector<Layer>& layers, int size = 64) {
  auto tex = std::make_shared<Texture2D>(size, size, Color(0.f));
  tex->name = "Minimap" + name;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples the pixel's centre and turns y over, as row 0 is the top of the icon: at size 64
      // it gives y = 0.992.
      const glm::vec2 p((float(x) + 0.5f) / float(size), 1.f - (float(y) + 0.5f) / float(size));
      Color out(0.f);
      for (const Layer& l : layers) {
        // The distance is negative inside the shape. Scaled to pixels it gives a soft edge one
        // pixel wide: 0.5 pixel inside is full cover, on the outline half, 0.5 pixel outside none.
        const float cover = std::clamp(0.5f - l.shape(p) * float(size), 0.f, 1.f) * l.color.a;
        if (cover <= 0.f) continue;
        // Blends over what is there with colours not multiplied by alpha, so the sum is divided by
        // the new alpha: 0.5 over 0.5 gives 0.75. The skip above keeps this divisor above zero.
        const float a = cover + out.a * (1.f - cover);
        const glm::vec3 rgb = (glm::vec3(l.color) * cover + glm::vec3(out) * out.a * (1.f - cover)) / a;
        out = Color(rgb, a);
      }
      tex->SetPixel(x, y, out);
    }
  tex->Apply();
  return Sprite::FromTexture(tex, tex->name);
}

// A round badge: a dark rim, a white ring, the fill, then the glyph in white.
std::shared_ptr<Sprite> Badge(const std::string& name, const Color& fill, Sdf glyph) {
  const Color white(1.f), rim(0.08f, 0.1f, 0.14f, 0.85f);
  std::vector<Layer> layers{{Disc({0.5f, 0.5f}, 0.49f), rim}, {Disc({0.5f, 0.5f}, 0.44f), white},
                            {Disc({0.5f, 0.5f}, 0.37f), fill}};
  if (glyph) layers.push_back({glyph, white});
  return PaintIcon(name, layers);
}

std::shared_ptr<Sprite> MakeIcon(const std::string& name) {
  if (name == "Player") {  // the centre: a white puck (over the player's own markers), arrow up
    return PaintIcon(name, {{Disc({0.5f, 0.5f}, 0.49f), Color(0.08f, 0.1f, 0.14f, 0.9f)},
                            {Disc({0.5f, 0.5f}, 0.45f), Color(1.f)},
                            {Polygon({{0.5f, 0.86f}, {0.78f, 0.2f}, {0.5f, 0.36f}, {0.22f, 0.2f}}),
                             Color(0.1f, 0.55f, 1.f, 1.f)}});
  }
  if (name == "Vehicle")  // a car seen from above
    return Badge(name, Color(0.15f, 0.45f, 0.95f, 1.f),
                 Union({Box({0.5f, 0.5f}, {0.13f, 0.22f}, 0.07f)}));
  if (name == "OtherPlayer")
    return Badge(name, Color(1.f, 0.5f, 0.15f, 1.f), Disc({0.5f, 0.5f}, 0.12f));
  if (name == "Fuel")  // a pump with its hose
    return Badge(name, Color(0.86f, 0.16f, 0.16f, 1.f),
                 Union({Box({0.45f, 0.47f}, {0.1f, 0.18f}, 0.03f), Line({0.6f, 0.6f}, {0.64f, 0.36f}, 0.025f),
                        Line({0.55f, 0.64f}, {0.6f, 0.6f}, 0.025f)}));
  if (name == "Pickup")  // a person
    return Badge(name, Color(0.15f, 0.7f, 0.3f, 1.f),
                 Union({Disc({0.5f, 0.63f}, 0.08f), Box({0.5f, 0.4f}, {0.11f, 0.11f}, 0.06f)}));
  if (name == "Finish")  // a flag
    return Badge(name, Color(0.95f, 0.65f, 0.05f, 1.f),
                 Union({Line({0.38f, 0.3f}, {0.38f, 0.72f}, 0.025f),
                        Polygon({{0.38f, 0.72f}, {0.66f, 0.63f}, {0.38f, 0.53f}})}));
  if (name == "North")  // a red N on white, unlike the red fuel badge
    return PaintIcon(name, {{Disc({0.5f, 0.5f}, 0.49f), Color(0.08f, 0.1f, 0.14f, 0.85f)},
                            {Disc({0.5f, 0.5f}, 0.44f), Color(1.f)},
                            {Union({Line({0.36f, 0.3f}, {0.36f, 0.7f}, 0.05f),
                                    Line({0.36f, 0.7f}, {0.64f, 0.3f}, 0.05f),
                                    Line({0.64f, 0.3f}, {0.64f, 0.7f}, 0.05f)}),
                             Color(0.85f, 0.12f, 0.15f, 1.f)}});
  if (name == "Frame") {  // the map's rim
    return PaintIcon(name, {{[](glm::vec2 p) {
                               const float d = glm::length(p - glm::vec2(0.5f));
                               // The larger of the two distances keeps only what lies in both
                               // shapes, a ring from 0.465 to just under 0.5. The half pixel taken
                               // off the outside lets the soft edge fade out before the texture
                               // ends. Drawn 220 wide, the inner edge is at about 102.3, next to
                               // the map's own radius of 102.
                               return std::max(d - 0.5f + 0.5f / 256.f, 0.465f - d);
                             },
                             Color(1.f, 1.f, 1.f, 0.95f)}},
                     256);
  }
  // An unknown name gives a plain white disc, and MinimapIcon then caches that under the name.
  return PaintIcon(name, {{Disc({0.5f, 0.5f}, 0.45f), Color(1.f)}});
}

// ---- the map in the play interface --------------------------------------------------------------

void BuildMinimap(Transform* canvas, const std::shared_ptr<Texture2D>& picture, glm::vec2 min, glm::vec2 max) {
  constexpr float kSize = 220.f, kRim = 8.f;
  // Top left, under the menu button.
  GameObject* holder = Widgets::CreateRect("Minimap", canvas);
  Place(RT(holder), {0.f, 1.f}, {24.f, -100.f}, {kSize, kSize});
  Image* shade = Widgets::CreateImage("MinimapShade", holder->transform(), Color(0.f, 0.f, 0.f, 0.35f),
                                      Resources::Load<Sprite>("UI/Circle"));
  shade->raycastTarget = false;
  // Shifted 3 right and 4 down, so the disc shows past the map's lower right edge as a shadow.
  Place(RT(shade), {0.5f, 0.5f}, {3.f, -4.f}, {kSize, kSize});

  GameObject* root = Widgets::CreateRect("MapRoot", holder->transform());
  Place(RT(root), {0.5f, 0.5f}, {0.f, 0.f}, {kSize - 2.f * kRim, kSize - 2.f * kRim});
  const float diameter = kSize - 2.f * kRim;

  GameObject* mapObj = Widgets::CreateRect("InnerMap", root->transform());
  Place(RT(mapObj), {0.5f, 0.5f}, {0.f, 0.f}, {diameter, diameter});
  auto* map = mapObj->AddComponent<InnerMap>();
  map->picture = picture;
  map->pictureMin = min;
  map->pictureMax = max;
  // Only the starting value: OnLateFrame later sets it to radarDistance * scale. With the scale of
  // 1 below the two agree, so the map does not jump when the rig is found.
  map->range = kMinimapRange;
  map->raycastTarget = false;

  GameObject* group = Widgets::CreateRect("MarkerGroup", root->transform());
  Place(RT(group), {0.5f, 0.5f}, {0.f, 0.f}, {diameter, diameter});
  group->AddComponent<MarkerGroup>();

  // North: on the rim at the top of the map (world +z), turning round with it, kept upright.
  GameObject* north = Widgets::CreateRect("NorthIcon", root->transform());
  Place(RT(north), {0.5f, 0.5f}, {0.f, diameter * 0.5f}, {34.f, 34.f});
  Image* n = Widgets::CreateImage("NorthImage", north->transform(), Color(1.f), MinimapIcon("North"));
  n->raycastTarget = false;
  Place(RT(n), {0.5f, 0.5f}, {0.f, 0.f}, {34.f, 34.f});
  north->AddComponent<NorthIcon>()->imageRectTransform = RT(n);

  Image* arrow = Widgets::CreateImage("MapArrow", root->transform(), Color(1.f), MinimapIcon("Player"));
  arrow->raycastTarget = false;
  Place(RT(arrow), {0.5f, 0.5f}, {0.f, 0.f}, {36.f, 36.f});
  arrow->gameObject()->AddComponent<MapArrow>();

  auto* manager = root->AddComponent<MinimapManager>();
  manager->radarDistance = kMinimapRange;
  manager->scale = 1.f;

  // The rim over the map's edge, on the part that does not turn.
  Image* frame = Widgets::CreateImage("MinimapFrame", holder->transform(), Color(1.f), MinimapIcon("Frame"));
  frame->raycastTarget = false;
  Place(RT(frame), {0.5f, 0.5f}, {0.f, 0.f}, {kSize, kSize});

  auto* centre = holder->AddComponent<MinimapCentre>();
  centre->manager = manager;
  centre->map = map;
}

void BuildMinimaps(PlayHud& hud) {
  GameObject* town = GameObject::Find("Town");
  GameObject* canvas = hud.online ? hud.canvasOnline : hud.canvasOffline;
  if (!town || !canvas) return;
  // The land and the beach, and a strip of sea beyond; baked once for both interfaces.
  const glm::vec2 min = hud.mapMin - glm::vec2(10.f, 60.f), max = hud.mapMax + glm::vec2(10.f);
  static Ref<GameObject> bakedFor;
  static std::shared_ptr<Texture2D> picture;
  // The picture is kept by town object alone. A new town is baked again, but new bounds for the
  // same town are not, so both interfaces must give the same mapMin and mapMax or the map will not
  // match the world.
  if (bakedFor.get() != town || !picture) {
    picture = BakeMapPicture(town->transform(), min, max, 1.6f);
    bakedFor = town;
  }
  BuildMinimap(canvas->transform(), picture, min, max);

  // The places worth finding.
  struct Place {
    const char* name;
    const char* icon;
  };
  for (const Place& p : {Place{"POM", "Fuel"}, Place{"Pickup", "Pickup"}, Place{"Finish", "Finish"}}) {
    GameObject* go = GameObject::Find(p.name);
    // The marker test lets this builder run again over the same town without marking a place
    // twice; a place that is not found is passed over.
    if (go && !go->GetComponent<MapMarker>()) AddMapMarker(go, p.icon, 30.f);
  }
}

}  // namespace

// Works in two passes: first the triangles fill height and colour, the highest surface winning,
// then the heights are compared to add shadows. The shadows need the finished heights, so the
// passes cannot be merged. A null root gives a picture of plain kOffMap.
std::shared_ptr<Texture2D> BakeMapPicture(Transform* root, glm::vec2 min, glm::vec2 max, float pixelsPerMetre,
                                          const std::string& skip) {
  Canvas2D c;
  // 100 m at 1.6 pixels per metre gives 160 pixels. The lower limit of 1 keeps a valid texture
  // when the bounds are empty or reversed.
  c.w = std::max(1, int(std::ceil((max.x - min.x) * pixelsPerMetre)));
  c.h = std::max(1, int(std::ceil((max.y - min.y) * pixelsPerMetre)));
  // Lower than any real surface, so the first one drawn on a pixel is taken; pixels that nothing
  // covers keep kOffMap.
  c.top.assign(size_t(c.w) * size_t(c.h), -1e30f);
  c.rgb.assign(size_t(c.w) * size_t(c.h), kOffMap);
  const glm::vec3 sun = glm::normalize(glm::vec3(-0.45f, 0.8f, 0.4f));
  if (root) {
    for (MeshRenderer* mr : root->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
      if (!mr->mesh || Skipped(mr->transform(), root, skip)) continue;
      const std::shared_ptr<Material> material = mr->drawMaterial();
      if (!material || material->unlit) continue;
      const Mesh& mesh = *mr->mesh;
      const glm::mat4 m = mr->transform()->localToWorldMatrix();
      // Vertex colours count only when there is one for each position; otherwise the tint is white
      // and the material's colour stands alone.
      const bool coloured = mesh.colors.size() == mesh.positions.size();
      for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        glm::vec3 w[3], s[3];
        glm::vec3 tint(0.f);
        for (int k = 0; k < 3; ++k) {
          const uint32_t v = mesh.indices[i + size_t(k)];
          // One bad index drops the whole triangle. The block below has its own braces because a
          // goto may not jump into the scope of the variables set up there.
          if (v >= mesh.positions.size()) goto next;
          w[k] = glm::vec3(m * glm::vec4(mesh.positions[v], 1.f));
          tint += coloured ? glm::vec3(mesh.colors[v]) : glm::vec3(1.f);
          // Picture pixels: x east, row down from the north edge; z holds the height.
          s[k] = glm::vec3((w[k].x - min.x) * pixelsPerMetre, (max.y - w[k].z) * pixelsPerMetre, w[k].y);
        }
        {
          // The order of the corners decides which way the face looks. (0,0,0), (0,0,1), (1,0,0)
          // gives (0,1,0) and is drawn; with the last two swapped it points down and is left out.
          glm::vec3 n = glm::cross(w[1] - w[0], w[2] - w[0]);
          const float len = glm::length(n);
          // A triangle with no area has no direction, and dividing by its length would spoil the
          // normal.
          if (len < 1e-9f) continue;
          n /= len;
          if (n.y < 0.25f) continue;  // walls and undersides: not seen from above
          // Comes to 0.4 + 0.5 * dot: about 0.8 on flat ground and 0.9 facing the sun. The
          // steepest faces kept, turned away from it, still get about 0.2, so light does not go
          // negative.
          const float light = 0.8f + 0.25f * (glm::dot(n, sun) - 0.8f) * 2.f;
          // One flat colour for the triangle: the mean of its three corner tints, times the
          // material and the light.
          Raster(c, s, glm::clamp(tint / 3.f * glm::vec3(material->color) * light, 0.f, 1.f));
        }
      next:;
      }
    }
  }
  auto tex = std::make_shared<Texture2D>(c.w, c.h, Color(0.f));
  tex->name = "MinimapPicture";
  // What stands tall casts a short shadow to the south-east, so buildings read as blocks.
  const int off = std::max(1, int(std::lround(1.5f * pixelsPerMetre)));
  std::vector<uint8_t>& px = tex->pixels();
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const size_t i = size_t(y) * size_t(c.w) + size_t(x);
      glm::vec3 rgb = c.rgb[i];
      if (x >= off && y >= off) {
        const size_t j = size_t(y - off) * size_t(c.w) + size_t(x - off);
        // Looks back to the north-west: ground at 0 beside a roof at 6 goes dark, while a kerb at
        // 0.2 casts nothing. Uncovered pixels count as very low, so the strip just past the land's
        // edge is darkened too.
        if (c.top[j] > c.top[i] + 1.5f) rgb *= 0.68f;
      }
      // Writes straight into the pixel buffer, four bytes a pixel, with i counting pixels and not
      // bytes.
      for (int k = 0; k < 3; ++k) px[i * 4 + size_t(k)] = uint8_t(std::lround(std::clamp(rgb[k], 0.f, 1.f) * 255.f));
      px[i * 4 + 3] = 255;
    }
  tex->filterLinear = true;
  tex->mipmaps = true;
  tex->Apply();
  return tex;
}

std::shared_ptr<Sprite> MinimapIcon(const std::string& name) {
  const std::string path = "Minimap/" + name;
  // A sprite already stored under this path is used as it is, so each name is drawn at most once
  // while it stays registered.
  if (auto s = Resources::Load<Sprite>(path)) return s;
  auto s = MakeIcon(name);
  Resources::Register<Sprite>(path, s);
  return s;
}

// If the name is already stored, accent and emblem are ignored. A badge must therefore be made
// before MinimapIcon is asked for the same name, or the plain disc stays in its place;
// RegisterJobsHud makes "Job" early, ahead of AddMapMarker. The emblem is called for every pixel,
// also outside the rim, and must return c where it draws nothing.
std::shared_ptr<Sprite> MinimapBadge(const std::string& name, const Color& accent,
                                     const std::function<Color(glm::vec2 p, Color c)>& emblem) {
  const std::string path = "Minimap/" + name;
  if (auto s = Resources::Load<Sprite>(path)) return s;
  constexpr int n = kMinimapBadgePixels;
  auto tex = std::make_shared<Texture2D>(n, n, Color(0.f));
  tex->name = "Minimap" + name;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Measured from the centre, from -0.5 to 0.5, with y growing with the row, unlike in
      // PaintIcon. An emblem that is not the same upside down must allow for that.
      const glm::vec2 p((float(x) + 0.5f) / n - 0.5f, (float(y) + 0.5f) / n - 0.5f);
      const float r = glm::length(p);
      auto cover = [&](float edge) { return std::clamp((edge - r) * n + 0.5f, 0.f, 1.f); };
      Color c(0.08f, 0.1f, 0.14f, 0.85f * cover(0.49f));
      // The mix moves alpha along with the colour, so the rim's 0.85 rises to 1 under the white
      // ring.
      if (cover(0.44f) > 0.f) c = glm::mix(glm::vec4(c), glm::vec4(1.f), cover(0.44f));
      if (cover(0.37f) > 0.f) c = glm::mix(glm::vec4(c), glm::vec4(accent), cover(0.37f));
      tex->SetPixel(x, y, emblem(p, c));
    }
  tex->filterLinear = true;
  tex->Apply();
  auto s = Sprite::FromTexture(tex, tex->name);
  Resources::Register<Sprite>(path, s);
  return s;
}

// Adds a marker on each call, so a caller that may run twice must look for one first. A null
// object is ignored.
void AddMapMarker(GameObject* go, const std::string& icon, float size) {
  if (!go) return;
  auto* marker = go->AddComponent<MapMarker>();
  marker->markerSprite = MinimapIcon(icon);
  marker->markerSize = size;
}

void MinimapCentre::OnFrame() {
  // The scene searches below repeat each frame only until the manager has its Player.
  if (!manager || manager->Player) return;
  // Once the student stands in the town (offline the manager's, online the player's own), the
  // map's centre object is the camera rig: the map turns with the view, so up on the map is
  // always the way the player looks, whichever way the student faces.
  auto* game = FindObjectOfType<GameManager>();
  const bool standing = (game && game->Player) || GameObject::FindWithTag("Player");
  if (!standing) return;
  if (GameObject* rig = GameObject::Find("MainCamera")) manager->Player = rig;
}

void MinimapCentre::OnLateFrame() {
  if (!manager || !manager->Player || !map) return;
  const glm::vec3 at = manager->Player->transform()->position();
  map->centre = glm::vec2(at.x, at.z);
  // Taken from the manager each time, so a change to its radarDistance or scale reaches the
  // picture as well.
  map->range = manager->radarDistance * manager->scale;
}

void RegisterMinimap() {
  static bool added = false;
  if (added) return;
  added = true;
  // Drawn here ahead of time, so building the interface finds them ready in the cache.
  for (const char* icon : {"Player", "Vehicle", "OtherPlayer", "Fuel", "Pickup", "Finish", "North", "Frame"})
    MinimapIcon(icon);
  AddPlayHudBuilder(BuildMinimaps);
}

}  // namespace pelangi::content
