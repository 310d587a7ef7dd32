/*
 * Builds the loading canvas and hands its parts to the LoadingManager on the canvas root. The
 * panel carries a progress ring, a percentage, an info line and the title, while the fade image
 * and the ad object hang beside the panel under the same root. The manager's references are filled
 * last, once the objects exist.
 */
#include "content/scenes/menu/loading_screen.h"

#include "ads/app_open.h"
#include "ads/interstitial.h"
#include "content/templates/ui_helpers.h"
#include "shell/loading_manager.h"

namespace pelangi::content {

void BuildLoadingScreen(bool setupAds) {
  GameObject* root = Widgets::CreateCanvas("LoadingManager", 100);
  auto* lm = root->AddComponent<LoadingManager>();
  lm->setupAds = setupAds;

  GameObject* panel = FullPanel("LoadingPanel", root->transform(), Color(0.1f, 0.12f, 0.25f, 1));
  // The faint ring and the coloured one share sprite, place and size, so the filled part runs
  // exactly along the track.
  Image* ringBack = Widgets::CreateImage("RingBack", panel->transform(), Color(1, 1, 1, 0.15f),
                                         Resources::Load<Sprite>("UI/Ring"));
  Place(RT(ringBack), {0.5f, 0.5f}, {0, 40}, {220, 220});
  Image* circle = Widgets::CreateImage("circle", panel->transform(), kSun,
                                       Resources::Load<Sprite>("UI/Ring"));
  Place(RT(circle), {0.5f, 0.5f}, {0, 40}, {220, 220});
  // Radial fill from the top, clockwise: a fillAmount of 0.25 would colour the ring from twelve to
  // three o'clock. It starts at 0, matching the "0%" text.
  circle->type = ImageType::Filled;
  circle->fillMethod = FillMethod::Radial360;
  circle->fillOrigin = FillOrigin::Top;
  circle->fillClockwise = true;
  circle->fillAmount = 0.f;
  Text* percent = Widgets::CreateText("percent", panel->transform(), "0%", 40,
                                      TextAnchor::MiddleCenter, kWhite);
  Place(RT(percent), {0.5f, 0.5f}, {0, 40}, {200, 60});
  Text* info = Widgets::CreateText("loadingInfo", panel->transform(), "", 30,
                                   TextAnchor::MiddleCenter, kWhite);
  Place(RT(info), {0.5f, 0.5f}, {0, -120}, {600, 50});
  Text* title = Widgets::CreateText("LoadingTitle", panel->transform(), "Pelangi Town", 56,
                                    TextAnchor::MiddleCenter, kSun);
  title->fontStyle = FontStyle::Bold;
  Place(RT(title), {0.5f, 1.f}, {0, -90}, {800, 80});

  // Alpha 0 makes the fade invisible until something raises it.
  Image* fade = Widgets::CreateImage("screenFade", root->transform(), Color(0.05f, 0.05f, 0.1f, 0));
  RT(fade)->SetFullStretch();
  fade->raycastTarget = false;  // the overlay hides the change but never eats taps

  GameObject* adsObj = GameObject::Create("TavelinAds", root->transform());
  adsObj->AddComponent<AppOpen>();
  adsObj->AddComponent<Interstitial>();
  adsObj->SetActive(false);  // the loading screen switches it on when ads are on

  lm->TavelinAds = adsObj;
  lm->LoadingPanel = panel;
  lm->circle = circle;
  lm->percent = percent;
  lm->loadingInfo = info;
  lm->screenFade = fade;
}

}  // namespace pelangi::content
