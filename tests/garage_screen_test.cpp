// The garage screen of the real menu scene: taps on the part buttons that stand on the 3D
// vehicle, the vehicle picker, and what closing the garage puts back.
#include <gtest/gtest.h>

#include <string>

#include "content/scenes.h"
#include "content/templates/vehicles.h"
#include "customization/garage_view.h"
#include "customization/image_mod.h"
#include "customization/livery_ready.h"
#include "customization/mod_controller.h"
#include "customization/vehicle_mod.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"
#include "tests/support/menu_fixture.h"

namespace pelangi {
namespace {

class GarageScreenTest : public testing::GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    LoadMenuPastFirstStart();
    if (HasFatalFailure()) return;
    view_ = FindObjectOfType<GarageView>(true);
    ASSERT_TRUE(view_);
    view_->TombolOpenGarage();
    Frames(3);
  }

  static bool Active(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    return go && go->activeInHierarchy();
  }
  // The part panel on show ("" for none).
  static std::string OpenPanel() {
    std::string open;
    for (std::string_view k : keys::kPartKeys)
      if (Active("Panel_" + std::string(k))) open += std::string(k);
    return open;
  }
  // Where the showroom vehicle's button for a part is on the screen.
  glm::vec2 ButtonOnScreen(const std::string& part) {
    Transform* b = view_->vehicle->transform()->Find("ModButtons/" + part);
    EXPECT_TRUE(b) << part;
    if (!b) return glm::vec2(-1.f);
    const glm::vec3 p = Camera::main()->WorldToScreenPoint(b->position());
    EXPECT_GT(p.z, 0.f) << part << " is behind the camera";
    return {p.x, p.y};
  }
  static void Tap(glm::vec2 at) {
    Input::InjectTouchDown(0, at);
    Frames(1);
    Input::InjectTouchUp(0, at);
    Frames(2);
  }
  ModController* Row(const std::string& key, int index) {
    for (ModController* r : FindObjectsOfType<ModController>(true))
      if (r->modKey == key && r->variantIndex == index) return r;
    return nullptr;
  }
  bool VariantShown(const std::string& key, int index) {
    Transform* t = view_->vehicle->transform()->Find(Format("Mods/{0}_{1}", key, index));
    return t && t->gameObject()->activeSelf();
  }

  GarageView* view_ = nullptr;
};

TEST_F(GarageScreenTest, ATapOnAPartButtonOpensThatPartsPanelAndEmptySpaceDoesNothing) {
  ASSERT_EQ(StoredSettings::GetInt(keys::kVehicleID), 0);
  EXPECT_EQ(OpenPanel(), "");
  // The hatchback's parts, each by a finger on its button: the ray from the camera finds it.
  for (const char* part : {"FrontBumper", "RearBumper", "RoofRack", "MudGuard"}) {
    glm::vec2 at = ButtonOnScreen(part);
    Tap(ButtonOnScreen(part));
    EXPECT_EQ(OpenPanel(), part);
  }
  // Sky above the vehicle, and a point beside a button: the open panel stays as it was.
  const glm::vec2 front = ButtonOnScreen("FrontBumper");
  EXPECT_FALSE(view_->TapAt({front.x, float(Input::screenHeight()) - 5.f}));
  EXPECT_FALSE(view_->TapAt(front + glm::vec2(60.f, 0.f)));
  Tap({front.x, float(Input::screenHeight()) - 5.f});
  EXPECT_EQ(OpenPanel(), "MudGuard");
  // A drag that starts on a button turns the view and opens nothing.
  Input::InjectTouchDown(0, front);
  Frames(1);
  for (int i = 1; i <= 10; ++i) {
    Input::InjectTouchMove(0, front + glm::vec2(8.f * float(i), 0.f));
    Frames(1);
  }
  Input::InjectTouchUp(0, front + glm::vec2(80.f, 0.f));
  Frames(2);
  EXPECT_EQ(OpenPanel(), "MudGuard");
}

TEST_F(GarageScreenTest, ThePickerStoresVehicleIDAndTheRowsFollowIt) {
  view_->TombolShowroomVehicle(1);
  Frames(2);
  EXPECT_EQ(StoredSettings::GetInt(keys::kVehicleID), 1);
  auto* mod = view_->vehicle->GetComponent<VehicleMod>();
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->VehicleID, 1);
  ASSERT_TRUE(Press("ShowOnly_Winch"));  // the pickup takes every part
  ASSERT_TRUE(Row("Winch", 0));
  EXPECT_EQ(Row("Winch", 0)->VehicleID, 1);
  EXPECT_EQ(Row("Winch", 0)->vehicleMod.get(), mod);
  // A part fitted now is stored for the pickup, not for the hatchback.
  ASSERT_TRUE(Press("TryVariant_Winch_2"));
  Row("Winch", 2)->setupAds = true;
  ASSERT_TRUE(Press("WatchAdToUnlock_Winch_2"));
  EXPECT_EQ(StoredSettings::GetInt(keys::PartUnlock("Winch", 2, 1)), keys::kUnlocked);
  EXPECT_TRUE(VariantShown("Winch", 2));

  // A motorbike takes no parts; an id outside the line-up changes nothing.
  view_->TombolShowroomVehicle(4);
  Frames(2);
  EXPECT_EQ(StoredSettings::GetInt(keys::kVehicleID), 4);
  for (std::string_view k : keys::kPartKeys) EXPECT_FALSE(Active("ShowOnly_" + std::string(k))) << k;
  for (int bad : {-1, content::VehicleCount()}) {
    view_->TombolShowroomVehicle(bad);
    EXPECT_EQ(StoredSettings::GetInt(keys::kVehicleID), 4) << bad;
  }
}

TEST_F(GarageScreenTest, ClosingTheGaragePutsBackWhatWasOnlyPreviewed) {
  // A front bumper owned and fitted; another one tried over it.
  StoredSettings::SetInt(keys::PartUnlock("FrontBumper", 2, 0), keys::kUnlocked);
  StoredSettings::SetInt(keys::PartSelected("FrontBumper", 0), 2);
  view_->TombolCloseGarage();
  view_->TombolOpenGarage();
  Frames(2);
  ASSERT_TRUE(VariantShown("FrontBumper", 2));
  ASSERT_TRUE(Press("ShowOnly_FrontBumper"));
  ASSERT_TRUE(Press("TryVariant_FrontBumper_1"));
  ASSERT_TRUE(Press("ShowOnly_RearBumper"));
  ASSERT_TRUE(Press("TryVariant_RearBumper_0"));
  ASSERT_TRUE(VariantShown("FrontBumper", 1));

  // A design tried on the body, and a frame tried on the screen's corners.
  auto* livery = FindObjectOfType<LiveryReadyManager>(true);
  ASSERT_TRUE(livery);
  const auto body = content::VehicleBodyMaterial(0);
  const auto ownPaint = content::VehicleLivery(0);
  ASSERT_EQ(body->mainTexture, ownPaint);
  livery->TombolChangeLivery(3);
  ASSERT_NE(body->mainTexture, ownPaint);
  ImageModManager* corners = ImageModManager::Instance();
  ASSERT_TRUE(corners);
  const auto noFrame = corners->AtasKiri->sprite;
  ASSERT_TRUE(Press("TombolFrameSet"));
  ASSERT_TRUE(Press("TryVariant_Frame_4"));
  ASSERT_NE(corners->BawahKanan->sprite, noFrame);

  view_->TombolCloseGarage();
  Frames(2);
  EXPECT_TRUE(VariantShown("FrontBumper", 2));
  EXPECT_FALSE(VariantShown("FrontBumper", 1));
  EXPECT_FALSE(VariantShown("RearBumper", 0));
  EXPECT_EQ(body->mainTexture, ownPaint);
  EXPECT_EQ(corners->BawahKanan->sprite, noFrame);
  EXPECT_FALSE(StoredSettings::HasKey(keys::LiveryReady(0)));
  EXPECT_FALSE(StoredSettings::HasKey("Frame_v4"));

  // A design that was taken is what comes back.
  StoredSettings::SetInt(keys::LiveryReady(0), 5);
  view_->TombolOpenGarage();
  livery->TombolChangeLivery(7);
  view_->TombolCloseGarage();
  EXPECT_EQ(body->mainTexture, livery->DesignLivery[5]);
}

}  // namespace
}  // namespace pelangi
