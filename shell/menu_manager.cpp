/*
 * Runs the main menu around one number, CharacterID, the index of the character on show. Paging
 * changes it in memory, rebuilds the model and picks the select or buy button from the stored
 * unlocks, but saves nothing. A rewarded ad and a coin purchase both lead to SelectCar, which
 * writes the unlock and the choice together. OnCreate has to run before OnStart, since it stores
 * the first choice that OnStart reads. The play buttons store the mode and leave the scene change
 * to SceneLoading.
 */
#include "shell/menu_manager.h"

#include <cstdlib>
#include <string_view>

#include "ads/config.h"
#include "platform/engine.h"
#include "shell/build_settings.h"
#include "shell/coins.h"
#include "shell/loading_manager.h"
#include "shell/settings_keys.h"
#include "shell/unlock_celebration.h"
#include "shell/sound_manager.h"

namespace pelangi {

namespace {
bool Unlocked(const std::string& key) { return StoredSettings::GetInt(key) == keys::kUnlocked; }
void SetActive(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

// The class declares _rewardedAd before rewardedPlacement_, so it already exists when it is passed
// here; swapping the two members would break that.
MenuManager::MenuManager()
    : rewardedPlacement_(_rewardedAd, Config::Rewarded,
                         {.loadFailed = [](const ads::LoadAdError&) { Log::Error("Rewarded ad failed to load"); },
                          .loadedNothing = [] { Log::Error("Rewarded load event fired with null ad"); },
                          .closed = [] { Log::Message("Rewarded ad full screen content closed."); },
                          .reload = [this] { LoadRewardedAd(); }}) {}

void MenuManager::OnCreate() {
  if (!setupAds) LoadRewardedAd();
  InitializedPlayer();
}

// The flag is static, so only the first menu of a run gets past it: that one puts the choice back
// to character 0 and unlocks it, while a menu opened again after playing keeps the stored choice.
void MenuManager::InitializedPlayer() {
  if (isInitialized) return;
  StoredSettings::SetInt(keys::kCharacterID, 0);
  StoredSettings::SetInt(keys::Character(0), keys::kUnlocked);
  isInitialized = true;
}

void MenuManager::OnStart() {
  Time::targetFrameRate = 60;
  Time::qualityLevel = 3;
  CharacterID = StoredSettings::GetInt(keys::kCharacterID);
  if (CharacterID < 0 || CharacterID > lastIndex()) {
    // A stored index beyond today's list (a list shortened since) shows the first character.
    Log::Warning(Format("Stored CharacterID {0} is outside the {1} characters; showing 0",
                        CharacterID, characters.size()));
    // Only the field is corrected; the stored index stays as it was, which is why TombolMyStudent
    // checks the range again.
    CharacterID = 0;
  }
  ShowCharacter();
  UpdatePaging();
}

bool MenuManager::DebugKeysEnabled() {
  const char* v = std::getenv("PELANGI_DEBUG_KEYS");
  return v && std::string_view(v) == "1";
}

void MenuManager::OnFrame() {
  // A developer's key: on a desktop a player has a keyboard too, and an "h" typed into a name
  // must never wipe every unlock.
  if (Input::GetKeyDown(Key::H) && DebugKeysEnabled() && !TouchKeyboard::visible()) {
    StoredSettings::DeleteAll();
    Log::Message("Debug key H: deleted all stored settings");
  }
}

void MenuManager::ShowCharacter() {
  if (Player) Destroy(Player.get());
  // Cleared at once so that Player is empty, not left on the removed model, when the index has no
  // template to build from.
  Player.reset();
  if (CharacterID >= 0 && CharacterID <= lastIndex() && characters[size_t(CharacterID)]) {
    glm::vec3 pos = SpawnPoint ? SpawnPoint->position() : glm::vec3(0.f);
    glm::quat rot = SpawnPoint ? SpawnPoint->rotation() : glm::quat(1, 0, 0, 0);
    // On the spot, so the student turns with whatever carries it (the showroom's turntable).
    Player = Instantiate(*characters[size_t(CharacterID)], pos, rot, SpawnPoint.get());
  }
  if (CarNumber) CarNumber->text = std::to_string(CharacterID);
}

void MenuManager::ShowAvailability(bool available) {
  SetActive(SelectButton, available);
  SetActive(BuyButton, !available);
}

// Hides the button that would lead past an end: of 5 characters, index 0 has no previous and index
// 4 no next.
void MenuManager::UpdatePaging() {
  SetActive(PrefButton, CharacterID != 0);
  SetActive(NextButton, CharacterID != lastIndex());
}

void MenuManager::TombolHome() {
  SetActive(homePanel, true);
  SetActive(garagePanel, false);
  SoundManager::playClick();
}
void MenuManager::TombolGarage() {
  SetActive(homePanel, false);
  SetActive(garagePanel, true);
  SoundManager::playClick();
}
void MenuManager::TombolScene() {
  SetActive(garagePanel, false);
  SetActive(scenePanel, true);
  SoundManager::playClick();
}
void MenuManager::TombolBackToGarage() {
  SetActive(garagePanel, true);
  SetActive(scenePanel, false);
  SoundManager::playClick();
}

void MenuManager::NextCar() {
  // Stops at the last character instead of wrapping round. An empty list returns here too, since
  // lastIndex() is then -1.
  if (CharacterID >= lastIndex()) return;
  ++CharacterID;
  ShowCharacter();
  SoundManager::playClick();
  ShowAvailability(Unlocked(keys::Character(CharacterID)) ||
                   Unlocked(keys::CharacterDR(CharacterID)) || setupAds);
  UpdatePaging();
}

void MenuManager::PrevCar() {
  if (CharacterID <= 0) return;
  --CharacterID;
  ShowCharacter();
  SoundManager::playClick();
  ShowAvailability(Unlocked(keys::Character(CharacterID)) || setupAds);
  UpdatePaging();
}

// Writes the unlock without asking, so callers must come here only for a character that is owned
// or has just been earned.
void MenuManager::SelectCar() {
  StoredSettings::SetInt(keys::kCharacterID, CharacterID);
  StoredSettings::SetInt(keys::Character(CharacterID), keys::kUnlocked);
  // The shown character is owned now: offer select, not another advertisement.
  ShowAvailability(true);
  TombolGarage();
  SoundManager::playClick();
}

void MenuManager::NoSelectCar() {
  CharacterID = StoredSettings::GetInt(keys::kCharacterID);
  ShowAvailability(Unlocked(keys::Character(CharacterID)) || setupAds);
}

void MenuManager::TombolMyStudent() {
  NoSelectCar();
  if (CharacterID < 0 || CharacterID > lastIndex()) {
    CharacterID = 0;  // a stored index beyond today's list, as at start
    // NoSelectCar set the buttons for the index that was out of range, so they are worked out
    // again for character 0.
    ShowAvailability(Unlocked(keys::Character(0)) || setupAds);
  }
  ShowCharacter();
  UpdatePaging();
  SoundManager::playClick();
}

void MenuManager::BuyCar() {
  StoredSettings::SetInt(keys::Character(CharacterID), keys::kUnlocked);
  SoundManager::playClick();
}

void MenuManager::TombolPlay() {
  SceneLoading::LoadPlay();
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
}

void MenuManager::TombolPlayMultiplayer() {
  // Stored before the load begins, because GameType in the play scene picks its objects by this
  // value as it wakes.
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  SceneLoading::LoadPlay();
}

void MenuManager::TombolrewardedPlayer() {
  SoundManager::playClick();
  ShowRewardedAd();
  rewardedPlayer = true;
}

void MenuManager::TombolCoinsPlayer() {
  SoundManager::playClick();
  // The callbacks hold a Ref and test it instead of capturing this, so one that runs after the
  // menu is gone does nothing.
  Ref<MenuManager> self = this;
  const auto result = Coins::Buy(
      CoinItem::Student, Format("student {0}", CharacterID),
      [self] { if (self) self->SelectCar(); },
      [self] { if (self) self->ShowAvailability(Unlocked(keys::Character(self->CharacterID))); });
  if (result == Coins::Result::Bought) UnlockCelebration::Celebrate();
}

void MenuManager::LoadRewardedAd() {
  // The old ad is let go before the next one is requested; the reload callback comes through here
  // as well.
  if (_rewardedAd) DestroyRewardedAd();
  rewardedPlacement_.Load();
}

void MenuManager::ShowRewardedAd() {
  if (rewardedPlacement_.ready()) {
    // The callback runs when the reward is granted, and unlocks whichever character CharacterID
    // names at that moment.
    rewardedPlacement_.Show([this](ads::Reward) {
      Log::Message("Rewarded ad granted");
      SoundManager::playClick();
      rewardedPlayer = false;
      SelectCar();
      UnlockCelebration::Celebrate();
    });
    return;
  }
  Log::Error("Rewarded ad is not ready yet.");
  SetActive(AdsNotReady, true);
}

void MenuManager::DestroyRewardedAd() {
  if (!_rewardedAd) return;
  Log::Message("Destroying rewarded ad.");
  rewardedPlacement_.Destroy();
}

void MenuManager::TombolTiktok() {
  App::OpenURL(build::kTiktokUrl);
  SoundManager::playClick();
}
void MenuManager::TombolYoutube() {
  App::OpenURL(build::kYoutubeUrl);
  SoundManager::playClick();
}
void MenuManager::TombolInstagram() {
  App::OpenURL(build::kInstagramUrl);
  SoundManager::playClick();
}
void MenuManager::TombolMore() {
  App::OpenURL(std::string("https://play.google.com/store/apps/developer?id=") +
               build::kStoreDeveloperId);
  SoundManager::playClick();
}
void MenuManager::TombolRate() {
  // The market scheme opens the store app itself on Android, at this game's page.
  App::OpenURL(std::string("market://details?id=") + build::kApplicationId);
  SoundManager::playClick();
}

}  // namespace pelangi
