// The town's props and life: batched with the tiles, parked vehicles that are scenery and not
// vehicles, students about the town who pose and are not players, birds that circle and peck.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "character/character_manager.h"
#include "character/character_sensor.h"
#include "content/scenes.h"
#include "content/scenes/play/town_props.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/vehicle_physics.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "vehicle/player_manager.h"

namespace pelangi {
namespace {

class TownPropsTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content::RegisterAll();
    StoredSettings::SetString(keys::kGameType, keys::kOffline);
    // The town as built: its traffic (real vehicles and students) is the traffic suite's.
    StoredSettings::SetInt("TrafficCars", 0);
    StoredSettings::SetInt("TrafficWalkers", 0);
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    Frames(3);
  }
};

TEST_F(TownPropsTest, PropsAreBatchedIntoTheTilesAndParkedVehiclesAreScenery) {
  Transform* town = GameObject::Find("Town")->transform();
  // Drawn: one mesh per 80 m tile (the land and beach are 8 x 9 tiles) and one for the streets.
  int tiles = 0, drawnUnderTown = 0;
  for (int i = 0; i < town->childCount(); ++i) {
    GameObject* child = town->GetChild(i)->gameObject();
    // "Tile_X_Z" for its plain parts, "Tile_X_Z_<Surface>" for each picture it uses.
    if (child->name.rfind("Tile_", 0) == 0 && std::count(child->name.begin(), child->name.end(), '_') == 2) ++tiles;
  }
  EXPECT_GT(tiles, 0);
  EXPECT_LE(tiles, 8 * 9);
  for (MeshRenderer* mr : town->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
    const std::string& n = mr->gameObject()->name;
    if (n.rfind("Tile_", 0) != 0 && n.rfind("Streets", 0) != 0) ++drawnUnderTown;
  }
  // What is not in a tile: signs, markers, the sea, the fairground's wheel, the passers-by and
  // the flocks. The props themselves add none.
  EXPECT_LT(drawnUnderTown, 300);

  // Parked vehicles: a box to walk against each, nothing a vehicle look-up or the door sensor finds.
  int parked = 0;
  for (BoxCollider* box : FindObjectsOfType<BoxCollider>()) {
    GameObject* go = box->gameObject();
    if (go->name != "ParkedVehicle") continue;
    ++parked;
    EXPECT_FALSE(box->isTrigger());
    EXPECT_EQ(go->tag, "Untagged");
    EXPECT_FALSE(go->GetComponent<MeshRenderer>());
    EXPECT_EQ(go->transform()->childCount(), 0);
  }
  EXPECT_GE(parked, 10);
  EXPECT_TRUE(FindObjectsOfType<VehiclePhysics>().empty());
  EXPECT_TRUE(FindObjectsOfType<PlayerManager>().empty());
  EXPECT_TRUE(FindObjectsOfType<SensorComponent>().empty());
  EXPECT_TRUE(FindObjectsOfType<NetworkView>().empty());
  EXPECT_TRUE(GameObject::FindGameObjectsWithTag("Car").empty());
  EXPECT_TRUE(GameObject::FindGameObjectsWithTag("BikeTrigger").empty());
}

TEST_F(TownPropsTest, StudentsAboutTheTownPoseAndAreNotPlayers) {
  const auto passersby = FindObjectsOfType<content::TownPasserby>();
  ASSERT_GE(passersby.size(), 3u);
  EXPECT_LE(passersby.size(), 8u);  // each one costs its animation and its draws every frame
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Player").size(), 1u);
  Frames(30);
  std::set<std::string> states;
  for (content::TownPasserby* p : passersby) {
    GameObject* go = p->gameObject();
    EXPECT_NE(go->tag, "Player");
    EXPECT_FALSE(go->GetComponent<CharacterManager>());
    EXPECT_FALSE(go->GetComponent<Rigidbody>());
    EXPECT_FALSE(go->GetComponent<NetworkView>());
    auto* animator = go->GetComponent<Animator>();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->GetCurrentStateName(), p->state) << go->name;
    states.insert(p->state);
    // Sitting puts the hips at the seat; standing and chatting keeps them at a standing height.
    Transform* hips = go->transform()->Find("Hips");
    ASSERT_TRUE(hips);
    const float up = hips->position().y - go->transform()->position().y;
    if (p->state == "Sit")
      EXPECT_LT(up, 0.35f) << go->name;
    else
      EXPECT_GT(up, 0.6f) << go->name;
  }
  EXPECT_EQ(states, (std::set<std::string>{"Idle", "Sit", "Talk"}));
}

TEST_F(TownPropsTest, FlocksCircleOrPeckAsOneMeshEach) {
  const auto flocks = FindObjectsOfType<content::BirdFlock>();
  ASSERT_GE(flocks.size(), 2u);
  std::vector<glm::quat> before;
  std::vector<std::shared_ptr<Mesh>> meshes;
  for (content::BirdFlock* f : flocks) {
    EXPECT_EQ(f->gameObject()->GetComponentsInChildren<MeshRenderer>(true).size(), 1u);
    before.push_back(f->transform()->rotation());
    meshes.push_back(f->flock->mesh);
  }
  Frames(120);
  int circled = 0, swapped = 0;
  for (size_t i = 0; i < flocks.size(); ++i) {
    const bool turned = std::fabs(glm::dot(before[i], flocks[i]->transform()->rotation())) < 0.999f;
    EXPECT_EQ(turned, flocks[i]->degreesPerSecond != 0.f) << flocks[i]->gameObject()->name;
    circled += turned;
    swapped += flocks[i]->flock->mesh != meshes[i] || flocks[i]->pose() != 0;
  }
  EXPECT_GE(circled, 1);
  EXPECT_GE(swapped, int(flocks.size()) - 1);  // wings beat, heads go down to peck
}

}  // namespace
}  // namespace pelangi
