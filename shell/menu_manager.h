// The main menu: three panels, the showroom of characters to page through, select or unlock
// with a rewarded advertisement, the play buttons and the maker's links.
#pragma once
#include <memory>
#include <vector>

#include "ads/ad_placement.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class MenuManager : public Behaviour {
 public:
  bool setupAds = false;
  Ref<GameObject> homePanel, garagePanel, scenePanel;
  Ref<GameObject> Player;
  Ref<GameObject> PrefButton, NextButton;
  Ref<GameObject> SelectButton, BuyButton;
  Ref<GameObject> AdsNotReady;
  Ref<Text> CarNumber;
  Ref<Transform> SpawnPoint;
  int CharacterID = 0;
  std::vector<std::shared_ptr<Template>> characters;
  static inline bool isInitialized = false;
  std::shared_ptr<ads::RewardedAd> _rewardedAd;
  bool rewardedPlayer = false;

  MenuManager();
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  void TombolHome();
  void TombolGarage();
  void TombolScene();
  void TombolBackToGarage();
  void InitializedPlayer();
  void NextCar();
  void PrevCar();
  void SelectCar();
  void NoSelectCar();
  // The "MY STUDENT" button: NoSelectCar, then the showroom shows that student again with its
  // number and paging buttons (NoSelectCar alone leaves the shown model as it is).
  void TombolMyStudent();
  void BuyCar();
  void TombolPlay();
  void TombolPlayMultiplayer();
  void TombolrewardedPlayer();
  void TombolCoinsPlayer();  // unlock the shown character with coins, as the reward does
  void LoadRewardedAd();
  void ShowRewardedAd();
  void DestroyRewardedAd();
  void TombolTiktok();
  void TombolYoutube();
  void TombolInstagram();
  void TombolMore();
  void TombolRate();

  // The H key wipes the stored settings only in a developer's run (PELANGI_DEBUG_KEYS=1).
  static bool DebugKeysEnabled();

  // The menu of the current scene, or null; customization rows copy its setupAds.
  static MenuManager* Find() { return FindObjectOfType<MenuManager>(); }

 private:
  int lastIndex() const { return int(characters.size()) - 1; }
  void ShowCharacter();
  void ShowAvailability(bool available);
  void UpdatePaging();
  AdPlacement<ads::RewardedAd> rewardedPlacement_;
};

}  // namespace pelangi
