// The fixture of the advertising suites: a clean engine with the SDK reset and configured with no
// settings before each test, an ad loaded by stepping frames, and taps on the SDK's own screens.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "tests/support/fixture.h"

namespace pelangi::testing {

// Presses a widget of the SDK's screens the way a player would (a tap on it); false when it is
// not on screen.
inline bool PressWidget(const std::string& name) {
  glm::vec2 pos;
  if (!UiSystem::FindPressTarget(name, pos)) return false;
  Input::InjectTouchDown(0, pos);
  Engine::StepFrame(1.f / 60.f);
  Input::InjectTouchUp(0, pos);
  Engine::StepFrame(1.f / 60.f);
  return true;
}
inline bool PressAdClose() { return PressWidget("AdClose"); }
inline bool PressAdCreative() { return PressWidget("AdCreative"); }

class AdsSdkTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("");
  }
  void TearDown() override {
    ads::MobileAds::Reset();
    EngineTest::TearDown();
  }

  template <class Ad>
  std::shared_ptr<Ad> LoadNow(const std::string& unit) {
    std::shared_ptr<Ad> got;
    bool done = false;
    Ad::Load(unit, ads::AdRequest{}, [&](std::shared_ptr<Ad> ad, std::optional<ads::LoadAdError> err) {
      EXPECT_FALSE(err) << err->ToString();
      got = ad;
      done = true;
    });
    for (int i = 0; i < 600 && !done; ++i) Engine::StepFrame(1.f / 60.f);
    EXPECT_TRUE(done);
    return got;
  }
};

}  // namespace pelangi::testing
