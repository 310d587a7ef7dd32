// The real game's scenes on a clean engine: the content registered, the ads answering quickly
// and the menu starting afresh (as on a new launch), for suites that play its screens.
#pragma once
#include <gtest/gtest.h>

#include "content/scenes.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "shell/menu_manager.h"
#include "tests/support/fixture.h"

namespace pelangi::testing {

class GameScreensTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("latency=0.2");
    MenuManager::isInitialized = false;
    content::RegisterAll();
  }
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }
  // Loads the menu scene and puts away the first-start screens over it (loading, notification
  // question, sign-in), as the player leaves them.
  static void LoadMenuPastFirstStart() {
    ASSERT_TRUE(SceneManager::LoadScene("Menu"));
    Frames(3);
    for (const char* cover : {"LoadingPanel", "PermissionDialog", "NoInternetPannel", "LoginPanel"})
      if (GameObject* go = GameObject::Find(cover)) go->SetActive(false);
  }
};

}  // namespace pelangi::testing
