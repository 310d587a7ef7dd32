#include "character/card_display.h"

#include <algorithm>

namespace pelangi {

void CardDisplay::OnLateFrame() {
  Image* image = card.get();
  if (!image) return;
  if (image->sprite != shown_) {
    shown_ = image->sprite;
    popAge_ = 0.f;
  }
  // No picture yet: an empty image would draw as a white box.
  if (image->enabled() != bool(shown_)) image->SetEnabled(bool(shown_));
  popAge_ += Time::deltaTime;
  const float t = popSeconds > 0.f ? std::clamp(popAge_ / popSeconds, 0.f, 1.f) : 1.f;
  const float grow = 0.6f + 0.4f * (1.f - (1.f - t) * (1.f - t));  // eases out
  image->transform()->SetLocalScale(glm::vec3(grow));
}

}  // namespace pelangi
