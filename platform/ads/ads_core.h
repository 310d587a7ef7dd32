// Inside the advertising SDK: the shared state, the frame timing and the screens.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine/engine_loop.h"

namespace pelangi::ads {

enum class AdFormat { AppOpen, Interstitial, Rewarded };
const char* FormatName(AdFormat f);  // "app_open", "interstitial", "rewarded"

enum class AdLifecycle { Loaded, Showing, Shown, Destroyed };

struct FullScreenAd::Impl {
  AdFormat format = AdFormat::AppOpen;
  std::string unitId;
  ResponseInfo response;
  Clock::TimePoint loadTime{};
  MobileAds::Creative creative;
  bool testAd = false;
  AdLifecycle state = AdLifecycle::Loaded;
  Reward reward;
  AdValue paid;
  std::function<void(Reward)> onReward;
  int registryId = 0;
  uint64_t generation = 0;  // the SDK generation it was served in (Reset forgets older ones)
  FullScreenAd* owner = nullptr;
};

// What the full-screen ad screen shows; rebuilt each frame while an ad is up.
struct AdScreen {
  AdFormat format = AdFormat::AppOpen;
  std::shared_ptr<Texture2D> image;
  bool testAd = false;
  bool closable = false;      // the close button is shown
  std::string countdown;      // "" when there is nothing to count
  bool rewardEarned = false;  // rewarded: the countdown completed
};

// Draws the SDK's screens. The interface implementation registers itself; without one (a
// build with no interface layer) nothing is drawn and only the logic runs.
class Screens {
 public:
  virtual ~Screens() = default;
  virtual void ShowAd(const AdScreen& screen) = 0;
  virtual void UpdateAd(const AdScreen& screen) = 0;
  virtual void HideAd() = 0;
  virtual void ShowConsent(bool underAge) = 0;
  virtual void HideConsent() = 0;
  virtual void ShowInspector(const std::vector<AdUnitState>& rows) = 0;
  virtual void UpdateInspector(const std::vector<AdUnitState>& rows) = 0;
  virtual void HideInspector() = 0;
  // Whether the screen objects still exist (an engine reset destroys them).
  virtual bool AdScreenAlive() const = 0;
  virtual bool ConsentScreenAlive() const = 0;
  virtual bool InspectorAlive() const = 0;
};
void SetScreens(Screens* screens);  // not owned
Screens* GetScreens();

// The SDK's frame-driven state. One per process; MobileAds::Reset starts a new generation.
class Core : public EngineSystem {
 public:
  static Core& Get();  // installs the engine system on first use

  // Runs fn in a later frame, after `seconds` of game time (0: the next frame).
  void After(double seconds, std::function<void()> fn);
  // Runs fn in the next frame's ad step, in order: how events reach the game.
  void Defer(std::function<void()> fn);
  // Hands a worker thread's result to the main thread, dropped if the SDK was reset meanwhile.
  void PostFromAnyThread(std::function<void()> fn);

  // Inspector registry.
  int Register(AdFormat f, const std::string& unitId);
  void UpdateEntry(int id, const std::string& state, const std::string& detail = {});

  // Full-screen ad flow.
  void Show(const std::shared_ptr<FullScreenAd>& ad, std::function<void(Reward)> onReward);
  void Destroy(FullScreenAd::Impl& impl);
  bool PressClose();         // the close button; false while it is not offered
  void PressCreative();      // a tap on the creative
  void ConsentChoice(bool agree);
  void CloseInspector();
  bool fullScreenUp() const;
  bool adShowing() const { return showing_ != nullptr; }

  // Load flow shared by the three formats; make builds the public ad object.
  using Make = std::function<std::shared_ptr<FullScreenAd>(std::unique_ptr<FullScreenAd::Impl>)>;
  using Deliver = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<LoadAdError>)>;
  void Load(AdFormat f, const std::string& unitId, const AdRequest& request, Make make, Deliver deliver);

  void SetPaused(bool paused);

  // Consent form presentation (the logic lives in ads_consent.cpp).
  std::function<void(bool agree)> onConsentChoice;
  bool consentUp = false;

  void ResetAll();

  AdsSettings settings;
  bool settingsLoaded = false;
  uint64_t generation = 1;
  double now = 0;  // game time seen by the SDK, seconds
  std::mt19937 fillRng{1};
  RequestConfiguration requestConfig;
  bool mainThreadEvents = false;
  bool pauseWhileFullScreen = false;
  bool paused = false;
  Event<bool> pauseChanged;
  // The app-state notifier's subscribers, fed by one engine app-state listener (installed with
  // the first subscriber, and again after a reset).
  Event<AppState> appStateChanged;
  Subscription appStateFeed;  // the app-state notifications, taken on first use

  // Initialization.
  enum class InitState { None, Running, Done } initState = InitState::None;
  std::shared_ptr<InitializationStatus> initStatus;
  std::vector<std::function<void(std::shared_ptr<InitializationStatus>)>> initWaiters;

  // Inspector.
  std::function<void(std::optional<AdError>)> inspectorClosed;
  bool inspectorUp = false;

  // Creatives.
  MobileAds::CreativeFetcher fetcher;
  std::string creativeServer;
  bool creativeServerSet = false;
  uint64_t servedCount = 0;

  std::vector<AdUnitState> registry;
  std::vector<int> registryIds;
  int nextRegistryId = 0;

  void BeginFrame() override;
  void LateFrame() override;
  void EnsureSettings();

 private:
  struct Timer {
    double due;
    uint64_t order;
    uint64_t generation;
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;
  uint64_t timerOrder_ = 0;
  std::deque<std::pair<uint64_t, std::function<void()>>> deferred_;

  void AdvanceShown(float dt);
  void FinishShow(bool destroyed);
  AdScreen BuildScreen() const;
  std::shared_ptr<FullScreenAd> showing_;
  float shownFor_ = 0;
  float mutedVolume_ = 1.f;
  bool rewardGiven_ = false;
};

// Default creative source: the account service when a server is set, else drawn in code.
void DefaultFetch(const MobileAds::CreativeRequest& req, const std::string& server,
                  std::function<void(std::optional<MobileAds::Creative>, std::optional<AdError>)> done);

// MD5 of this machine's identifier, as 32 hex digits.
std::string MachineDigest(bool upper);

}  // namespace pelangi::ads
