// The screen's picture-frame corners in the real menu: hidden while no frame is chosen (four
// wholly transparent pictures would still be laid out and collected every frame), shown with a
// frame being tried or kept, and the kept one shown from the start of the next scene.
#include <gtest/gtest.h>

#include <string>

#include "content/scenes.h"
#include "customization/garage_view.h"
#include "customization/image_mod.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"
#include "tests/support/menu_fixture.h"

namespace pelangi {
namespace {

class FrameCornersTest : public testing::GameScreensTest {
 protected:
  // "1111" when all four corners are on show, "0000" when none is; "?" for a missing one.
  static std::string Shown() {
    ImageModManager* m = ImageModManager::Instance();
    if (!m) return "no manager";
    std::string out;
    for (Ref<Image>* img : {&m->AtasKiri, &m->AtasKanan, &m->BawahKiri, &m->BawahKanan})
      out += !*img ? '?' : (*img)->gameObject()->activeInHierarchy() ? '1' : '0';
    return out;
  }
};

TEST_F(FrameCornersTest, CornersShowOnlyWithAFrame) {
  LoadMenuPastFirstStart();
  EXPECT_EQ(Shown(), "0000") << "no frame chosen";
  auto* view = FindObjectOfType<GarageView>(true);
  ASSERT_TRUE(view);
  view->TombolOpenGarage();
  Frames(3);
  ASSERT_TRUE(Press("TombolFrameSet"));
  ASSERT_TRUE(Press("TryVariant_Frame_2"));
  EXPECT_EQ(Shown(), "1111") << "a frame tried";
  const auto tried = ImageModManager::Instance()->BawahKanan->sprite;
  EXPECT_EQ(tried, Resources::Load<Sprite>("Frame/2"));
  ASSERT_TRUE(Press("CancelPreview_Frame_2"));
  EXPECT_EQ(Shown(), "0000") << "the preview cancelled";
  EXPECT_EQ(ImageModManager::Instance()->AtasKiri->sprite, ImageModManager::Instance()->noFrameSprite());

  // A kept frame shows from the start of the next scene, and goes with its removal.
  StoredSettings::SetInt(keys::Frame(2), keys::kUnlocked);
  StoredSettings::SetInt(keys::kFrameSelected, 2);
  LoadMenuPastFirstStart();
  EXPECT_EQ(Shown(), "1111");
  EXPECT_EQ(ImageModManager::Instance()->AtasKanan->sprite, Resources::Load<Sprite>("Frame/2"));
  view = FindObjectOfType<GarageView>(true);
  ASSERT_TRUE(view);
  view->TombolOpenGarage();
  Frames(3);
  ASSERT_TRUE(Press("TombolFrameSet"));
  ASSERT_TRUE(Press("RemoveVariant_Frame_2"));
  EXPECT_EQ(Shown(), "0000") << "the frame removed";
  EXPECT_EQ(StoredSettings::GetInt(keys::kFrameSelected), -1);
}

}  // namespace
}  // namespace pelangi
