// The town's traffic: cars on the vehicle physics following their lane, stopping at the lights
// and for whoever is in the way, and walkers on the pavements.
#include <gtest/gtest.h>

#include "content/scenes.h"
#include "content/scenes/play/town_traffic.h"
#include "platform/engine.h"
#include "platform/vehicle_physics.h"
#include "shell/settings_keys.h"
#include "content/templates/vehicles.h"
#include "tests/support/fixture.h"
#include "tests/support/online_game_fixture.h"
#include "vehicle/vehicle_input.h"

// GCC 12 reports moves of the stream's value variant as reads of uninitialised members of
// alternatives that are not held.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelangi::testing {
namespace {

const std::vector<float> kStreets = {-240.f, -160.f, -80.f, 0.f, 80.f, 160.f, 240.f};

// A flat town of the real street grid (no buildings) with its lights and an empty traffic: the
// tests put down the cars and walkers they need.
class TrafficTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content::RegisterAll();
    StoredSettings::SetString(keys::kGameType, keys::kOffline);
    StoredSettings::SetInt(content::kTrafficCarsKey, 0);
    StoredSettings::SetInt(content::kTrafficWalkersKey, 0);
    SceneManager::Register("TrafficYard", [] {
      GameObject* g = GameObject::Create("Ground");
      g->transform()->SetPosition({0, -0.5f, 0});
      g->AddComponent<BoxCollider>()->SetSize({700.f, 1.f, 700.f});
      content::BuildTownTraffic(kStreets, 10.f);
    });
    ASSERT_TRUE(SceneManager::LoadScene("TrafficYard"));
    Frames(2);
    traffic = FindObjectOfType<content::TownTraffic>();
    ASSERT_NE(traffic, nullptr);
    traffic->keepNumbers = false;
    lights = traffic->lights.get();
  }
  // A car heading north (+z) on the left lane of the street x = 160, `metres` short of the
  // crossing with z = 0 (not lit), or of the lit one at x = 80 when heading east.
  content::TrafficCar* CarAt(const glm::vec3& at, float yaw) {
    GameObject* go = traffic->MakeCar(at, yaw);
    return go ? go->GetComponent<content::TrafficCar>() : nullptr;
  }
  static float Speed(content::TrafficCar* car) {
    auto* vp = car->GetComponent<VehiclePhysics>();
    return vp ? vp->speedKmh() : -1.f;
  }
  // Frames until done() holds, at most `seconds` of game time.
  template <class F>
  static bool Until(F done, float seconds) {
    for (int i = 0; i < int(seconds * 60.f); ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  content::TownTraffic* traffic = nullptr;
  content::TrafficLights* lights = nullptr;
};

// Something standing in the lane: a student, tagged as the players' students are.
GameObject* StudentAt(const glm::vec3& at) {
  GameObject* s = GameObject::Create("Standing");
  s->tag = "Player";
  s->transform()->SetPosition(at);
  return s;
}

TEST_F(TrafficTest, CarsKeepLeftAndTurnAtCrossings) {
  // Heading north up the street x = 160 on its left lane, to the crossing with z = 0 and on.
  content::TrafficCar* car = CarAt({157.5f, 0.3f, -60.f}, 0.f);
  ASSERT_NE(car, nullptr);
  Ref<content::TrafficCar> ref = car;
  ASSERT_TRUE(Until([&] { return ref && car->route.fromIz == 3; }, 30.f)) << car->transform()->position().z;
  EXPECT_NEAR(car->transform()->position().x, 157.5f, 1.f);
  EXPECT_GT(Speed(car), 20.f);
  // Whichever way it went on, a few seconds later it keeps to the left of its new street.
  Frames(60 * 6);
  const glm::vec3 heading = car->route.Heading(traffic->grid);
  const glm::vec3 from = traffic->grid.Crossing(car->route.fromIx, car->route.fromIz);
  const glm::vec3 off = car->transform()->position() - from;
  EXPECT_NEAR(glm::dot(off, LeftOf(heading)), content::TrafficCar::kLane, 1.2f)
      << "heading " << heading.x << "," << heading.z;
  EXPECT_GT(car->transform()->up().y, 0.9f);
}

// A walker crossing in front of a car: it stops short of her, and drives on once she is over.
TEST_F(TrafficTest, StopsForAStudentInTheCrossingAndGoesOnAfter) {
  content::TrafficCar* car = CarAt({157.5f, 0.3f, -50.f}, 0.f);
  ASSERT_NE(car, nullptr);
  car->route = {};
  car->route.ix = 5, car->route.iz = 3, car->route.fromIx = 5, car->route.fromIz = 2;
  car->routed = true;
  GameObject* student = StudentAt({157.5f, 0.f, -6.f});  // on the zebra, in the lane
  ASSERT_TRUE(Until([&] { return car->stoppedForObstacle && std::fabs(Speed(car)) < 0.5f; }, 20.f))
      << car->transform()->position().z << " " << Speed(car);
  const float stoppedAt = car->transform()->position().z;
  EXPECT_LT(stoppedAt, -6.f - 3.f) << "stopped short of the student";
  EXPECT_GT(stoppedAt, -6.f - 14.f);
  Frames(120);  // waits while she is there
  EXPECT_NEAR(car->transform()->position().z, stoppedAt, 0.3f);
  EXPECT_EQ(car->state, content::TrafficCar::State::Driving);
  Destroy(student);
  EXPECT_TRUE(Until([&] { return car->transform()->position().z > 0.f; }, 15.f));
  EXPECT_NEAR(car->transform()->position().x, 157.5f, 1.5f);
}

// At the lit crossing x = 80 on the main street: red holds it at the line, green lets it go,
// and the heads facing it show the colour.
TEST_F(TrafficTest, StopsAtARedLightAndGoesOnGreen) {
  ASSERT_FALSE(lights->lamps.empty());
  lights->SetPhase(3);  // the cross streets' green: red along the main street
  content::TrafficCar* car = CarAt({40.f, 0.3f, 2.5f}, 90.f);  // eastbound, left lane
  ASSERT_NE(car, nullptr);
  auto lampFacing = [&](bool eastWest) {
    for (auto& l : lights->lamps)
      if (l.eastWest == eastWest) return l.renderer->sharedMaterial;
    return std::shared_ptr<Material>();
  };
  EXPECT_EQ(lampFacing(true), lights->lit[0]);   // red for the main street
  EXPECT_EQ(lampFacing(false), lights->lit[2]);  // green for the cross street
  // Hold the light at red while the car comes up to it.
  ASSERT_TRUE(Until([&] {
    lights->SetPhase(3, 0.f);
    return car->stoppedForLight && std::fabs(Speed(car)) < 0.5f;
  }, 20.f)) << car->transform()->position().x;
  const float x = car->transform()->position().x;
  EXPECT_LT(x, 80.f - 8.5f);
  EXPECT_GT(x, 80.f - 8.5f - 6.f);
  for (int i = 0; i < 120; ++i) lights->SetPhase(3, 0.f), Frames(1);
  EXPECT_NEAR(car->transform()->position().x, x, 0.3f);
  lights->SetPhase(0);  // green along the main street
  EXPECT_EQ(lampFacing(true), lights->lit[2]);
  // Over the line and into the crossing, where it takes its next street.
  EXPECT_TRUE(Until([&] { return car->route.fromIx == 4 && car->route.fromIz == 3; }, 15.f))
      << car->transform()->position().x;
}

// The lights go round by themselves: green, amber, all red, the other street's green ...
TEST_F(TrafficTest, LightsCycle) {
  lights->SetPhase(0);
  using S = content::TrafficLights::Signal;
  std::vector<std::pair<S, S>> seen = {{lights->SignalOf(true), lights->SignalOf(false)}};
  for (int i = 0; i < 60 * 40; ++i) {
    Frames(1);
    const std::pair<S, S> now{lights->SignalOf(true), lights->SignalOf(false)};
    if (now != seen.back()) seen.push_back(now);
  }
  const std::vector<std::pair<S, S>> cycle = {{S::Green, S::Red}, {S::Amber, S::Red}, {S::Red, S::Red},
                                              {S::Red, S::Green}, {S::Red, S::Amber}, {S::Red, S::Red},
                                              {S::Green, S::Red}};
  ASSERT_GE(seen.size(), cycle.size());
  for (size_t i = 0; i < cycle.size(); ++i) EXPECT_EQ(seen[i], cycle[i]) << i;
}

// A car held up by something that stays (a student who does not move) backs off and goes round.
TEST_F(TrafficTest, NeverBlocksForGood) {
  content::TrafficCar* car = CarAt({157.5f, 0.3f, -60.f}, 0.f);
  ASSERT_NE(car, nullptr);
  StudentAt({157.5f, 0.f, -35.f});
  ASSERT_TRUE(Until([&] { return car->stoppedForObstacle; }, 20.f));
  EXPECT_TRUE(Until([&] { return car->transform()->position().z > -25.f; }, 40.f))
      << car->transform()->position().z << " state " << int(car->state);
}

// Walkers keep to the pavement, and at a lit crossing wait for the traffic they cross to stop.
TEST_F(TrafficTest, WalkersKeepToThePavementAndWaitForTheLights) {
  GameObject* go = traffic->MakeWalker(4, 3, -1, -1);  // south-west corner of the lit x = 80
  ASSERT_NE(go, nullptr);
  auto* w = go->GetComponent<content::PavementWalker>();
  const float pave = content::PavementWalker::kPavement;
  Frames(1);  // a walker draws its coarser body from a distance
  for (MeshRenderer* mr : go->GetComponentsInChildren<MeshRenderer>(true))
    if (mr->gameObject()->name != "SoftShadow") EXPECT_NE(mr->distantMesh, nullptr) << mr->gameObject()->name;
  bool crossedOnRed = false, walked = false;
  const glm::vec3 start = go->transform()->position();
  for (int i = 0; i < 60 * 60; ++i) {
    lights->SetPhase(i < 60 * 30 ? 1 : 4, 0.f);  // amber for one street, then for the other
    Frames(1);
    const glm::vec3 p = go->transform()->position();
    if (glm::length(p - start) > 3.f) walked = true;
    // Off the pavement lines only on the roadway of a crossing.
    auto nearLine = [&](float v) {
      for (float s : kStreets)
        if (std::fabs(std::fabs(v - s) - pave) < 0.3f || std::fabs(v - s) < pave) return true;
      return false;
    };
    EXPECT_TRUE(nearLine(p.x) || nearLine(p.z)) << p.x << "," << p.z;
    if (w->crossing && !w->waiting && glm::length(glm::vec2(p.x - 80.f, p.z)) < pave + 0.5f) {
      // on the roadway at the lit crossing while someone still has amber: never
      const glm::vec3 c = traffic->grid.Crossing(w->ix, w->iz);
      if (glm::length(glm::vec2(c.x - 80.f, c.z)) < 1.f && std::fabs(std::fabs(p.x - 80.f) - pave) > 0.3f &&
          std::fabs(std::fabs(p.z) - pave) > 0.3f)
        crossedOnRed = true;
    }
  }
  EXPECT_TRUE(walked);
  EXPECT_FALSE(crossedOnRed);
}


// ---- online -----------------------------------------------------------------------------------

// The game against a real room service, with a little traffic.
class TrafficOnlineTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    StoredSettings::SetInt(content::kTrafficCarsKey, 3);
    StoredSettings::SetInt(content::kTrafficWalkersKey, 3);
    pumpSeconds_ = 20;
  }
  struct Seen {
    std::string templ, mark;
    int owner = -1;
    glm::vec3 at{0.f};
    bool streamed = false;
  };
  // What a bare client has heard of the room's objects: their instantiation, and the pose in the
  // last record of each.
  static void Listen(WireClient& w, std::map<int, Seen>& seen) {
    for (auto& m : w.Take(Msg::Instantiate)) {
      auto r = m.reader();
      r.VarU();
      Seen s;
      s.owner = int(r.VarU());
      const int id = int(r.VarU());
      s.templ = r.Str(128);
      s.at = r.Vec3();
      r.Quat();
      r.VarU();
      r.U8();
      std::vector<NetValue> data;
      if (r.Values(data, 8, 64) && !data.empty())
        if (auto* mark = std::get_if<std::string>(&data[0])) s.mark = *mark;
      seen[id] = s;
    }
    for (auto& m : w.Take(Msg::Stream)) {
      std::vector<WireClient::StreamRecord> records;
      if (!w.ReadStream(m, records)) continue;
      for (auto& rec : records) {
        auto it = seen.find(rec.viewId);
        if (it == seen.end()) continue;
        for (auto& v : rec.values)
          if (auto* p = std::get_if<glm::vec3>(&v)) it->second.at = *p, it->second.streamed = true;
      }
    }
  }
};

// The master makes the traffic as room objects; another player gets every car and walker, and
// their records put them where the master has them.
TEST_F(TrafficOnlineTest, AnotherPlayerSeesTheMastersTraffic) {
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  ASSERT_TRUE(Pump([] { return Network::InLobby(); }));
  ASSERT_TRUE(Network::CreateRoom("Jalan Raya"));
  auto* traffic = FindObjectOfType<content::TownTraffic>();
  ASSERT_NE(traffic, nullptr);
  ASSERT_TRUE(Pump([&] { return traffic->cars().size() == 3 && traffic->walkers().size() == 3; }))
      << traffic->cars().size() << " cars";
  EXPECT_TRUE(Network::IsMasterClient());

  WireClient& ani = Wire("Ani");
  ani.JoinRoom("Jalan Raya");
  ASSERT_TRUE(ani.AwaitJoined(10));
  std::map<int, Seen> seen;
  auto allHeard = [&] {
    Listen(ani, seen);
    for (auto* list : {&traffic->cars(), &traffic->walkers()})
      for (const Ref<GameObject>& go : *list) {
        auto it = seen.find(go->GetComponent<NetworkView>()->viewId());
        if (it == seen.end() || !it->second.streamed) return false;
      }
    return true;
  };
  ASSERT_TRUE(Pump(allHeard)) << seen.size() << " objects heard";
  Pump([&] { Listen(ani, seen); return false; }, 1.5);  // a moment of driving
  int cars = 0, walkers = 0;
  for (auto* list : {&traffic->cars(), &traffic->walkers()})
    for (const Ref<GameObject>& go : *list) {
      const Seen& s = seen[go->GetComponent<NetworkView>()->viewId()];
      EXPECT_EQ(s.owner, 0) << "a room object";
      EXPECT_LT(glm::length(s.at - go->transform()->position()), 3.f) << s.templ;
      if (s.mark == "Traffic" && s.templ.rfind("Vehicles/", 0) == 0) ++cars;
      if (s.mark == "Walker" && s.templ.rfind("TownWalker_", 0) == 0) ++walkers;
    }
  EXPECT_EQ(cars, 3);
  EXPECT_EQ(walkers, 3);

  // The lights change for her when they change for the master.
  content::TrafficLights* lights = traffic->lights.get();
  ASSERT_NE(lights, nullptr);
  ani.Take(Msg::RoomProps);
  lights->SetPhase(lights->phase() + 1);
  const int32_t phase = lights->phase();
  bool told = false;
  ASSERT_TRUE(Pump([&] {
    for (auto& m : ani.Take(Msg::RoomProps)) {
      auto r = m.reader();
      r.VarU();
      NetProperties changes;
      if (!r.Props(changes, 16, 64)) continue;
      auto it = changes.find(content::kTrafficLightProperty);
      if (it != changes.end() && std::get_if<int32_t>(&it->second) && std::get<int32_t>(it->second) == phase)
        told = true;
    }
    return told;
  })) << "phase " << phase;
}

// A car the master made goes on when that master leaves: the game, master now, drives it on
// from where it stands, and makes the rest of the traffic.
TEST_F(TrafficOnlineTest, ANewMasterTakesTheTrafficOver) {
  WireClient* host = nullptr;
  ASSERT_NE(JoinRoom(host), nullptr);
  auto* traffic = FindObjectOfType<content::TownTraffic>();
  ASSERT_NE(traffic, nullptr);
  EXPECT_FALSE(Network::IsMasterClient());
  // The host's car, northbound on the left lane of the street x = 160.
  int model = 0;
  while (content::VehicleLookAt(model).motorbike) ++model;
  const int id = host->nextViewId++;
  wire::Writer w(Msg::Instantiate);
  w.VarU(uint32_t(id)), w.Str(content::VehicleResourcePath(model)), w.Vec3({157.5f, 0.4f, -60.f});
  w.Quat(glm::quat(1, 0, 0, 0)), w.VarU(0), w.U8(wire::kInstRoomObject), w.Values({std::string("Traffic")});
  host->Send(w);
  ASSERT_TRUE(Pump([&] { return traffic->cars().size() == 1; }));
  GameObject* car = traffic->cars()[0].get();
  ASSERT_NE(car->GetComponent<content::TrafficCar>(), nullptr);
  Pump([] { return false; }, 0.5);
  EXPECT_TRUE(traffic->walkers().empty()) << "only the master makes traffic";
  EXPECT_LT(glm::length(car->transform()->position() - glm::vec3(157.5f, 0.f, -60.f)), 1.f)
      << "nobody drives a copy";

  host->LeaveRoom();
  ASSERT_TRUE(Pump([] { return Network::IsMasterClient(); }));
  EXPECT_TRUE(car->GetComponent<NetworkView>()->IsMine());
  ASSERT_TRUE(Pump([&] { return car->transform()->position().z > -45.f; }))
      << car->transform()->position().z;
  EXPECT_NEAR(car->transform()->position().x, 157.5f, 1.5f);
  EXPECT_TRUE(Pump([&] { return traffic->cars().size() == 3 && traffic->walkers().size() == 3; }));
}

}  // namespace
}  // namespace pelangi::testing
