// One full-screen ad slot and its cycle: load, reload when the shown ad closes, show when ready.
// Every placement of the game (app-open, interstitial, the rewarded gateways and the plain
// rewarded placement, the menu's own rewarded ad) is a component that owns one of these.
//
//   class Interstitial : public Behaviour {
//    public:
//     std::shared_ptr<ads::InterstitialAd> _interstitialAd;   // the held ad lives in the component
//    private:
//     AdPlacement<ads::InterstitialAd> placement_{_interstitialAd, Config::Interstitial, {
//         .loadFailed = [](const ads::LoadAdError& e) { Log::Error("... " + e.GetMessage()); },
//         .closed = [] { Log::Message("... closed."); },
//         .reload = [this] { LoadAd(); }}};
//   };
//   void Interstitial::LoadAd() { if (_interstitialAd) DestroyAd(); placement_.Load(); }
//   void Interstitial::ShowAd() { if (placement_.ready()) placement_.Show(); else Log::Error(...); }
//
// Load() asks the SDK for a new ad and leaves the held one alone (a placement that replaces its
// ad destroys the old one first, through Destroy()). When an ad arrives it becomes the held one,
// the placement subscribes to its closed and failed-to-open events, and `loaded` runs (the
// component subscribes to more of the ad's events there, through Own). When the shown ad closes,
// `closed` runs, then `reload` (Load() when none is given). A failed load or a failure to open
// changes nothing and retries nothing.
//
// Handlers run on the main thread. The placement ends every subscription and drops any answer
// still in flight when it is destroyed with its component, so no handler reaches a destroyed
// component; handlers may therefore capture `this` of the owner.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads.h"

namespace pelangi {

template <class Ad>
class AdPlacement {
 public:
  struct Handlers {
    std::function<void(const ads::LoadAdError&)> loadFailed = nullptr;       // the load's error
    std::function<void()> loadedNothing = nullptr;                           // neither an ad nor an error
    std::function<void(const std::shared_ptr<Ad>&)> loaded = nullptr;        // the ad is now held
    std::function<void()> closed = nullptr;                                  // before the reload
    std::function<void(const std::optional<ads::AdError>&)> failedToOpen = nullptr;
    std::function<void()> reload = nullptr;                                  // null: Load()
  };

  AdPlacement(std::shared_ptr<Ad>& held, std::string adUnitId, Handlers handlers)
      : held_(held), unitId_(std::move(adUnitId)), handlers_(std::move(handlers)) {}
  AdPlacement(const AdPlacement&) = delete;
  AdPlacement& operator=(const AdPlacement&) = delete;

  const std::string& adUnitId() const { return unitId_; }

  // Starts loading an ad with an empty request.
  void Load() {
    std::weak_ptr<int> alive = alive_;
    Ad::Load(unitId_, ads::AdRequest{},
             [this, alive](std::shared_ptr<Ad> ad, std::optional<ads::LoadAdError> error) {
               if (alive.expired()) return;  // the owner is gone
               if (error) {
                 if (handlers_.loadFailed) handlers_.loadFailed(*error);
               } else if (!ad) {
                 if (handlers_.loadedNothing) handlers_.loadedNothing();
               } else {
                 Hold(std::move(ad));
               }
             });
  }

  // Starts the SDK (once per process) and, when its start-up completes whatever the outcome,
  // runs the reload: for a placement whose first load waits for the SDK.
  void LoadAfterInitialization() {
    std::weak_ptr<int> alive = alive_;
    ads::MobileAds::Initialize([this, alive](std::shared_ptr<ads::InitializationStatus>) {
      if (!alive.expired()) Reload();
    });
  }

  // A held ad that the SDK says can be shown.
  bool ready() const { return held_ && held_->CanShowAd(); }

  // Shows the held ad; call when ready().
  void Show() {
    if (held_) held_->Show();
  }
  // A rewarded ad: onReward runs when the player has earned the reward (not after the owner is gone).
  void Show(std::function<void(ads::Reward)> onReward) {
    if (!held_) return;
    std::weak_ptr<int> alive = alive_;
    held_->Show([alive, onReward = std::move(onReward)](ads::Reward reward) {
      if (!alive.expired() && onReward) onReward(reward);
    });
  }

  // Destroys the held ad through the SDK and forgets it (and the subscriptions to it).
  void Destroy() {
    subscriptions_.clear();
    if (held_) held_->Destroy();
    held_.reset();
  }

  // Keeps a subscription to the held ad's events for as long as that ad is held.
  void Own(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

 private:
  void Hold(std::shared_ptr<Ad> ad) {
    subscriptions_.clear();  // the events of an ad this one replaces no longer reach us
    held_ = std::move(ad);
    Own(held_->OnAdFullScreenContentClosed.Subscribe([this] {
      if (handlers_.closed) handlers_.closed();
      Reload();
    }));
    Own(held_->OnAdFullScreenContentFailed.Subscribe([this](std::optional<ads::AdError> error) {
      if (handlers_.failedToOpen) handlers_.failedToOpen(error);
    }));
    if (handlers_.loaded) handlers_.loaded(held_);
  }

  void Reload() {
    if (handlers_.reload) handlers_.reload();
    else Load();
  }

  std::shared_ptr<Ad>& held_;
  std::string unitId_;
  Handlers handlers_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // load answers check it
};

}  // namespace pelangi
