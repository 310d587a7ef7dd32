/*
 * Creates one canvas per rewarded ad gateway, each with a hidden "not ready" dialog and the
 * gateway component on its root. The same template serves the four gateway types.
 */
#include "content/scenes/menu/rewarded_gateways.h"

#include "ads/rewarded_gateways.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

// The gateway's canvas sits above the menu and its panels; the ad itself is drawn by the SDK
// above everything.
constexpr int kGatewaySortOrder = 700;

// Gateway must be a component with a ModalAdsNotReady field that accepts a GameObject pointer. The
// name becomes the name of the root object.
template <class Gateway>
void BuildGateway(const char* name) {
  GameObject* root = Widgets::CreateCanvas(name, kGatewaySortOrder);
  // The modal is a child of the gateway's root, so it lives exactly where the gateway does and not
  // in the menu's canvas.
  GameObject* modal = FullPanel("ModalAdsNotReady", root->transform(), Color(0, 0, 0, 0.6f));
  Image* box = Widgets::CreateImage("ModalAdsNotReadyBox", modal->transform(), kWhite,
                                    Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  Place(RT(box), {0.5f, 0.5f}, {0, 0}, {560, 260});
  Text* msg = Widgets::CreateText("ModalAdsNotReadyText", box->transform(),
                                  "No advertisement is ready yet.\nPlease try again in a moment.", 28,
                                  TextAnchor::MiddleCenter, kInk);
  Place(RT(msg), {0.5f, 0.5f}, {0, 40}, {520, 120});
  Ref<GameObject> m = modal;
  MakeButton("ModalAdsNotReadyClose", box->transform(), "OK", {0.5f, 0.f}, {0, 24}, {180, 64}, kSun, [m] {
    if (m) m->SetActive(false);
    SoundManager::playClick();
  });
  modal->SetActive(false);
  // The component goes on the root, which stays active while the modal is hidden.
  root->AddComponent<Gateway>()->ModalAdsNotReady = modal;
}

}  // namespace

void BuildRewardedGateways() {
  BuildGateway<RewardedAdLivery>("RewardedAdLivery");
  BuildGateway<RewardedAdManager>("RewardedAdManager");
  BuildGateway<RewardedAnimation>("RewardedAnimation");
  BuildGateway<RewardedCard>("RewardedCard");
}

}  // namespace pelangi::content
