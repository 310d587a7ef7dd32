/*
 * Fills the streets near the players with cars and walkers, and runs the traffic lights they obey.
 * BuildTownTraffic makes the lights and the manager; each frame TownTraffic lists players, camera
 * and obstacles, and at intervals it makes at most one change to the population. Cars and walkers
 * find their own way over the shared street grid, reading the manager's obstacle list and the
 * light phase. Online, the master client alone spawns, removes and publishes the light phase, and
 * the owner of each object moves it. Other clients find the copies by a mark in their
 * instantiation data and give them the same components, so that a new master can carry on with
 * them.
 */
#include "content/scenes/play/town_traffic.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/assets/meshes.h"
#include "content/templates/characters.h"
#include "content/templates/vehicles.h"
#include "customization/vehicle_mod.h"
#include "online/vehicle_network.h"
#include "platform/minimap.h"
#include "platform/vehicle_physics.h"
#include "shell/settings_keys.h"
#include "vehicle/street_driver.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/vehicle_input.h"

// GCC 12 reports moves of the stream's value variant as reads of uninitialised members of
// alternatives that are not held; the code only ever moves a float, vector or quaternion.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelangi::content {
namespace {

// First item of a networked car's instantiation data. MakeCar writes it and MarkedAs compares it
// on the other clients, so all of them need the same text.
constexpr const char* kTrafficMark = "Traffic";
constexpr const char* kWalkerMark = "Walker";
constexpr float kHalfLength = 2.3f;   // a car's nose from its centre
constexpr float kStopLine = 8.5f;     // before a crossing's centre: short of the zebra
constexpr float kLookAhead = 8.f;     // the lane point a driver steers for

// Reads the stored game mode, not the connection, so it can be true before a room is joined. That
// is why callers that touch the network also ask Network::InRoom.
bool Online() { return StoredSettings::GetString(keys::kGameType) == keys::kOnline; }

// False for a null object, a missing view, empty data or a first item that is not a string, so
// callers can pass any object they find.
bool MarkedAs(GameObject* go, const char* mark) {
  NetworkView* view = go ? go->GetComponent<NetworkView>() : nullptr;
  if (!view) return false;
  const auto& data = view->instantiationData();
  if (data.empty()) return false;
  const std::string* s = std::get_if<std::string>(&data.front());
  return s && *s == mark;
}

glm::quat YawQuat(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0.f, 1.f, 0.f)); }

Color Rgb8(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }

// Distance over the ground: height is left out, so a camera high above a spot still counts as near
// it.
float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// The result holds line-up indexes without the motorbikes, so an entry can go straight to
// VehicleResourcePath.
std::vector<int> CarModels() {
  std::vector<int> out;
  for (int i = 0; i < VehicleCount(); ++i)
    if (!VehicleLookAt(i).motorbike) out.push_back(i);
  return out;
}

}  // namespace

// ---- the lights ------------------------------------------------------------------------------

std::vector<TrafficLightPost> TrafficLightPosts() {
  // Two posts on opposite corners of each crossing. For x = 80 they stand at (86.4, -6.4) and
  // (73.6, 6.4). The first yaw belongs to the head for north-south traffic and the second to the
  // east-west one; BuildTownTraffic relies on that order.
  std::vector<TrafficLightPost> posts;
  for (float x : {-80.f, 0.f, 80.f}) {
    posts.push_back({{x + 6.4f, 0.f, -6.4f}, 180.f, 90.f});
    posts.push_back({{x - 6.4f, 0.f, 6.4f}, 0.f, 270.f});
  }
  return posts;
}

// The six phases run: 0 east-west green, 1 its amber, 2 all red, 3 north-south green, 4 its amber,
// 5 all red. In phase 4 the north-south street gets Amber and the east-west one falls through to
// Red.
TrafficLights::Signal TrafficLights::SignalOf(bool eastWest) const {
  const int green = eastWest ? 0 : 3;
  if (phase_ == green) return Signal::Green;
  if (phase_ == green + 1) return Signal::Amber;
  return Signal::Red;
}

// The larger part of the heading picks the street, and a tie counts as north-south. None means
// there is no light within 2 m of that centre, which callers must keep apart from Red.
TrafficLights::Signal TrafficLights::SignalFor(const glm::vec2& centre, const glm::vec3& heading) const {
  for (const glm::vec2& c : crossings)
    if (glm::length(c - centre) < 2.f) return SignalOf(std::fabs(heading.x) > std::fabs(heading.z));
  return Signal::None;
}

void TrafficLights::SetPhase(int phase, float elapsed) {
  // The second modulo keeps negative input in range: -1 becomes 5, and 6 wraps to 0.
  phase_ = ((phase % 6) + 6) % 6;
  elapsed_ = elapsed;
  ShowLamps();
}

void TrafficLights::OnStart() { ShowLamps(); }

// Each client runs this clock itself; the master's room property then corrects the others. The
// time left over goes into the next phase, so slow frames do not make the cycle drift.
void TrafficLights::OnFrame() {
  elapsed_ += Time::deltaTime;
  const float length = phase_ % 3 == 0 ? kGreenSeconds : phase_ % 3 == 1 ? kAmberSeconds : kAllRedSeconds;
  if (elapsed_ >= length) SetPhase(phase_ + 1, elapsed_ - length);
}

// A head has one lit disc, which is moved to the red, amber or green slot and given that slot's
// material. Nothing is touched until the phase changes.
void TrafficLights::ShowLamps() {
  if (shownPhase_ == phase_) return;
  shownPhase_ = phase_;
  for (Lamp& lamp : lamps) {
    MeshRenderer* mr = lamp.renderer.get();
    if (!mr) continue;
    const Signal s = SignalOf(lamp.eastWest);
    const int slot = s == Signal::Red ? 0 : s == Signal::Amber ? 1 : 2;
    mr->transform()->SetPosition(lamp.slots[slot]);
    mr->sharedMaterial = lit[slot];
  }
}

// ---- a traffic car ---------------------------------------------------------------------------

bool TrafficCar::Drives() const {
  // Online, a car is driven by the client that owns its view, and only inside a room; elsewhere it
  // is a copy that follows the network.
  if (!Online()) return true;
  NetworkView* view = GetComponent<NetworkView>();
  return view && Network::InRoom() && view->IsMine();
}

void TrafficCar::OnStart() {
  static uint32_t made = 0;
  // The running count gives each car its own seed, so cars made together do not all take the same
  // turns.
  rng_.seed(++made * 2654435761u);
  Transform* t = transform();
  lastPos_ = t->position();
  // Nobody's own vehicle: no name over it, no door to board it by, not on the minimap.
  if (Transform* label = t->Find("NameLabel")) label->gameObject()->SetActive(false);
  if (Transform* door = t->Find("DoorSensor")) door->gameObject()->SetActive(false);
  if (auto* marker = GetComponent<MapMarker>()) marker->SetEnabled(false);
  if (auto* vp = GetComponent<VehiclePhysics>()) {
    vp->parkingBrake = 0.f;
    vp->SetEnabled(true);
  }
  if (auto* input = GetComponent<VehicleInput>()) {
    // Set before the component is enabled, since the pedals come from ApplyPedals. OnFrame sets it
    // again if something clears it.
    input->externalInput = true;
    input->SetEnabled(true);
  }
  if (auto* audio = GetComponent<VehicleAudio>()) audio->SetEnabled(true);
}

// Where a car stands and faces tells the street it is on and the crossing ahead (a car taken
// over from another master, or set down by a test).
void TrafficCar::RouteFromPose() {
  if (!traffic) return;
  const StreetGrid& g = traffic->grid;
  const glm::vec3 p = transform()->position(), f = transform()->forward();
  // Index of the street line closest to v; on a tie the lower index stays.
  auto nearest = [&](float v) {
    int best = 0;
    for (int i = 1; i < g.size(); ++i)
      if (std::fabs(g.streets[size_t(i)] - v) < std::fabs(g.streets[size_t(best)] - v)) best = i;
    return best;
  };
  // Needs the lines in ascending order. The 1 m margin skips the line the car is standing on: with
  // lines at -80, 0 and 80, v = 0.5 gives 80 going up and -80 going down. With no line ahead, the
  // outermost one is returned.
  auto ahead = [&](float v, float dir) {  // the first street line ahead of v in direction dir
    if (dir > 0) {
      for (int i = 0; i < g.size(); ++i)
        if (g.streets[size_t(i)] > v + 1.f) return i;
      return g.size() - 1;
    }
    for (int i = g.size() - 1; i >= 0; --i)
      if (g.streets[size_t(i)] < v - 1.f) return i;
    return 0;
  };
  if (std::fabs(f.z) >= std::fabs(f.x)) {
    const int dz = f.z >= 0 ? 1 : -1;
    route.ix = route.fromIx = nearest(p.x);
    route.iz = ahead(p.z, float(dz));
    // One line behind the crossing ahead. For a car outside the grid and heading in, this falls
    // off the edge (-1 or the grid's size), which the Has check below catches.
    route.fromIz = route.iz - dz;
  } else {
    const int dx = f.x >= 0 ? 1 : -1;
    route.iz = route.fromIz = nearest(p.z);
    route.ix = ahead(p.x, float(dx));
    route.fromIx = route.ix - dx;
  }
  if (!g.Has(route.fromIx, route.fromIz)) route.TurnBack(g, p, 0.f);
  routed = true;
}

// Metres the car can still roll before the nearest obstacle in its path, or -1 when there is none.
// The path is a box in the car's own frame, 1 to 18 m ahead. An obstacle of radius 1 whose centre
// is 10 m ahead leaves 10 - 2.3 - 1 - 1.5 = 5.2 m.
float TrafficCar::ObstacleAhead(const Transform& t) const {
  float nearest = -1.f;
  for (const TownTraffic::Obstacle& o : traffic->obstacles()) {
    // Gather lists the car's own three points too, one of them 1.6 m ahead of its centre; without
    // this skip the car would brake for itself.
    if (o.owner == gameObject()) continue;
    const glm::vec3 local = t.InverseTransformPoint(o.at);
    if (local.z < 1.f || local.z > 18.f || std::fabs(local.y) > 3.f) continue;
    if (std::fabs(local.x) > 1.2f + o.radius) continue;
    const float gap = local.z - kHalfLength - o.radius - 1.5f;
    if (nearest < 0.f || gap < nearest) nearest = std::max(0.f, gap);
  }
  return nearest;
}

// Drawn as few pieces as the street allows: the body, trim, glass and plates as one mesh in the
// car's paint (as the parked cars are), and each wheel one mesh with a plain disc for its rim
// (the rim models are made to be seen close up in the garage), still turning and steering. The
// template's own pieces, the steering wheel behind the tinted glass, the body-kit slots and the
// plate numbers are not drawn.
void TrafficCar::TrimForTheStreet() {
  // Set first, so that the work is done once per car even when some parts are missing.
  trimmed_ = true;
  auto* mod = GetComponent<VehicleMod>();
  const int index = mod ? mod->VehicleID : 0;
  Transform* t = transform();
  struct Look {
    std::shared_ptr<Mesh> body, trim;
    std::map<std::string, std::shared_ptr<Mesh>> wheels;
  };
  // Merged meshes shared by all cars of the same model and paint, so a later car of that kind
  // merges nothing.
  static std::map<std::pair<int, int>, Look> looks;
  // One material serves every traffic car, because the paint is already in the merged meshes.
  static const auto white = [] {
    auto m = std::make_shared<Material>();
    m->name = "TrafficCar";
    return m;
  }();
  static const auto disc = Cylinder(0.5f, 1.f, 12);
  static const Color paints[] = {Rgb8(236, 236, 232), Rgb8(170, 174, 180), Rgb8(34, 36, 42), Rgb8(180, 40, 40),
                                 Rgb8(40, 80, 150),   Rgb8(90, 120, 90),   Rgb8(220, 190, 60), Rgb8(120, 60, 120)};
  // The paint number may have come over the network, so it is wrapped into the table both ways: -1
  // becomes 7.
  const int paintIndex = ((paint % 8) + 8) % 8;
  Look& look = looks[{index, paintIndex}];
  std::vector<Transform*> wheels;
  for (int i = 0; i < t->childCount(); ++i)
    if (t->GetChild(i)->gameObject()->name.rfind("Wheel_", 0) == 0) wheels.push_back(t->GetChild(i));
  if (!look.body) {
    std::vector<MeshPart> parts = VehicleParkedParts(index, paints[paintIndex]);
    // Drops two parts per wheel from the end, eight for four wheels, as the wheels are drawn
    // separately so that they can turn. The min keeps the unsigned subtraction from wrapping round
    // when there are fewer parts.
    parts.resize(parts.size() - std::min(parts.size(), 2 * wheels.size()));  // the wheels come last
    if (!parts.empty()) {
      look.body = Merge({parts.front()}, "TrafficCarBody");  // the body first: it alone casts the shadow
      parts.erase(parts.begin());
      look.trim = Merge(parts, "TrafficCarTrim");
    }
  }
  for (const char* name : {"Body", "Glass", "Details", "PlateFront", "PlateRear", "Steer"})
    if (Transform* part = t->Find(name))
      if (auto* mr = part->GetComponent<MeshRenderer>()) mr->SetEnabled(false);
  for (const char* name : {"Mods", "PlateFrontText", "PlateRearText"})
    if (Transform* part = t->Find(name)) part->gameObject()->SetActive(false);
  for (int k = 0; k < 2; ++k) {
    auto* mr = GameObject::Create(k ? "TrafficTrim" : "TrafficBody", t)->AddComponent<MeshRenderer>();
    mr->mesh = k ? look.trim : look.body;
    mr->sharedMaterial = white;
    mr->castShadows = k == 0;
  }
  for (Transform* wheel : wheels) {
    auto* tyre = wheel->GetComponent<MeshRenderer>();
    if (!tyre || !tyre->mesh) continue;
    MeshRenderer* rim = nullptr;
    for (int i = 0; i < wheel->childCount(); ++i)
      if (wheel->GetChild(i)->gameObject()->name.rfind("Rims", 0) == 0)
        rim = wheel->GetChild(i)->GetComponent<MeshRenderer>();
    // Cached by wheel name within the look, so each wheel position keeps a mesh built from its own
    // tyre and rim placement.
    std::shared_ptr<Mesh>& merged = look.wheels[wheel->gameObject()->name];
    if (!merged) {
      std::vector<MeshPart> parts = {{tyre->mesh, glm::mat4(1.f), Color(1.f)}};
      if (rim) {
        const glm::vec3 s = rim->transform()->localScale();
        // The cylinder's axis is turned from y onto the wheel's x axle. The rim's x scale
        // therefore goes in the y place and its y scale in the x place.
        parts.push_back({disc, TRS(rim->transform()->localPosition(), {0.f, 0.f, 90.f}, {s.y, s.x, s.z}),
                         Rgb8(190, 192, 198)});
      }
      merged = Merge(parts, "TrafficWheel");
    }
    tyre->mesh = merged;
    tyre->sharedMaterial = white;
    tyre->castShadows = false;  // under the body's shadow
    if (rim) rim->gameObject()->SetActive(false);
  }
}

void TrafficCar::OnFrame() {
  // Runs before the ownership check, so copies on other clients are trimmed as well. By now
  // MakeCar or Adopt has set the paint.
  if (!trimmed_) TrimForTheStreet();
  if (!traffic || !Drives()) {
    routed = false;  // a copy: whoever takes it over routes it from where it stands
    return;
  }
  auto* input = GetComponent<VehicleInput>();
  auto* vp = GetComponent<VehiclePhysics>();
  if (!input || !vp) return;
  if (!input->externalInput) input->externalInput = true;
  // Set down somewhere else (by a test, a script): the street it now stands on.
  if (Flat(transform()->position(), lastPos_) > 8.f) routed = false;
  // Stored each driven frame, so the 8 m check above sees one frame's movement. At 50 km/h and 20
  // frames a second that is about 0.7 m, far below the limit.
  lastPos_ = transform()->position();
  if (!routed) RouteFromPose();
  const float dt = Time::deltaTime;
  const Transform& t = *transform();
  const StreetGrid& g = traffic->grid;
  const glm::vec3 pos = t.position();
  const float kmh = vp->forwardSpeedMs() * 3.6f;

  // On at the crossing: the next street.
  if (route.DistanceToCrossing(g, pos) < 3.f) route.Next(g, rng_);
  // Taken after Next, so the light and the steering below belong to the new crossing and not the
  // one just reached.
  const glm::vec3 heading = route.Heading(g);

  // The light at the crossing ahead: red stops it at the line, amber too when it can stop.
  float stopIn = -1.f;
  // From here on a negative stopIn means nothing to stop for, and 0 means stop at once.
  stoppedForLight = stoppedForObstacle = false;
  if (traffic->lights) {
    const glm::vec3 c = g.Crossing(route.ix, route.iz);
    const auto signal = traffic->lights->SignalFor({c.x, c.z}, heading);
    // Distance from the nose to the stop line: a car whose centre is 20 m from the crossing has 20
    // - 8.5 - 2.3 = 9.2 m left. It goes negative once the nose is over the line.
    const float line = route.DistanceToCrossing(g, pos) - kStopLine - kHalfLength;
    const float v = std::max(0.f, kmh / 3.6f);
    // v * v / 8 is the braking distance at 4 m/s². At 36 km/h (10 m/s) it is 12.5 m, so amber
    // stops a car with 13 m left and lets one with 12 m drive on.
    const bool stop = signal == TrafficLights::Signal::Red ||
                      (signal == TrafficLights::Signal::Amber && line > v * v / (2.f * 4.f));
    // A nose up to 1.5 m over the line still holds; further on, the car keeps going so that it
    // does not stand in the crossing.
    if (stop && line > -1.5f) stopIn = std::max(0.f, line), stoppedForLight = true;
  }
  // While backing, the thing ahead is what the car is moving away from, so it must not hold it.
  const float obstacle = state == State::Backing ? -1.f : ObstacleAhead(t);
  // The nearer of the two reasons wins, and just one flag stays set. The held-up timer below
  // counts obstacles but not red lights.
  if (obstacle >= 0.f && (stopIn < 0.f || obstacle < stopIn)) {
    stopIn = obstacle;
    stoppedForLight = false;
    stoppedForObstacle = true;
  }

  // Held up by something that does not go away: back off, then pull out round it.
  const bool standing = std::fabs(kmh) < 2.f;
  // Counts unbroken standing time behind an obstacle; rolling again or a clear road puts it back
  // to 0.
  heldFor = stoppedForObstacle && standing ? heldFor + dt : 0.f;
  if (state == State::Driving && heldFor > kWaitBeforeBacking) {
    state = State::Backing;
    stateLeft = 2.5f;
    heldFor = 0.f;
  }
  // Runs down in every state but is read only in Backing and Passing, which both set it when they
  // begin.
  stateLeft -= dt;
  DrivePedals pedals;
  if (state == State::Backing) {
    pedals.accel = -0.5f;
    pedals.steer = 0.6f;  // the nose swings out toward the middle of the street
    if (stateLeft <= 0.f) state = State::Passing, stateLeft = 6.f;
  } else {
    // Passing: the lane point moved over the centre line until it is by.
    const float lane = state == State::Passing ? -kLane : kLane;
    const glm::vec3 target = route.LanePoint(g, pos, lane, kLookAhead);
    // Passing goes at 15 km/h and still obeys the lights, but gets -1 for obstacles; otherwise the
    // very thing it is pulling round would stop it again.
    pedals = DriveToward(t, kmh, target, state == State::Passing ? 15.f : kCruiseKmh,
                         state == State::Passing && stoppedForLight ? stopIn :
                         state == State::Passing ? -1.f : stopIn);
    if (state == State::Passing && stateLeft <= 0.f) state = State::Driving;
  }
  ApplyPedals(*input, pedals);

  // Overturned or wedged: the traffic takes it away once nobody sees it.
  const bool should = !stoppedForLight && !stoppedForObstacle;
  // An up.y below 0.5 means tilted by more than 60 degrees. Standing counts only with no light or
  // obstacle to explain it, and any normal frame resets the time. TownTraffic::Keep removes the
  // car after 20 seconds, once it is out of sight.
  stuckFor = (t.up().y < 0.5f || (should && standing)) ? stuckFor + dt : 0.f;
}

// ---- a walker --------------------------------------------------------------------------------

bool PavementWalker::Drives() const {
  if (!Online()) return true;
  NetworkView* view = GetComponent<NetworkView>();
  return view && Network::InRoom() && view->IsMine();
}

// sx and sz are 1 or -1 and choose one of the crossing's four corners: sx = 1, sz = -1 is the
// corner toward positive x and negative z. Needs traffic set and ix, iz inside the grid.
glm::vec3 PavementWalker::CornerPoint() const {
  const StreetGrid& g = traffic->grid;
  return {g.streets[size_t(ix)] + float(sx) * kPavement, 0.06f, g.streets[size_t(iz)] + float(sz) * kPavement};
}

void PavementWalker::OnStart() {
  static uint32_t made = 0;
  rng_.seed(++made * 40503u + 7u);
  lastPos_ = transform()->position();
  animator_ = GetComponentInChildren<Animator>();
  for (MeshRenderer* mr : GetComponentsInChildren<MeshRenderer>(true)) mr->castShadows = false;
  UseDistantBodies(*gameObject());
}

// Tries all four corners of every crossing and takes the nearest one as the corner the walker
// stands at. Used for new walkers, ones taken over, and ones moved from outside.
void PavementWalker::FromPose() {
  const StreetGrid& g = traffic->grid;
  const glm::vec3 p = transform()->position();
  float best = 1e30f;
  for (int x = 0; x < g.size(); ++x)
    for (int z = 0; z < g.size(); ++z)
      for (int a : {-1, 1})
        for (int b : {-1, 1}) {
          const glm::vec3 c{g.streets[size_t(x)] + float(a) * kPavement, 0.f,
                            g.streets[size_t(z)] + float(b) * kPavement};
          const float d = Flat(c, p);
          if (d < best) best = d, ix = x, iz = z, sx = a, sz = b;
        }
  crossing = false;
  placed_ = true;
}

// At a corner: on along the pavement to the next crossing, or over one of the two streets.
void PavementWalker::PickNext() {
  const StreetGrid& g = traffic->grid;
  struct Way {
    int ix, iz, sx, sz;
    bool crossing;
  };
  std::vector<Way> ways;
  // Along the pavement the side flips with the crossing: from ix = 2, sx = 1 the walk ends at ix =
  // 3, sx = -1, the other end of the same block. At the edge of the grid this way is left out.
  if (g.Has(ix + sx, iz)) ways.push_back({ix + sx, iz, -sx, sz, false});  // along the street
  if (g.Has(ix, iz + sz)) ways.push_back({ix, iz + sz, sx, -sz, false});
  ways.push_back({ix, iz, -sx, sz, true});  // over the north-south street
  ways.push_back({ix, iz, sx, -sz, true});  // over the east-west one
  // The two ways over a street are always in the list, so it is not empty and size() - 1 cannot
  // wrap. All ways are equally likely, including the one just walked.
  const Way w = ways[std::uniform_int_distribution<size_t>(0, ways.size() - 1)(rng_)];
  ix = w.ix, iz = w.iz, sx = w.sx, sz = w.sz;
  crossing = w.crossing;
  waiting = crossing;  // looks at the lights first
}

void PavementWalker::OnFrame() {
  // Cleared first, so a walker that waits, arrives or is not driven here reports standing still to
  // the animator and the network.
  speed = 0.f;
  if (!traffic || !Drives()) {
    // Forget the corner while someone else moves the walker; after a takeover it is worked out
    // again from where it stands.
    placed_ = false;
    return;
  }
  if (Flat(transform()->position(), lastPos_) > 2.f) placed_ = false;  // set down elsewhere
  if (!placed_) {
    FromPose();
    PickNext();
  }
  Transform* t = transform();
  const glm::vec3 pos = t->position();
  glm::vec3 to = CornerPoint() - pos;
  to.y = 0.f;
  if (waiting) {
    // Over a lit crossing only at the start of the other street's green (red for the traffic
    // it walks across); elsewhere the drivers stop for it.
    waiting = false;
    if (TrafficLights* lights = traffic->lights.get()) {
      const glm::vec3 c = traffic->grid.Crossing(ix, iz);
      const bool walksAlongX = std::fabs(to.x) > std::fabs(to.z);  // crosses the north-south street
      // The heading given here does not matter: the call just asks whether this crossing has
      // lights at all.
      if (lights->SignalFor({c.x, c.z}, {0.f, 0.f, 1.f}) != TrafficLights::Signal::None) {
        const int walkPhase = walksAlongX ? 0 : 3;  // the crossed street's traffic has red
        // Setting off is allowed in the first 4 seconds of the phase. A walker who arrives at 5
        // seconds waits a whole round, so that it does not start as the light is about to change.
        waiting = !(lights->phase() == walkPhase && lights->phaseElapsed() < 4.f);
      }
    }
  }
  if (!waiting) {
    const float len = glm::length(to);
    if (len < 0.2f) {
      PickNext();
    } else {
      // Capped at the distance left, so a long frame does not carry the walker past the corner.
      const float step = std::min(len, kWalkSpeed * Time::deltaTime);
      const glm::vec3 dir = to / len;
      // The y term puts the feet at 0.06 whatever the height was. quatLookAt points the -z axis
      // along its argument, so -dir turns the model's +z front the way it walks.
      t->SetPositionAndRotation(pos + dir * step + glm::vec3(0.f, 0.06f - pos.y, 0.f),
                                glm::quatLookAt(-dir, glm::vec3(0.f, 1.f, 0.f)));
      speed = kWalkSpeed;
    }
  }
  // Stored after the step, so the 2 m check in the next frame reacts to moves made by something
  // else.
  lastPos_ = t->position();
  if (Animator* a = animator_.get()) a->SetFloat("speed", speed > 0.f ? 0.5f : 0.f);
}

void WalkerNetwork::OnCreate() {
  view_ = GetComponent<NetworkView>();
  animator_ = GetComponentInChildren<Animator>();
}

// Reading must take the values in the order they were written: speed, then pose. When ShouldWrite
// declines, nothing goes into the stream at all.
void WalkerNetwork::OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo&) {
  if (stream.IsWriting()) {
    auto* walker = GetComponent<PavementWalker>();
    const float values[1] = {walker ? walker->speed : 0.f};
    if (!ShouldWrite(values, 1)) return;
    stream.SendNext(values[0]);
    WritePose(stream);
    return;
  }
  speed_ = stream.ReceiveNext<float>();
  ReadPose(stream);
}

void WalkerNetwork::OnFrame() {
  Follow();
  // Copies only: on the owner, PavementWalker sets the same parameter from its own speed.
  if (view_ && !view_->IsMine())
    if (Animator* a = animator_.get()) a->SetFloat("speed", speed_ > 0.f ? 0.5f : 0.f);
}

// ---- the traffic -----------------------------------------------------------------------------

bool TownTraffic::online() const { return Online(); }

// Who may change the numbers of cars and walkers: offline this game itself, online the room's
// master client.
bool TownTraffic::InCharge() const {
  if (!Online()) return true;
  return Network::InRoom() && Network::IsMasterClient();
}

// Each student's template with the network components added, under the names MakeWalker asks for.
// Clients need the same names to build the copies. Offline walkers use the plain student template
// instead.
void TownTraffic::RegisterWalkerTemplates() {
  for (int i = 0; i < StudentCount(); ++i) {
    Template t;
    t.name = "TownWalker_" + std::to_string(i);
    // i is captured by value because build runs later, when the loop variable is gone.
    t.build = [i](GameObject& root) {
      StudentTemplate(i).build(root);
      root.AddComponent<NetworkView>();
      root.AddComponent<WalkerNetwork>();
    };
    Network::RegisterTemplate(t);
  }
}

void TownTraffic::OnStart() {
  // Stored settings are clamped, so an odd value cannot ask for a negative number or more than 16
  // cars.
  carCount = std::clamp(StoredSettings::GetInt(kTrafficCarsKey, kDefaultTrafficCars), 0, 16);
  walkerCount = std::clamp(StoredSettings::GetInt(kTrafficWalkersKey, kDefaultTrafficWalkers), 0, 24);
  RegisterWalkerTemplates();
  subscriptions_.push_back(Network::Events().RoomPropertiesUpdate.Subscribe([this](const NetProperties& p) {
    auto it = p.find(kTrafficLightProperty);
    // Room updates about other properties are ignored, and so is the master's own: its clock is
    // the source of the phase.
    if (it == p.end() || !lights || Network::IsMasterClient()) return;
    if (const int32_t* phase = std::get_if<int32_t>(&it->second)) lights->SetPhase(*phase);
  }));
  subscriptions_.push_back(Network::Events().JoinedRoom.Subscribe([this] {
    // Forgets what was sent to an earlier room, so that a master publishes its phase to this one
    // even if it has not changed.
    lastSentPhase_ = -1;
    NetworkRoom* room = Network::CurrentRoom();
    if (!room || !lights) return;
    auto it = room->customProperties().find(kTrafficLightProperty);
    if (it != room->customProperties().end())
      if (const int32_t* phase = std::get_if<int32_t>(&it->second)) lights->SetPhase(*phase);
  }));
}

// The handlers hold a pointer to this object, so they are let go before it is gone.
void TownTraffic::OnDestroy() { subscriptions_.clear(); }

// madeOnline_ must still describe how the listed objects were made: networked ones go through
// Network::Destroy and only if this client owns them, offline ones are destroyed directly.
void TownTraffic::RemoveAll() {
  for (auto* list : {&cars_, &walkers_}) {
    for (Ref<GameObject>& r : *list)
      if (GameObject* go = r.get()) {
        NetworkView* view = go->GetComponent<NetworkView>();
        if (madeOnline_ && view && Network::InRoom() && view->IsMine()) Network::Destroy(go);
        else if (!madeOnline_) Destroy(go);
      }
    list->clear();
  }
}

// Rebuilds the lists from nothing each frame. It must run before Keep, whose distance and sight
// tests read them.
void TownTraffic::Gather() {
  players_.clear();
  obstacles_.clear();
  hasCamera_ = false;
  if (Camera* cam = Camera::main()) {
    camera_ = cam->transform()->position();
    cameraForward_ = cam->transform()->forward();
    hasCamera_ = true;
  }
  for (GameObject* s : GameObject::FindGameObjectsWithTag("Player")) {
    const glm::vec3 p = s->transform()->position();
    players_.push_back(p);
    obstacles_.push_back({p, 0.5f, s});
  }
  for (GameObject* car : GameObject::FindGameObjectsWithTag("Car")) {
    Transform* t = car->transform();
    // Traffic cars are obstacles but not players; counted as players, they would keep each other
    // from ever being too far away.
    const bool ours = car->GetComponent<TrafficCar>() != nullptr;
    if (!ours) players_.push_back(t->position());  // someone's own vehicle
    // Three circles of radius 1 at -1.6, 0 and 1.6 along the car cover about 5.2 m of length,
    // closer to its shape than one big circle.
    for (float along : {-1.6f, 0.f, 1.6f}) obstacles_.push_back({t->position() + t->forward() * along, 1.f, car});
  }
  for (Ref<GameObject>& w : walkers_)
    if (GameObject* go = w.get()) obstacles_.push_back({go->transform()->position(), 0.5f, go});
}

// The camera counts as a player. With neither, the result stays 1e30: spawning finds no place, and
// Keep takes everything as too far away.
float TownTraffic::NearestPlayer(const glm::vec3& at) const {
  float best = 1e30f;
  for (const glm::vec3& p : players_) best = std::min(best, Flat(p, at));
  if (hasCamera_) best = std::min(best, Flat(camera_, at));
  return best;
}

// A spot near any player counts as seen, even behind the camera. Farther off, it is unseen from
// `beyond` metres on, or when it lies outside the view.
bool TownTraffic::Unseen(const glm::vec3& at, float beyond) const {
  if (NearestPlayer(at) < appearBeyond) return false;
  if (!hasCamera_) return true;
  glm::vec3 d = at - camera_;
  d.y = 0.f;
  const float len = glm::length(d);
  if (len >= beyond) return true;
  glm::vec3 f = cameraForward_;
  f.y = 0.f;
  // A camera looking straight up or down has no level direction to compare with, so the spot is
  // taken as seen.
  if (glm::length(f) < 1e-3f) return false;
  // 0.35 is the cosine of about 70 degrees to either side of the view. len cannot be zero while
  // appearBeyond is positive, since the camera counted in NearestPlayer.
  return glm::dot(d / len, glm::normalize(f)) < 0.35f;  // well outside the view's cone
}

bool TownTraffic::SpawnCar() {
  // With fewer than two lines there is no neighbouring crossing to drive to.
  if (grid.size() < 2) return false;
  std::uniform_int_distribution<int> cell(0, grid.size() - 1);
  for (int attempt = 0; attempt < 24; ++attempt) {
    StreetRoute r;
    r.ix = cell(rng_), r.iz = cell(rng_);
    r.Next(grid, rng_);  // from (ix, iz) to a neighbour
    const glm::vec3 dir = r.Heading(grid);
    const glm::vec3 start = grid.Crossing(r.fromIx, r.fromIz);
    // Puts the car between crossings, past the one it comes from, and not in the middle of a
    // junction.
    const float along = std::uniform_real_distribution<float>(18.f, 52.f)(rng_);
    const glm::vec3 at = start + dir * along + LeftOf(dir) * TrafficCar::kLane + glm::vec3(0.f, 0.3f, 0.f);
    // The 0.85 leaves a margin to the limit in Keep. If keepWithin were 100, cars would appear
    // within 85 m and go beyond 100 m, so a new one is not dropped straight away.
    if (NearestPlayer(at) > keepWithin * 0.85f || !Unseen(at, appearInViewBeyond)) continue;
    bool clear = true;
    for (const Obstacle& o : obstacles_)
      if (Flat(o.at, at) < 14.f) clear = false;
    if (!clear) continue;
    // atan2(x, z) gives yaw 0 along +z and 90 along +x.
    return MakeCar(at, glm::degrees(std::atan2(dir.x, dir.z)), &r) != nullptr;
  }
  return false;
}

GameObject* TownTraffic::MakeCar(const glm::vec3& at, float yawDegrees, const StreetRoute* route) {
  static const std::vector<int> models = CarModels();
  if (models.empty()) return nullptr;
  const int model = models[size_t(spawnedCars_) % models.size()];
  // Steps of 3 through 8 paints give 0, 3, 6, 1, 4, 7, 2, 5, so all are used before one repeats.
  const int paint = int(spawnedCars_++ * 3 % 8);
  const std::string path = VehicleResourcePath(model);
  const glm::quat rot = YawQuat(yawDegrees);
  GameObject* go = nullptr;
  if (online()) {
    // The paint goes along with the mark, so that Adopt can give the copies the same colour.
    go = Network::InstantiateRoomObject(path, at, rot, 0, {std::string(kTrafficMark), int32_t(paint)});
  } else if (auto tmpl = Resources::Load<Template>(path)) {
    go = Instantiate(*tmpl, at, rot);
  }
  if (!go) return nullptr;
  go->name = "TrafficCar_" + std::to_string(spawnedCars_);
  auto* car = go->AddComponent<TrafficCar>();
  car->traffic = this;
  car->paint = paint;
  if (route) car->route = *route;
  // Without a route the car works one out from its pose in its first driven frame.
  car->routed = route != nullptr;
  cars_.push_back(go);
  // Listed at once, so that the new car counts as an obstacle before the next Gather.
  obstacles_.push_back({at, 2.f, go});
  return go;
}

bool TownTraffic::SpawnWalker() {
  std::uniform_int_distribution<int> cell(0, grid.size() - 1);
  for (int attempt = 0; attempt < 24; ++attempt) {
    const int ix = cell(rng_), iz = cell(rng_);
    const int sx = rng_() % 2 ? 1 : -1, sz = rng_() % 2 ? 1 : -1;
    const glm::vec3 at{grid.streets[size_t(ix)] + float(sx) * PavementWalker::kPavement, 0.06f,
                       grid.streets[size_t(iz)] + float(sz) * PavementWalker::kPavement};
    // Closer than the 0.8 at which Keep removes walkers, for the same reason as the margin for
    // cars.
    if (NearestPlayer(at) > keepWithin * 0.7f || !Unseen(at, appearInViewBeyond)) continue;
    return MakeWalker(ix, iz, sx, sz) != nullptr;
  }
  return false;
}

GameObject* TownTraffic::MakeWalker(int ix, int iz, int sx, int sz) {
  const glm::vec3 at{grid.streets[size_t(ix)] + float(sx) * PavementWalker::kPavement, 0.06f,
                     grid.streets[size_t(iz)] + float(sz) * PavementWalker::kPavement};
  const int student = int(spawnedWalkers_++ * 5 % StudentCount());
  GameObject* go = nullptr;
  if (online()) {
    go = Network::InstantiateRoomObject("TownWalker_" + std::to_string(student), at, glm::quat(1.f, 0.f, 0.f, 0.f),
                                        0, {std::string(kWalkerMark)});
  } else {
    go = Instantiate(StudentTemplate(student), at, glm::quat(1.f, 0.f, 0.f, 0.f));
  }
  if (!go) return nullptr;
  go->name = "TrafficWalker_" + std::to_string(spawnedWalkers_);
  // No corner is passed on: the walker finds it from its position, which is exactly that corner.
  auto* w = go->AddComponent<PavementWalker>();
  w->traffic = this;
  walkers_.push_back(go);
  return go;
}

// Runs on every client in the room, not just the master, so whoever becomes master already has the
// full lists.
void TownTraffic::Adopt() {
  if (!online() || !Network::InRoom()) return;
  for (VehicleNetwork* vn : FindObjectsOfType<VehicleNetwork>()) {
    GameObject* go = vn->gameObject();
    // Skips cars that already have the component, the ones this client made among them, so
    // repeated rounds add nothing twice.
    if (go->GetComponent<TrafficCar>() || !MarkedAs(go, kTrafficMark)) continue;
    auto* car = go->AddComponent<TrafficCar>();
    car->traffic = this;
    const auto& data = go->GetComponent<NetworkView>()->instantiationData();
    // Item 0 is the mark, item 1 the paint; if it is missing or of another type, the car keeps its
    // default paint.
    if (data.size() > 1)
      if (const int32_t* paint = std::get_if<int32_t>(&data[1])) car->paint = *paint;
    // A copy arrives named after its template, like a player's own vehicle: name it as the
    // master does, so that nothing looking for a player's vehicle by name finds it.
    go->name = "TrafficCar_" + std::to_string(spawnedCars_++);
    cars_.push_back(go);
  }
  for (WalkerNetwork* wn : FindObjectsOfType<WalkerNetwork>()) {
    GameObject* go = wn->gameObject();
    if (go->GetComponent<PavementWalker>() || !MarkedAs(go, kWalkerMark)) continue;
    go->AddComponent<PavementWalker>()->traffic = this;
    go->name = "TrafficWalker_" + std::to_string(spawnedWalkers_++);
    walkers_.push_back(go);
  }
}

void TownTraffic::Keep() {
  // Both must hold: far from every player and out of the camera's sight, so nothing vanishes in
  // view.
  auto tooFar = [&](GameObject* go, float within) {
    const glm::vec3 p = go->transform()->position();
    return NearestPlayer(p) > within && Unseen(p, appearInViewBeyond);
  };
  auto drop = [&](GameObject* go) {
    if (online()) Network::Destroy(go);
    else Destroy(go);
  };
  // One change per round, so nothing comes or goes in a burst.
  for (size_t i = 0; i < cars_.size(); ++i) {
    GameObject* go = cars_[i].get();
    auto* car = go ? go->GetComponent<TrafficCar>() : nullptr;
    const bool stuck = car && car->stuckFor > 20.f && Unseen(go->transform()->position(), 60.f);
    // Entries past carCount are surplus and go even when in view; this happens when the count is
    // lowered.
    if (go && (int(i) >= carCount || tooFar(go, keepWithin) || stuck)) {
      drop(go);
      cars_.erase(cars_.begin() + long(i));
      return;
    }
  }
  for (size_t i = 0; i < walkers_.size(); ++i) {
    GameObject* go = walkers_[i].get();
    if (go && (int(i) >= walkerCount || tooFar(go, keepWithin * 0.8f))) {
      drop(go);
      walkers_.erase(walkers_.begin() + long(i));
      return;
    }
  }
  // Cars come first. A walker gets its turn when the cars are complete or no place was found for
  // one.
  if (int(cars_.size()) < carCount && SpawnCar()) return;
  if (int(walkers_.size()) < walkerCount) SpawnWalker();
}

void TownTraffic::SyncLights() {
  if (!lights || !online() || !Network::InRoom() || !Network::IsMasterClient()) return;
  // Sends once per phase change, not each frame; the other clients run their own clocks in
  // between.
  if (lights->phase() == lastSentPhase_) return;
  lastSentPhase_ = lights->phase();
  if (NetworkRoom* room = Network::CurrentRoom())
    room->SetCustomProperties({{kTrafficLightProperty, int32_t(lastSentPhase_)}});
}

void TownTraffic::OnFrame() {
  // Out of a room, or the mode changed under the scene: what was made goes.
  const bool inRoom = online() && Network::InRoom();
  if ((madeOnline_ && !inRoom) || (!madeOnline_ && online())) {
    // Offline objects are destroyed while madeOnline_ still says how they were made. Those from a
    // room are only dropped from the lists here.
    if (!madeOnline_) RemoveAll();
    cars_.clear();
    walkers_.clear();
    madeOnline_ = online();
  }
  // Objects destroyed elsewhere leave empty references; these must go, or they would count toward
  // the numbers Keep compares.
  auto prune = [](std::vector<Ref<GameObject>>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const Ref<GameObject>& r) { return !r.get(); }), v.end());
  };
  prune(cars_);
  prune(walkers_);
  if (online() && !inRoom) return;
  Gather();
  adoptIn_ -= Time::deltaTime;
  if (adoptIn_ <= 0.f) adoptIn_ = 0.5f, Adopt();
  SyncLights();
  // Clients that are not master stop here: they gather and adopt, but leave the numbers alone.
  if (!InCharge()) return;
  keepIn_ -= Time::deltaTime;
  if (keepIn_ <= 0.f && keepNumbers) keepIn_ = 0.25f, Keep();
}

GameObject* BuildTownTraffic(const std::vector<float>& streets, float streetWidth) {
  GameObject* root = GameObject::Create("Traffic");
  auto* lights = root->AddComponent<TrafficLights>();
  // The lit lamps over the dark ones the posts carry (TrafficLight in town_props.cpp).
  const Color colours[3] = {Color(1.f, 0.2f, 0.16f, 1.f), Color(1.f, 0.69f, 0.12f, 1.f), Color(0.24f, 1.f, 0.51f, 1.f)};
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_shared<Material>();
    m->name = "TrafficLamp";
    m->color = colours[i];
    m->unlit = true;
    m->castShadows = false;
    lights->lit[i] = m;
  }
  // Centred 0.27 m out and 0.07 m thick, the lit disc reaches 0.305 m, in front of the dark lamp's
  // 0.28 m, so it covers that lamp.
  auto disc = Cylinder(0.115f, 0.07f, 14);
  int n = 0;
  for (const TrafficLightPost& post : TrafficLightPosts()) {
    for (int k = 0; k < 2; ++k) {
      const float yaw = k ? post.yawB : post.yawA;
      const glm::quat face = YawQuat(yaw);
      TrafficLights::Lamp lamp;
      lamp.eastWest = k == 1;
      // Heights 3.62, 3.3 and 2.98 m for red, amber and green, the same order as the lit materials
      // and the slots in ShowLamps.
      for (int i = 0; i < 3; ++i)
        lamp.slots[i] = post.at + glm::vec3(0.f, 3.3f, 0.f) + face * glm::vec3(0.f, 0.32f - 0.32f * float(i), 0.27f);
      GameObject* go = GameObject::Create("TrafficLamp_" + std::to_string(n++), root->transform());
      go->transform()->SetPositionAndRotation(lamp.slots[0],
                                              face * glm::angleAxis(glm::radians(90.f), glm::vec3(1.f, 0.f, 0.f)));
      auto* mr = go->AddComponent<MeshRenderer>();
      mr->mesh = disc;
      mr->sharedMaterial = lights->lit[0];
      mr->castShadows = false;
      lamp.renderer = mr;
      lights->lamps.push_back(lamp);
    }
  }
  // Each post stands at a corner of its crossing: the crossing is the nearest street crossing.
  for (const TrafficLightPost& post : TrafficLightPosts()) {
    glm::vec2 best{0.f};
    float bestD = 1e30f;
    for (float x : streets)
      for (float z : streets) {
        const float d = glm::length(glm::vec2(x - post.at.x, z - post.at.z));
        if (d < bestD) bestD = d, best = {x, z};
      }
    // Both posts of a crossing find the same centre, which is stored once. Exact comparison works
    // because both results are copied from the same street values.
    if (std::find(lights->crossings.begin(), lights->crossings.end(), best) == lights->crossings.end())
      lights->crossings.push_back(best);
  }
  auto* traffic = root->AddComponent<TownTraffic>();
  traffic->grid.streets = streets;
  traffic->grid.streetWidth = streetWidth;
  traffic->lights = lights;
  return root;
}

}  // namespace pelangi::content
