/*
 * Plays a short unlock overlay on a canvas that is built on the first call and reused while it
 * lives. Celebrate wakes that object, stops a run still under way and starts Show, which keeps the
 * overlay transparent until no full-screen ad is up or the wait runs out. Show then plays the
 * sound and drives opacity, banner scale and confetti from one elapsed time. At the end it
 * switches the object off, ready for the next call.
 */
#include "shell/unlock_celebration.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ads.h"
#include "shell/feedback_sounds.h"

namespace pelangi {
namespace {

constexpr int kSortOrder = 900;  // over every screen of the game, under the ad overlay
constexpr int kConfetti = 18;
constexpr float kBannerY = 190.f;           // above the middle, clear of what was unlocked
constexpr float kWaitForAdSeconds = 120.f;  // an ad left open longer: celebrate anyway

const Color kConfettiColors[] = {{1.f, 0.78f, 0.2f, 1.f},
                                 {0.95f, 0.38f, 0.45f, 1.f},
                                 {0.36f, 0.62f, 0.95f, 1.f},
                                 {0.42f, 0.78f, 0.36f, 1.f},
                                 {0.75f, 0.45f, 0.95f, 1.f}};

// Gives 0 at t = 0 and 1 at t = 1, with a peak of about 1.12 near t = 0.56. The banner's scale,
// 0.4 plus 0.6 times this, therefore grows from 0.4 to about 1.07 and ends at 1.
float EaseOutBack(float t) {  // overshoots a little, then settles: a pop
  const float c = 1.9f;
  t -= 1.f;
  return 1.f + (c + 1.f) * t * t * t + c * t * t;
}

UnlockCelebration* Build() {
  GameObject* canvas = Widgets::CreateCanvas("UnlockCelebration", kSortOrder);
  auto* group = canvas->AddComponent<CanvasGroup>();
  group->blocksRaycasts = false;  // the player can go on tapping underneath
  group->interactable = false;
  auto* c = canvas->AddComponent<UnlockCelebration>();
  c->group = group;

  for (int i = 0; i < kConfetti; ++i) {
    // The 5 has to match the length of kConfettiColors; a larger number would read past its end.
    Image* bit = Widgets::CreateImage("Confetti_" + std::to_string(i), canvas->transform(),
                                      kConfettiColors[i % 5],
                                      i % 3 == 0 ? Resources::Load<Sprite>("UI/Circle") : nullptr);
    bit->raycastTarget = false;
    bit->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, kBannerY},
                                  i % 3 == 0 ? glm::vec2(22.f) : glm::vec2(14.f, 26.f));
    c->confetti.push_back(bit->rectTransform());
  }
  // Over the confetti, which bursts out from behind it.
  Image* banner =
      Widgets::CreateImage("UnlockBanner", canvas->transform(), Color(1.f, 0.78f, 0.2f, 1.f),
                           Resources::Load<Sprite>("UI/Panel"));
  if (banner->sprite) banner->type = ImageType::Sliced;
  banner->raycastTarget = false;
  RectTransform* rt = banner->rectTransform();
  rt->SetRect({0.5f, 0.5f}, {0.f, kBannerY}, {560.f, 150.f});
  Text* text = Widgets::CreateText("UnlockText", banner->transform(), UnlockCelebration::kText, 64,
                                   TextAnchor::MiddleCenter, Color(0.13f, 0.13f, 0.2f, 1.f));
  text->fontStyle = FontStyle::Bold;
  text->raycastTarget = false;
  text->rectTransform()->SetFullStretch();
  c->banner = rt;
  canvas->SetActive(false);
  return c;
}

}  // namespace

void UnlockCelebration::Celebrate() {
  UnlockCelebration* c = current_.get();
  // The reference is null before the first call and again once the canvas has been destroyed; both
  // build a new one.
  if (!c) current_ = c = Build();
  c->gameObject()->SetActive(true);
  // Two runs at once would both write the opacity and positions, and the older would switch the
  // object off in the middle of the newer.
  if (!c->running_.done()) c->StopRoutine(c->running_);
  c->running_ = c->StartRoutine(c->Show());
}

Routine UnlockCelebration::Show() {
  showing_ = false;
  if (group) group->alpha = 0.f;
  // The reward arrives while the ad still covers the screen.
  const double waitUntil = Time::time + kWaitForAdSeconds;
  co_await Until{
      [waitUntil] { return !ads::MobileAds::IsFullScreenUp() || Time::time > waitUntil; }};
  showing_ = true;
  FeedbackSounds::Play(FeedbackSounds::Cue::Unlock);
  const float popSeconds = 0.28f, fadeFrom = kShowSeconds - 0.45f;
  for (float t = 0.f; t < kShowSeconds; t += Time::deltaTime) {
    // Opaque up to 1.55 s, then linear to zero: at 1.775 s the opacity is 0.5.
    if (group)
      group->alpha = t < fadeFrom ? 1.f : std::clamp(1.f - (t - fadeFrom) / 0.45f, 0.f, 1.f);
    if (banner) {
      const float s = t < popSeconds ? 0.4f + 0.6f * EaseOutBack(t / popSeconds) : 1.f;
      banner->transform()->SetLocalScale(glm::vec3(s, s, 1.f));
    }
    // Confetti bursts out of the banner and falls, each piece turning as it goes.
    for (size_t i = 0; i < confetti.size(); ++i) {
      RectTransform* bit = confetti[i].get();
      if (!bit) continue;
      // Spreads the pieces evenly round a circle; the 0.3 turns the whole ring, so with 18 pieces
      // the first leaves at 6 degrees.
      const float a = 6.2831853f * (float(i) + 0.3f) / float(confetti.size());
      const float speed = 520.f + 160.f * float(i % 4);
      const glm::vec2 v(std::cos(a) * speed, std::sin(a) * speed * 0.75f + 260.f);
      // The position is computed from t alone, not added up per frame, so the path is the same at
      // any frame rate.
      bit->anchoredPosition =
          glm::vec2(0.f, kBannerY) + v * t + glm::vec2(0.f, -0.5f * 900.f * t * t);
      bit->transform()->SetLocalEulerAngles(
          {0.f, 0.f, float(i) * 40.f + t * (200.f + 30.f * float(i))});
    }
    co_await NextFrame{};
  }
  showing_ = false;
  gameObject()->SetActive(false);
}

}  // namespace pelangi
