// The offline play screen's layout at a desktop window's and a phone's size: walking (with each
// pop-up panel open in turn) and driving, no two visible widgets overlap and all are on screen.
// The online room screen has its own check (online_screen_test).
#include <gtest/gtest.h>

#include <string>

#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "character/town_race.h"
#include "content/scenes.h"
#include "platform/engine.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/hud_layout.h"

namespace pelangi {
namespace {

const std::vector<std::string> kWholes = {"Minimap"};  // drawn in layers, one widget

class PlayHudTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content::RegisterAll();
  }
  void TearDown() override {
    Input::SetScreenSize(1280, 720);
    EngineTest::TearDown();
  }
  void ExpectClear(GameObject* hud, const char* state) {
    for (glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(2400, 1080)}) {
      SCOPED_TRACE(std::string(state) + " at " + std::to_string(size.x) + "x" + std::to_string(size.y));
      Input::SetScreenSize(size.x, size.y);
      Frames(2);
      EXPECT_TRUE(testing::NoWidgetsOverlap(hud, kWholes));
      EXPECT_TRUE(testing::AllWidgetsOnScreen(hud, kWholes));
    }
  }
};

TEST_F(PlayHudTest, NothingOnTheOfflinePlayScreenOverlaps) {
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  RunFor(1.f);
  GameObject* hud = GameObject::Find("CanvasOffline");
  ASSERT_TRUE(hud);
  auto* buttons = FindObjectOfType<ButtonManager>();
  ASSERT_TRUE(buttons && buttons->characterManager);

  ExpectClear(hud, "walking");
  for (auto toggle : {&ButtonManager::TombolToggleVehicles, &ButtonManager::TombolToggleAnimation,
                      &ButtonManager::TombolToggleCard}) {
    (buttons->*toggle)();
    ExpectClear(hud, "a pop-up panel open");
  }
  buttons->TombolToggleCard();

  CharacterManager* me = buttons->characterManager.get();
  me->SpawnVehicle(0);
  Frames(2);
  ASSERT_TRUE(me->Vehicle);
  me->Car = me->Vehicle;
  buttons->TombolRide();
  ExpectClear(hud, "driving");

  // Stopped in the race's start box (here, where the car stands: the minimap's markers stay
  // where the other states had them), the race card takes the job card's place; then the count.
  auto* race = FindObjectOfType<TownRace>();
  ASSERT_TRUE(race && race->card);
  race->startAt = me->Car->transform()->position();
  Frames(3);
  ASSERT_TRUE(race->card->activeSelf());
  ExpectClear(hud, "the race card");
  race->BeginCountdown(3.f);
  ExpectClear(hud, "the race's countdown");
}

}  // namespace
}  // namespace pelangi
