// The full-screen formats: app-open, interstitial and rewarded ads, and the flow of one ad on
// screen (opened, the close button or the reward countdown, closed).
#include <cmath>

#include "platform/ads/ads_core.h"
#include "platform/engine/format.h"

namespace pelangi::ads {

// Takes one full-screen ad from Show to closed. Show accepts an ad only in the Loaded state and
// makes it showing_, AdvanceShown adds elapsed time and grants the reward, and FinishShow ends it
// for both PressClose and Destroy. BuildScreen turns the shared state (showing_, shownFor_,
// rewardGiven_) into what the screen draws, and PressClose asks it too, so the drawn button and
// the rule behind it agree. Events for the game go through Defer, with the shared pointer captured
// so the ad outlives them. The public ad classes below pass their loads and shows on to Core.
AdScreen Core::BuildScreen() const {
  AdScreen s;
  if (!showing_) return s;
  auto& impl = *showing_->impl();
  s.format = impl.format;
  s.image = impl.creative.image;
  s.testAd = impl.testAd;
  switch (impl.format) {
    case AdFormat::AppOpen:
      s.closable = true;
      break;
    case AdFormat::Interstitial: {
      s.closable = shownFor_ + 1e-6f >= kInterstitialCloseDelay;
      // Rounds the time left up, so the last part of a second still reads 1. If the delay were 5
      // seconds and 3.2 had passed, the 1.8 left would read 2.
      if (!s.closable) s.countdown = Format("Close in {0}", int(std::ceil(kInterstitialCloseDelay - shownFor_ - 1e-6f)));
      break;
    }
    case AdFormat::Rewarded:
      // The player may leave before the reward is due. FinishShow then clears onReward, so the
      // callback is not called.
      s.closable = true;
      s.rewardEarned = rewardGiven_;
      s.countdown = rewardGiven_ ? std::string("Reward earned")
                                 : Format("Reward in {0}", int(std::ceil(kRewardDelay - shownFor_ - 1e-6f)));
      break;
  }
  return s;
}

void Core::Show(const std::shared_ptr<FullScreenAd>& ad, std::function<void(Reward)> onReward) {
  EnsureSettings();
  auto& impl = *ad->impl();
  auto fail = [this, ad](int code, std::string message) {
    AdError e{code, kErrorDomain, std::move(message)};
    // Deferred, so the game hears of the failure after Show has returned. Capturing ad keeps it
    // alive until then.
    Defer([ad, e] { ad->OnAdFullScreenContentFailed.Invoke(e); });
  };
  if (impl.generation != generation || impl.state == AdLifecycle::Destroyed)
    return fail(kErrorAlreadyShown, "The ad has been destroyed.");
  if (impl.state != AdLifecycle::Loaded) return fail(kErrorAlreadyShown, "The ad has already been shown.");
  // From here on a refusal leaves the state at Loaded, so the same ad can be shown later.
  if (fullScreenUp()) return fail(kErrorFullScreenBusy, "Another full-screen ad or form is on screen.");
  if (settings.showError) return fail(settings.showError->code, settings.showError->message);

  impl.state = AdLifecycle::Showing;
  impl.onReward = std::move(onReward);
  showing_ = ad;
  // Both values must be cleared before BuildScreen reads them, or the last ad's time would count
  // for this one.
  shownFor_ = 0;
  rewardGiven_ = false;
  UpdateEntry(impl.registryId, "showing");
  if (GetScreens()) GetScreens()->ShowAd(BuildScreen());
  SetPaused(true);
  AdValue paid = impl.paid;
  Defer([ad, paid] {
    ad->OnAdFullScreenContentOpened.Invoke();
    ad->OnAdImpressionRecorded.Invoke();
    ad->OnAdPaid.Invoke(paid);
  });
}

void Core::AdvanceShown(float dt) {
  if (!showing_) return;
  shownFor_ += dt;
  auto& impl = *showing_->impl();
  if (impl.format == AdFormat::Rewarded && !rewardGiven_ && shownFor_ + 1e-6f >= kRewardDelay) {
    rewardGiven_ = true;
    // Copied out because FinishShow may clear impl.onReward before the deferred call runs. An
    // earned reward still arrives when the player closes at once.
    auto cb = impl.onReward;
    Reward r = impl.reward;
    auto keep = showing_;
    if (cb) Defer([keep, cb, r] { cb(r); });
  }
  if (GetScreens()) GetScreens()->UpdateAd(BuildScreen());
}

void Core::FinishShow(bool destroyed) {
  auto ad = std::move(showing_);
  showing_.reset();
  if (!ad) return;
  auto& impl = *ad->impl();
  impl.state = destroyed ? AdLifecycle::Destroyed : AdLifecycle::Shown;
  impl.onReward = nullptr;
  UpdateEntry(impl.registryId, destroyed ? "destroyed" : "shown");
  if (GetScreens()) GetScreens()->HideAd();
  SetPaused(false);
  Defer([ad] { ad->OnAdFullScreenContentClosed.Invoke(); });
}

bool Core::PressClose() {
  if (!showing_) return false;
  if (!BuildScreen().closable) return false;  // the button is hidden until then
  FinishShow(false);
  return true;
}

void Core::PressCreative() {
  if (!showing_) return;
  auto ad = showing_;
  Defer([ad] { ad->OnAdClicked.Invoke(); });
}

void Core::Destroy(FullScreenAd::Impl& impl) {
  if (impl.state == AdLifecycle::Destroyed) return;
  // The address check makes sure the ad being ended is the one on screen. FinishShow then does the
  // whole clean-up, including the Closed event.
  if (impl.state == AdLifecycle::Showing && showing_ && showing_->impl() == &impl) {
    FinishShow(true);
    return;
  }
  impl.state = AdLifecycle::Destroyed;
  impl.onReward = nullptr;
  if (impl.generation == generation) UpdateEntry(impl.registryId, "destroyed");
}

// ---- ads -------------------------------------------------------------------------------------

FullScreenAd::FullScreenAd(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FullScreenAd::~FullScreenAd() {
  // Dropped without Destroy(): the inspector shows it as released.
  if (impl_ && impl_->state == AdLifecycle::Loaded && impl_->generation == Core::Get().generation)
    Core::Get().UpdateEntry(impl_->registryId, "released");
}
bool FullScreenAd::CanShowAd() const {
  // True does not promise that Show succeeds: a busy screen and a configured show error are
  // checked only there.
  return impl_->state == AdLifecycle::Loaded && impl_->generation == Core::Get().generation;
}
void FullScreenAd::Destroy() { Core::Get().Destroy(*impl_); }
std::optional<ResponseInfo> FullScreenAd::GetResponseInfo() const { return impl_->response; }
const std::string& FullScreenAd::adUnitId() const { return impl_->unitId; }
Clock::TimePoint FullScreenAd::loadTime() const { return impl_->loadTime; }
bool FullScreenAd::isShowing() const { return impl_->state == AdLifecycle::Showing; }

void FullScreenAd::ShowInternal(std::function<void(Reward)> onReward) {
  // The SDK keeps the ad alive while it is on screen, whatever the game does with its handle.
  Core::Get().Show(shared_from_this(), std::move(onReward));
}

AppOpenAd::AppOpenAd(std::unique_ptr<Impl> impl) : FullScreenAd(std::move(impl)) {}
InterstitialAd::InterstitialAd(std::unique_ptr<Impl> impl) : FullScreenAd(std::move(impl)) {}
RewardedAd::RewardedAd(std::unique_ptr<Impl> impl) : FullScreenAd(std::move(impl)) {}

namespace {
template <class T>
Core::Make MakeOf() {
  return [](std::unique_ptr<FullScreenAd::Impl> impl) -> std::shared_ptr<FullScreenAd> {
    return std::make_shared<T>(std::move(impl));
  };
}
template <class T, class Cb>
Core::Deliver DeliverTo(Cb cb) {
  return [cb](std::shared_ptr<FullScreenAd> ad, std::optional<LoadAdError> err) {
    // The unchecked cast holds because each Load passes the same class to MakeOf and DeliverTo. A
    // failed load passes a null ad, which stays null through the cast.
    if (cb) cb(std::static_pointer_cast<T>(ad), std::move(err));
  };
}
}  // namespace

void AppOpenAd::Load(const std::string& adUnitId, const AdRequest& request, LoadCallback onLoaded) {
  Core::Get().Load(AdFormat::AppOpen, adUnitId, request, MakeOf<AppOpenAd>(), DeliverTo<AppOpenAd>(onLoaded));
}
void AppOpenAd::Show() { ShowInternal(nullptr); }

void InterstitialAd::Load(const std::string& adUnitId, const AdRequest& request, LoadCallback onLoaded) {
  Core::Get().Load(AdFormat::Interstitial, adUnitId, request, MakeOf<InterstitialAd>(),
                   DeliverTo<InterstitialAd>(onLoaded));
}
void InterstitialAd::Show() { ShowInternal(nullptr); }

void RewardedAd::Load(const std::string& adUnitId, const AdRequest& request, LoadCallback onLoaded) {
  Core::Get().Load(AdFormat::Rewarded, adUnitId, request, MakeOf<RewardedAd>(), DeliverTo<RewardedAd>(onLoaded));
}
void RewardedAd::Show(std::function<void(Reward)> onReward) { ShowInternal(std::move(onReward)); }
Reward RewardedAd::GetRewardItem() const { return impl()->reward; }
}  // namespace pelangi::ads
