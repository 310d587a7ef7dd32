#include "content/scenes/menu/garage_frame_corners.h"

#include "content/assets/frames.h"
#include "content/templates/ui_helpers.h"
#include "customization/image_mod.h"

namespace pelangi::content {
namespace {
constexpr float kCornerSize = 170.f;  // reference pixels: clear of the buttons in the corners
}  // namespace

void BuildFrameCorners() {
  // Above every screen, under the ad overlay; the corners take no taps.
  GameObject* canvas = Widgets::CreateCanvas("FrameCorners", 650);
  canvas->SetActive(false);  // the manager reads its corners when it wakes
  auto* manager = canvas->AddComponent<ImageModManager>();
  struct Corner {
    const char* name;
    glm::vec2 anchor;
    glm::vec3 flip;
    Ref<Image> ImageModManager::*field;
  };
  const Corner corners[] = {{"AtasKiri", {0.f, 1.f}, {1, 1, 1}, &ImageModManager::AtasKiri},
                            {"AtasKanan", {1.f, 1.f}, {-1, 1, 1}, &ImageModManager::AtasKanan},
                            {"BawahKiri", {0.f, 0.f}, {1, -1, 1}, &ImageModManager::BawahKiri},
                            {"BawahKanan", {1.f, 0.f}, {-1, -1, 1}, &ImageModManager::BawahKanan}};
  for (const Corner& c : corners) {
    Image* img = Widgets::CreateImage(c.name, canvas->transform(), kWhite, NoFrameSprite());
    img->raycastTarget = false;
    // One corner piece drawn for the top left, mirrored into the others about its own centre
    // (a mirror about the screen corner would throw it off the screen).
    const glm::vec2 inward{c.anchor.x == 0.f ? 1.f : -1.f, c.anchor.y == 0.f ? 1.f : -1.f};
    RT(img)->SetRect(c.anchor, inward * (kCornerSize * 0.5f), glm::vec2(kCornerSize), glm::vec2(0.5f));
    img->transform()->SetLocalScale(c.flip);
    manager->*c.field = img;
  }
  canvas->SetActive(true);
}

}  // namespace pelangi::content
