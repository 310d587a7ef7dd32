#include "content/templates/vehicles.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "character/character_sensor.h"
#include "character/job_ride.h"
#include "content/assets/meshes.h"
#include "content/assets/rims.h"
#include "content/assets/soft_raster.h"
#include "content/templates/vehicle_mods.h"
#include "content/templates/vehicle_model.h"
#include "customization/vehicle_mod.h"
#include "content/scenes/play/minimap.h"
#include "online/player_culling.h"
#include "online/vehicle_network.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/vehicle_physics.h"
#include "vehicle/player_manager.h"
#include "vehicle/ui_billboard.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/side_stand.h"
#include "vehicle/vehicle_input.h"
#include "vehicle/vehicle_sounds.h"
#include "vehicle/vehicle_view.h"

namespace pelangi::content {
namespace {

using namespace vehicle_model;

// ---- the tree ----------------------------------------------------------------------------------

GameObject* Point(const char* name, Transform* parent, const glm::vec3& pos,
                  const glm::vec3& euler = glm::vec3(0.f)) {
  GameObject* go = GameObject::Create(name, parent);
  go->transform()->SetLocalPosition(pos);
  go->transform()->SetLocalEulerAngles(euler);
  return go;
}

// The material goes in as sharedMaterial, so the trim, steering, tyres, rims and plates that are
// given one detail material all change together if it is changed.
GameObject* Renderer(const char* name, Transform* parent, std::shared_ptr<Mesh> mesh,
                     std::shared_ptr<Material> mat, const glm::vec3& pos = glm::vec3(0.f),
                     const glm::vec3& euler = glm::vec3(0.f)) {
  GameObject* go = Point(name, parent, pos, euler);
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = std::move(mesh);
  mr->sharedMaterial = std::move(mat);
  return go;
}

// A small world-space text, for the plates and the name over the vehicle.
Text* WorldText(const std::string& name, Transform* parent, const glm::vec3& pos,
                const glm::vec2& sizeMetres, const std::string& text, const Color& color,
                float yawDegrees) {
  // The text is laid out in canvas units and the canvas is scaled back down by the same factor, so
  // sizes stay in metres for the caller. A plate of 0.5 x 0.11 m becomes 200 x 44 units, and its
  // font size is 44 * 0.7 = 30.8, cut to 30.
  constexpr float kUnitsPerMetre = 400.f;
  GameObject* canvas = Widgets::CreateCanvas(name, 0, RenderMode::WorldSpace);
  canvas->transform()->SetParent(parent, false);
  canvas->transform()->SetLocalPosition(pos);
  canvas->transform()->SetLocalEulerAngles({0.f, yawDegrees, 0.f});
  canvas->transform()->SetLocalScale(glm::vec3(1.f / kUnitsPerMetre));
  canvas->GetComponent<RectTransform>()->sizeDelta = sizeMetres * kUnitsPerMetre;
  Text* t = Widgets::CreateText("Text", canvas->transform(), text,
                                int(sizeMetres.y * kUnitsPerMetre * 0.7f),
                                TextAnchor::MiddleCenter, color);
  t->fontStyle = FontStyle::Bold;
  // A string wider than the box runs past its edges instead of wrapping, so a long vehicle name
  // stays on one line.
  t->horizontalOverflow = HorizontalWrapMode::Overflow;
  t->raycastTarget = false;
  t->rectTransform()->SetFullStretch();
  return t;
}

// A rim's stand-in in the rim's own frame (axle along X, a unit across, as the rim models are):
// twelve sides, silver, one for every vehicle.
std::shared_ptr<Mesh> RimStandIn() {
  static const std::shared_ptr<Mesh> disc =
      Merge({{Cylinder(0.5f, 1.f, 12), TRS(glm::vec3(0.f), {0.f, 0.f, 90.f}), Rgb(190, 192, 198)}}, "RimStandIn");
  return disc;
}

void BuildVehicle(GameObject& root, int index) {
  const VehicleLook& look = Looks()[size_t(index)];
  std::shared_ptr<Model> model = ModelFor(index);
  const Model& m = *model;
  Transform* t = root.transform();
  root.tag = "Car";

  auto* box = root.AddComponent<BoxCollider>();
  box->SetSize(m.colliderSize);
  box->SetCenter(m.colliderCenter);
  auto* vp = root.AddComponent<VehiclePhysics>();
  vp->tuning = m.tuning;

  // Small parts cast no shadow: theirs falls inside the body's (a car's lamps, mirrors, seats
  // and dashboard, the steering, the rims inside the tyres, the plates, a bike's stand) or is
  // too small to see, and every caster is drawn again into the shadow map each frame. A bike's
  // details are its frame and forks, which do show.
  auto noShadow = [](GameObject* go) { go->GetComponent<MeshRenderer>()->castShadows = false; };
  Renderer("Body", t, m.body, m.bodyMat);
  if (m.glass) Renderer("Glass", t, m.glass, m.glassMat);
  GameObject* details = Renderer("Details", t, m.details, m.detailMat);
  if (!look.motorbike) noShadow(details);
  noShadow(Renderer("Steer", t, m.steer, m.detailMat, m.steerPos, m.steerEuler));

  // Wheels: the physics wheel hangs from its collider; the visible wheel is placed by the
  // vehicle physics every step, its rim riding on it.
  for (const Model::WheelSpot& w : m.wheels) {
    const std::string suffix = w.suffix;
    GameObject* wc = Point(("WheelCollider_" + suffix).c_str(), t,
                           w.pos + glm::vec3(0.f, 0.22f, 0.f));
    auto* col = wc->AddComponent<WheelCollider>();
    col->radius = m.wheelRadius;
    col->suspensionDistance = 0.3f;
    GameObject* visible = Renderer(("Wheel_" + suffix).c_str(), t, m.tyre, m.detailMat, w.pos);
    GameObject* rim = Renderer(("Rims" + suffix).c_str(), visible->transform(), m.rim, m.detailMat);
    noShadow(rim);
    rim->transform()->SetLocalScale(m.rimScale);
    // A rim is made to be seen close up in the garage: from 25 m (a dozen pixels across) a
    // plain silver disc stands in for its thousand-odd triangles, in the rim's own paint.
    auto* rimRenderer = rim->GetComponent<MeshRenderer>();
    rimRenderer->distantMesh = RimStandIn();
    rimRenderer->distantFrom = 25.f;
    Wheel entry;
    entry.wheelCollider = col;
    entry.wheelTransform = visible->transform();
    entry.steer = w.front;
    entry.drive = look.motorbike ? !w.front : !w.front || index == 1;  // the pickup is 4x4
    entry.brake = true;
    entry.handbrake = !w.front;
    vp->wheels.push_back(entry);
  }

  GameObject* cam = Point("DriverCam", t, m.driverCam);
  GameObject* center = Point("CenterView", t, m.centerView);
  GameObject* sit = Point("SitPoint", t, m.seat);
  GameObject* drop = Point("DropPoint", t, m.drop);
  GameObject* rh = Point("RightHandTarget", t, m.rightHand, m.steerEuler);
  GameObject* lh = Point("LeftHandTarget", t, m.leftHand, m.steerEuler);
  GameObject* rf = Point("RightFootTarget", t, m.rightFoot);
  GameObject* lf = Point("LeftFootTarget", t, m.leftFoot);

  GameObject* door = Point("DoorSensor", t, m.door);
  door->tag = "BikeTrigger";
  auto* zone = door->AddComponent<BoxCollider>();
  zone->SetTrigger(true);
  zone->SetSize(m.doorSize);
  door->AddComponent<SensorComponent>()->Car = &root;

  GameObject* sound = Point("Audio", t, glm::vec3(0.f, 0.6f, m.wheels.front().pos.z * 0.6f));
  auto* engine = sound->AddComponent<AudioSource>();
  engine->clip = Resources::Load<AudioClip>("Sounds/Engine");
  engine->loop = true;
  engine->playOnAwake = false;
  engine->spatialBlend = 1.f;
  engine->minDistance = 4.f;
  engine->maxDistance = 60.f;
  engine->pitch = 0.3f;
  engine->volume = 0.6f;
  // The other sounds ride under the same object, so a showroom vehicle is silent as a whole.
  auto worldSource = [&](const char* name, float minD, float maxD) {
    auto* src = Point(name, sound->transform(), glm::vec3(0.f))->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->spatialBlend = 1.f;
    src->minDistance = minD;
    src->maxDistance = maxD;
    return src;
  };
  AudioSource* effects = worldSource("Effects", 6.f, 90.f);
  AudioSource* squeal = worldSource("Squeal", 5.f, 70.f);
  squeal->clip = Resources::Load<AudioClip>("Sounds/TyreSqueal");
  squeal->loop = true;
  squeal->volume = 0.f;

  // A motorbike's side stand, folded down on the left while it is parked.
  GameObject* stand = nullptr;
  if (look.motorbike) {
    const float rearZ = m.wheels.back().pos.z, frontZ = m.wheels.front().pos.z;
    const float h = m.wheelRadius * 1.05f;
    stand = Renderer("SideStand", t, Cylinder(0.022f, h, 8), m.detailMat,
                     {-0.2f, h * 0.5f - 0.02f, rearZ + (frontZ - rearZ) * 0.38f}, {8.f, 0.f, -24.f});
    noShadow(stand);
    stand->SetActive(false);
  }

  GameObject* mods = Point("Mods", t, glm::vec3(0.f));
  if (!look.motorbike) BuildModVariants(mods->transform(), index, m.frame);

  // Plates and the name over the vehicle.
  const glm::vec2 plateText = look.motorbike ? glm::vec2(0.2f, 0.11f) : glm::vec2(0.5f, 0.11f);
  const std::string number = "B " + std::to_string(1234 + index * 1111 % 8000) + " PT";
  noShadow(Renderer("PlateFront", t, m.plate, m.detailMat, m.plateFront));
  noShadow(Renderer("PlateRear", t, m.plate, m.detailMat, m.plateRear));
  Text* plateFront = WorldText("PlateFrontText", t, m.plateFront + glm::vec3(0, 0, 0.008f), plateText,
                               number, Color(0, 0, 0, 1), 180.f);
  Text* plateRear = WorldText("PlateRearText", t, m.plateRear - glm::vec3(0, 0, 0.008f), plateText,
                              number, Color(0, 0, 0, 1), 0.f);
  Text* label = WorldText("NameLabel", t, {0.f, m.labelHeight, 0.f}, {2.4f, 0.32f}, look.label,
                          Color(1, 1, 1, 1), 0.f);
  label->transform()->parent()->gameObject()->AddComponent<UIBillboard>();
  label->effect = TextEffect::Outline;  // readable over sky, walls and road alike
  label->effectColor = Color(0.f, 0.f, 0.f, 0.75f);
  label->effectDistance = glm::vec2(4.f, -4.f);

  AddMapMarker(&root, "Vehicle", 26.f);  // on the play screen's minimap
  root.AddComponent<NetworkView>();
  root.AddComponent<VehicleNetwork>();
  root.AddComponent<PlayerCulling>();  // online only: nothing to measure from offline
  auto* input = root.AddComponent<VehicleInput>();
  auto* audio = root.AddComponent<VehicleAudio>();
  audio->Engine = engine;
  auto* sounds = root.AddComponent<VehicleSounds>();
  root.AddComponent<JobRide>();  // shows the others a job's passenger
  sounds->Effects = effects;
  sounds->Squeal = squeal;
  sounds->motorbike = look.motorbike;
  sounds->impactClip = Resources::Load<AudioClip>("Sounds/Impact");
  sounds->hornClip = Resources::Load<AudioClip>(look.motorbike ? "Sounds/HornBike" : "Sounds/Horn");
  sounds->boardClip = Resources::Load<AudioClip>(look.motorbike ? "Sounds/SideStand" : "Sounds/DoorOpen");
  sounds->leaveClip = sounds->boardClip;
  if (!look.motorbike) sounds->closeClip = Resources::Load<AudioClip>("Sounds/DoorClose");
  if (stand) root.AddComponent<SideStand>()->Stand = stand;
  auto* view = root.AddComponent<VehicleView>();
  view->viewDistance = m.viewDistance;
  view->viewHeight = m.viewHeight;
  view->centerView = center->transform();
  view->driverView = cam->transform();
  view->steeringWheel = t->Find("Steer");

  auto* pm = root.AddComponent<PlayerManager>();
  pm->DoorSensor = door;
  pm->DropPoint = drop->transform();
  pm->SitPoint = sit->transform();
  pm->rightHand = rh->transform();
  pm->leftHand = lh->transform();
  pm->rightFoot = rf->transform();
  pm->leftFoot = lf->transform();
  pm->Audio = sound;

  auto* mod = root.AddComponent<VehicleMod>();
  mod->VehicleID = index;
  mod->plateFront = plateFront;
  mod->plateRear = plateRear;
  mod->materialBody = model->bodyMat;
  mod->materialGlass = model->glassMat;
  if (Transform* b = t->Find("Body")) mod->MeshBody = b->GetComponent<MeshRenderer>();
  auto rimOf = [t](const char* wheel, const char* rim) -> GameObject* {
    Transform* w = t->Find(std::string("Wheel_") + wheel + "/" + rim);
    return w ? w->gameObject() : nullptr;
  };
  if (look.motorbike) {
    mod->RimsFL = rimOf("F", "RimsF");
    mod->RimsRL = rimOf("R", "RimsR");
  } else {
    mod->RimsFL = rimOf("FL", "RimsFL");
    mod->RimsFR = rimOf("FR", "RimsFR");
    mod->RimsRL = rimOf("RL", "RimsRL");
    mod->RimsRR = rimOf("RR", "RimsRR");
  }

  // Parked until someone drives it: it still rests on its wheels and collides, its parking
  // brake on (and a motorbike on its stand).
  vp->parkingBrake = 1.f;
  vp->SetEnabled(false);
  input->SetEnabled(false);
  audio->SetEnabled(false);
}

// ---- the thumbnail -------------------------------------------------------------------------------

// Draws the model's meshes, as placed on the vehicle, in a three-quarter view from the front
// right: an orthographic projection with a depth buffer and soft light, 2x supersampled.
std::shared_ptr<Sprite> Thumbnail(const Model& m, const std::string& name, int size) {
  size = std::clamp(size, 16, 1024);
  const int ss = 2, W = size * ss;
  struct Item {
    const Mesh* mesh;
    const Material* mat;
    glm::mat4 M;
  };
  // The list repeats the placements used in BuildVehicle, so a mesh added or moved there must be
  // changed here as well to show in the picture. Plates, texts and body-kit parts are not drawn.
  // The raw pointers are valid only as long as the model is.
  std::vector<Item> items = {{m.body.get(), m.bodyMat.get(), glm::mat4(1.f)},
                             {m.details.get(), m.detailMat.get(), glm::mat4(1.f)},
                             {m.steer.get(), m.detailMat.get(), TRS(m.steerPos, m.steerEuler)}};
  if (m.glass) items.push_back({m.glass.get(), m.glassMat.get(), glm::mat4(1.f)});
  for (const auto& w : m.wheels) {
    items.push_back({m.tyre.get(), m.detailMat.get(), TRS(w.pos)});
    items.push_back({m.rim.get(), m.detailMat.get(), TRS(w.pos, glm::vec3(0.f), m.rimScale)});
  }
  // The turn about the vertical axis is applied first, then the tilt. Both are pure rotations, so
  // view units are still metres.
  const glm::mat4 view = glm::rotate(glm::mat4(1.f), glm::radians(-22.f), glm::vec3(1, 0, 0)) *
                         glm::rotate(glm::mat4(1.f), glm::radians(145.f), glm::vec3(0, 1, 0));
  glm::vec3 lo(1e9f), hi(-1e9f);
  // A first pass over every vertex finds the extent in view space, since the scale and centre must
  // be known before anything can be projected.
  for (const Item& it : items)
    for (const auto& p : it.mesh->positions) {
      glm::vec3 v = glm::vec3(view * it.M * glm::vec4(p, 1.f));
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
  // The larger extent sets the scale for both axes, so proportions hold, and the 8% extra leaves a
  // margin. With an extent of 5 m the span is 5.4; at size 128 the canvas is 256 pixels, giving
  // about 47.4 pixels per metre and some 9 free pixels at each side.
  const float span = std::max(hi.x - lo.x, hi.y - lo.y) * 1.08f;
  const float scale = float(W) / span;
  const glm::vec2 mid((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
  std::vector<float> depth(size_t(W) * size_t(W), 1e9f);
  std::vector<Color> color(size_t(W) * size_t(W), Color(0.f));
  const glm::vec3 light = glm::normalize(glm::vec3(0.4f, 0.8f, -0.5f));
  // Glass last, blended over what is behind it.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return !a.mat->transparent && b.mat->transparent; });
  for (const Item& it : items) {
    const Mesh& mesh = *it.mesh;
    const glm::mat4 VM = view * it.M;
    std::vector<glm::vec3> sp(mesh.positions.size()), wn(mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
      glm::vec3 v = glm::vec3(VM * glm::vec4(mesh.positions[i], 1.f));
      // The camera looks along +Z; screen x grows with -X (world right appears on the left).
      sp[i] = {float(W) * 0.5f - (v.x - mid.x) * scale, float(W) * 0.5f - (v.y - mid.y) * scale, v.z};
      // Normals are turned by the item's matrix alone, without the view, because the light
      // direction is given in vehicle space.
      wn[i] = glm::normalize(glm::mat3(it.M) * mesh.normals[i]);
    }
    for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
      const uint32_t ia = mesh.indices[k], ib = mesh.indices[k + 1], ic = mesh.indices[k + 2];
      const glm::vec3 a = sp[ia], b = sp[ib], c = sp[ic];
      ForEachCoveredPixel(a, b, c, W, W, [&](int x, int y, float w0, float w1, float w2) {
          const float z = w0 * a.z + w1 * b.z + w2 * c.z;
          const size_t idx = size_t(y) * size_t(W) + size_t(x);
          // Smaller z is nearer. Glass is tested against the depth of the opaque parts too, so
          // panes behind the body stay hidden.
          if (z >= depth[idx]) return;
          // A blend of unit normals is shorter than one, so it is normalized again before
          // lighting.
          const glm::vec3 n = glm::normalize(w0 * wn[ia] + w1 * wn[ib] + w2 * wn[ic]);
          // No texture is sampled here, so the body takes the model's paint colour in place of its
          // material's colour.
          Color base = it.mat == m.bodyMat.get() ? m.bodyColor : it.mat->color;
          if (!mesh.colors.empty()) base *= w0 * mesh.colors[ia] + w1 * mesh.colors[ib] + w2 * mesh.colors[ic];
          // Brightness runs from 0.55 facing away from the light to 1.10 facing it, hence the cap
          // on the next line: a channel of 0.95 would reach 1.045.
          const float shade = 0.55f + 0.55f * std::max(glm::dot(n, light), 0.f);
          const glm::vec3 lit = glm::min(glm::vec3(base) * shade, glm::vec3(1.f));
          if (it.mat->transparent) {
            const float a2 = base.a;
            // Glass leaves the depth untouched, so overlapping panes all blend in. Alpha is raised
            // by 0.35 to keep panes visible against an empty background: 0.4 gives 0.75 there,
            // while a pixel already opaque stays at 1.
            color[idx] = Color(glm::mix(glm::vec3(color[idx]), lit, a2),
                               std::max(color[idx].a, a2 + 0.35f));
          } else {
            depth[idx] = z;
            color[idx] = Color(lit, 1.f);
          }
      });
    }
  }
  return DownsampledSprite(color, size, ss, name);
}

}  // namespace

int VehicleCount() { return int(Looks().size()); }

// An index outside the list gives the nearest end, so -1 returns the first look. The list must not
// be empty, or the clamp's upper bound falls below its lower one.
const VehicleLook& VehicleLookAt(int index) {
  return Looks()[size_t(std::clamp(index, 0, VehicleCount() - 1))];
}

std::string VehicleResourcePath(int index) { return "Vehicles/" + VehicleLookAt(index).name; }

Template VehicleTemplate(int index) {
  index = std::clamp(index, 0, VehicleCount() - 1);
  // The clamped index is captured by value, so the template can be run long after this call; the
  // model is fetched at each run, not now.
  return Template{Looks()[size_t(index)].name, [index](GameObject& root) { BuildVehicle(root, index); }};
}

std::shared_ptr<Material> VehicleBodyMaterial(int index) {
  return ModelFor(std::clamp(index, 0, VehicleCount() - 1))->bodyMat;
}
std::shared_ptr<Material> VehicleGlassMaterial(int index) {
  return ModelFor(std::clamp(index, 0, VehicleCount() - 1))->glassMat;
}
std::shared_ptr<Texture2D> VehicleLivery(int index) {
  return ModelFor(std::clamp(index, 0, VehicleCount() - 1))->livery;
}

std::shared_ptr<Sprite> VehicleThumbnail(int index, int size) {
  index = std::clamp(index, 0, VehicleCount() - 1);
  // The temporary pointer from ModelFor lives until the call ends, which is long enough because
  // the sprite is drawn before Thumbnail returns.
  return Thumbnail(*ModelFor(index), Looks()[size_t(index)].name, size);
}

std::vector<MeshPart> VehicleParkedParts(int index, const Color& paint) {
  const Model& m = *ModelFor(std::clamp(index, 0, VehicleCount() - 1));
  std::vector<MeshPart> parts = {{m.body, glm::mat4(1.f), paint},
                                 {m.details, glm::mat4(1.f), Color(1.f)},
                                 {m.plate, TRS(m.plateFront), Color(1.f)},
                                 {m.plate, TRS(m.plateRear), Color(1.f)}};
  // A car's glass is an opaque tint, so its steering wheel would never be seen; a bike's shows.
  if (m.glass) parts.push_back({m.glass, glm::mat4(1.f), Rgb(52, 66, 84)});
  else parts.push_back({m.steer, TRS(m.steerPos, m.steerEuler), Color(1.f)});
  // A plain silver disc stands for the rim: the rim models are made to be seen close up in the
  // garage, and a street of parked cars would carry thousands of their triangles.
  static const auto disc = Cylinder(0.5f, 1.f, 12);
  for (const auto& w : m.wheels) {
    parts.push_back({m.tyre, TRS(w.pos), Color(1.f)});
    parts.push_back({disc, TRS(w.pos, {0.f, 0.f, 90.f}, {m.rimScale.y, m.rimScale.x, m.rimScale.z}),
                     Rgb(190, 192, 198)});
  }
  return parts;
}

void VehicleParkedBox(int index, glm::vec3& centre, glm::vec3& size) {
  const Model& m = *ModelFor(std::clamp(index, 0, VehicleCount() - 1));
  centre = m.colliderCenter;
  size = m.colliderSize;
}

void RegisterVehicles() {
  // This has to come before the loop, since drawing the first thumbnail already asks for a model.
  ForgetModels();  // a second registration builds fresh meshes and materials
  for (int i = 0; i < VehicleCount(); ++i) {
    const std::string path = VehicleResourcePath(i);
    Resources::Register<Template>(path, std::make_shared<Template>(VehicleTemplate(i)));
    // The picture is drawn right here at the default size, whereas the vehicle's tree waits until
    // the template is run.
    Resources::Register<Sprite>(path, VehicleThumbnail(i));
  }
}

}  // namespace pelangi::content
