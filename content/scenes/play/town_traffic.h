// The town's traffic and people: cars of the vehicle line-up driving the street grid on the left
// (as the town's country drives), obeying the lights at the main street's three busy crossings,
// and students walking the pavements, crossing at the crossings.
//
// Cars are real vehicles on the vehicle physics, steered and pedalled by a lane-following driver
// (vehicle/street_driver.h along character/street_route.h, the same code the robot students
// drive with). A car stops at a red or amber light, for a vehicle, a student or a walker in its
// way, and one kept waiting by anything but a light backs off and goes round. None is ever made
// where a player would see it appear; those that fall far behind every player go and come back
// ahead, so the town keeps the same number round the players.
//
// Offline all of it is this game's own. Online the master client makes them as room objects (so
// they stay when a player leaves), drives them and streams their poses as any vehicle or student;
// every other player sees the master's traffic, and a new master takes the same cars and walkers
// over where they are. The lights' phase travels as the room property "TrafficLight".
//
// How many: the stored settings "TrafficCars" (default 7) and "TrafficWalkers" (default 10); 0
// turns either off.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "character/street_route.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "online/replicated_body.h"

namespace pelangi::content {

inline constexpr const char* kTrafficCarsKey = "TrafficCars";
inline constexpr const char* kTrafficWalkersKey = "TrafficWalkers";
inline constexpr int kDefaultTrafficCars = 7, kDefaultTrafficWalkers = 10;
inline constexpr const char* kTrafficLightProperty = "TrafficLight";

// The posts of the lights at the main street's three busy crossings, two a crossing on the
// corners either side of the traffic, each with a head facing each street's oncoming traffic.
struct TrafficLightPost {
  glm::vec3 at;
  float yawA, yawB;  // the heads: yawA faces the north-south street, yawB the east-west one
};
std::vector<TrafficLightPost> TrafficLightPosts();

// The lights of the lit crossings, in one cycle: the main street (east-west) green, amber, all
// red, then the cross streets green, amber, all red. The lit lamp of each head is an object of
// its own, moved to the red, amber or green slot and drawn glowing.
class TrafficLights : public Behaviour {
 public:
  enum class Signal { None, Green, Amber, Red };
  static constexpr float kGreenSeconds = 12.f, kAmberSeconds = 3.f, kAllRedSeconds = 2.f;

  std::vector<glm::vec2> crossings;  // the lit crossings' centres
  // One head's lit lamp: its object, the slot positions (red, amber, green) and which street's
  // traffic it faces (true: east-west).
  struct Lamp {
    Ref<MeshRenderer> renderer;
    glm::vec3 slots[3];
    bool eastWest = true;
  };
  std::vector<Lamp> lamps;
  std::shared_ptr<Material> lit[3];  // red, amber, green

  // What a driver heading along `heading` (unit, ground plane) sees at the crossing at `centre`.
  Signal SignalFor(const glm::vec2& centre, const glm::vec3& heading) const;
  Signal SignalOf(bool eastWest) const;
  int phase() const { return phase_; }  // 0..5
  void SetPhase(int phase, float elapsed = 0.f);  // also moves the lamps
  float phaseElapsed() const { return elapsed_; }

  void OnStart() override;
  void OnFrame() override;

 private:
  void ShowLamps();
  int phase_ = 0;
  float elapsed_ = 0.f;
  int shownPhase_ = -1;
};

class TownTraffic;

// The driver of one traffic car. On every copy it makes the vehicle a traffic car (no name over
// it, no door to board it by, not on the minimap); where this game drives it (offline, or online
// as the master) it follows its lane.
class TrafficCar : public Behaviour {
 public:
  enum class State { Driving, Waiting, Backing, Passing };
  static constexpr float kCruiseKmh = 30.f;
  static constexpr float kLane = 2.5f;             // lane centre off the street's centre line
  static constexpr float kWaitBeforeBacking = 8.f;  // seconds held up by anything but a light

  Ref<TownTraffic> traffic;
  StreetRoute route;
  State state = State::Driving;
  float heldFor = 0.f;      // seconds standing for something in the way (not a light)
  float stateLeft = 0.f;    // seconds left of backing off or passing
  float stuckFor = 0.f;     // seconds not moving while it should (overturned, wedged)
  bool stoppedForLight = false, stoppedForObstacle = false;
  int paint = 0;  // which of the traffic's paints it wears

  bool Drives() const;  // this game moves it
  void OnStart() override;
  void OnFrame() override;

 private:
  void RouteFromPose();
  void TrimForTheStreet();
  float ObstacleAhead(const Transform& t) const;  // metres to the nearest thing in the lane, or -1
  std::mt19937 rng_;
  glm::vec3 lastPos_{0.f};
  bool trimmed_ = false;

 public:
  bool routed = false;  // the route is set (else taken from the pose at the next frame)
};

// A student walking the pavements from corner to corner of the crossings, crossing a street now
// and then (at a lit crossing only while the traffic it crosses has red).
class PavementWalker : public Behaviour {
 public:
  static constexpr float kPavement = 7.f;    // the pavement's middle off the street's centre line
  static constexpr float kWalkSpeed = 1.3f;  // m/s

  Ref<TownTraffic> traffic;
  int ix = 0, iz = 0;       // the crossing at whose corner it stands or which it heads for
  int sx = 1, sz = 1;       // which corner (+1: the positive side)
  bool crossing = false;    // on the roadway, crossing a street
  bool waiting = false;     // at the kerb for the lights
  float speed = 0.f;        // m/s, this frame

  bool Drives() const;
  glm::vec3 CornerPoint() const;
  void OnStart() override;
  void OnFrame() override;

 private:
  void FromPose();
  void PickNext();
  Ref<Animator> animator_;
  std::mt19937 rng_;
  glm::vec3 lastPos_{0.f};
  bool placed_ = false;
};

// A walker's stream online: its walking speed, then the pose (online/replicated_body.h).
class WalkerNetwork : public ReplicatedBody {
 public:
  void OnCreate() override;
  void OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) override;
  void OnFrame() override;

 private:
  Ref<Animator> animator_;
  float speed_ = 0.f;
};

// Keeps the number of cars and walkers round the players, and what the drivers look out for.
class TownTraffic : public Behaviour {
 public:
  StreetGrid grid;
  Ref<TrafficLights> lights;
  int carCount = kDefaultTrafficCars, walkerCount = kDefaultTrafficWalkers;
  bool keepNumbers = true;       // spawn, move away and remove to keep the counts (off: as placed)
  float keepWithin = 190.f;      // metres from the nearest player; farther ones go and come back
  float appearBeyond = 75.f;     // never made nearer a player than this
  float appearInViewBeyond = 140.f;  // nor in front of the camera nearer than this

  struct Obstacle {
    glm::vec3 at;
    float radius;
    const Object* owner;  // the object it belongs to (a car ignores itself)
  };
  // What stands in the streets this frame: students, vehicles, walkers.
  const std::vector<Obstacle>& obstacles() const { return obstacles_; }
  const std::vector<Ref<GameObject>>& cars() const { return cars_; }
  const std::vector<Ref<GameObject>>& walkers() const { return walkers_; }
  bool online() const;
  // Whether this game moves the traffic: offline, or the master of the room.
  bool InCharge() const;

  // One car of the line-up at `at` facing `yawDegrees`, on `route` (null: the street it stands
  // on), and one walker at a corner of crossing (ix, iz); offline, or online as the master.
  GameObject* MakeCar(const glm::vec3& at, float yawDegrees, const StreetRoute* route = nullptr);
  GameObject* MakeWalker(int ix, int iz, int sx, int sz);

  // Templates of the walkers online, registered with the room client ("TownWalker_<n>").
  static void RegisterWalkerTemplates();

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Gather();
  void Adopt();  // traffic made by the master, seen here: give it its driver or walker
  void Keep();   // spawn what is missing, move what is too far
  void SyncLights();
  bool SpawnCar();
  bool SpawnWalker();
  bool Unseen(const glm::vec3& at, float beyond) const;
  float NearestPlayer(const glm::vec3& at) const;
  void RemoveAll();

  std::vector<Obstacle> obstacles_;
  std::vector<glm::vec3> players_;  // students and the camera
  glm::vec3 camera_{0.f}, cameraForward_{0.f, 0.f, 1.f};
  bool hasCamera_ = false;
  std::vector<Ref<GameObject>> cars_, walkers_;
  bool madeOnline_ = false;  // what exists was made in a room (else offline)
  float adoptIn_ = 0.f, keepIn_ = 0.f;
  int spawnedCars_ = 0, spawnedWalkers_ = 0;
  std::mt19937 rng_{20260u};
  int lastSentPhase_ = -1;
  std::vector<Subscription> subscriptions_;
};

// Adds the lights' lamps and the traffic to the play scene (the town built).
GameObject* BuildTownTraffic(const std::vector<float>& streets, float streetWidth);

}  // namespace pelangi::content
