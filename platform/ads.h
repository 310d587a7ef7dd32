// The advertising SDK and its consent form, as the game sees them.
//
// A mobile-ads style API: initialize once, load app-open / interstitial / rewarded ads by unit
// id, ask CanShowAd(), Show() them as a full-screen overlay above everything, and Destroy()
// them. Every callback and event of this header runs on the main thread (inside a frame), never
// from inside the call that caused it: a load callback, an ad event or a consent callback always
// arrives in a later step of the frame loop.
//
// Unit ids have the form "ca-app-pub-" + 16 digits + "/" + 10 digits (the app id has "~" in
// place of "/"). A malformed unit id fails its load with kErrorInvalidRequest. The SDK's own
// test ids use the publisher number kTestPublisher (see TestIds below).
//
// Behaviour is tuned by the PELANGI_ADS setting (environment, or MobileAds::Configure), a
// comma-separated list such as "fill=0", "latency=2", "error=3:No fill"; see AdsSettings.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/event.h"

namespace pelangi {
class Texture2D;
}

namespace pelangi::ads {

// ---- small shared types -------------------------------------------------------------------

// Error codes (AdError::code).
inline constexpr int kErrorInternal = 0;        // the SDK itself failed
inline constexpr int kErrorInvalidRequest = 1;  // bad unit id, SDK not ready, bad call
inline constexpr int kErrorNetwork = 2;         // the creative server could not be reached
inline constexpr int kErrorNoFill = 3;          // no ad to serve
inline constexpr int kErrorAlreadyShown = 4;    // Show() on an ad that was shown or destroyed
inline constexpr int kErrorFullScreenBusy = 5;  // another full-screen ad or form is up
inline constexpr const char* kErrorDomain = "com.pelangi.ads";

struct AdError {
  int code = kErrorInternal;
  std::string domain = kErrorDomain;
  std::string message;
  std::string GetMessage() const { return message; }
  // The error's text as logs show it: "<message> (code <n>)".
  std::string ToString() const;
};

// What served an ad. ToString(): "Response id: <id>, adapter: <class name>".
struct ResponseInfo {
  std::string responseId;                 // unique per served ad
  std::string mediationAdapterClassName;  // the mediation adapter that filled the request
  std::string ToString() const;
};

struct LoadAdError : AdError {
  std::optional<ResponseInfo> responseInfo;  // none when nothing was requested at all
};

enum class AdValuePrecision { Unknown, Estimated, PublisherProvided, Precise };

// The paid event's value: micros of the currency (1 000 000 = one unit).
struct AdValue {
  int64_t value = 0;
  std::string currencyCode = "USD";
  AdValuePrecision precision = AdValuePrecision::Estimated;
};

// A rewarded ad's reward.
struct Reward {
  double amount = 0;
  std::string type;
};

// The ad request: nothing is required; an empty one is the usual request.
struct AdRequest {
  std::vector<std::string> keywords;
  std::map<std::string, std::string> extras;
};

// ---- identifiers --------------------------------------------------------------------------

inline constexpr const char* kTestPublisher = "ca-app-pub-7352644000000000";
// The SDK's own test ad units: always filled with a test creative (unless PELANGI_ADS says
// otherwise), never charged.
struct TestIds {
  static constexpr const char* AppId = "ca-app-pub-7352644000000000~1000000000";
  static constexpr const char* AppOpen = "ca-app-pub-7352644000000000/1000000001";
  static constexpr const char* Interstitial = "ca-app-pub-7352644000000000/1000000002";
  static constexpr const char* Rewarded = "ca-app-pub-7352644000000000/1000000003";
  static constexpr const char* RewardedAlt1 = "ca-app-pub-7352644000000000/1000000004";
  static constexpr const char* RewardedAlt2 = "ca-app-pub-7352644000000000/1000000005";
};
bool IsValidAdUnitId(std::string_view id);  // "ca-app-pub-" + 16 digits + "/" + 10 digits
bool IsValidAppId(std::string_view id);     // "ca-app-pub-" + 16 digits + "~" + 10 digits

// The emulator marker of RequestConfiguration::testDeviceIds; a desktop build counts as one.
inline constexpr const char* kSimulatorDeviceId = "SIMULATOR";

// ---- settings (PELANGI_ADS) ---------------------------------------------------------------

// Parsed PELANGI_ADS. Parts, comma-separated, each "name=value" (blanks around parts allowed):
//   fill=F         fraction 0..1 of loads that get an ad (default 1); others fail "No fill"
//   latency=S      seconds of game time a load takes (default 0.5)
//   error=C:TEXT   every load fails with code C and message TEXT (TEXT may be empty)
//   show_error=C:TEXT  every Show() fails to open full screen with that error
//   init=fail      initialization completes without a status
//   init_latency=S seconds of game time initialization takes (default 0.2)
//   inspector=fail OpenAdInspector reports an error
//   geo=eea|other  the device's region for consent (default other: consent not required)
//   consent_error=C:TEXT  the consent-information update fails with that error
//   seed=N         seed of the fill draw (default 1), so fractional fill repeats run to run
// A part that is not understood is skipped with a warning naming it; the rest still apply.
struct AdsSettings {
  double fill = 1.0;
  double latency = 0.5;
  std::optional<AdError> loadError;
  std::optional<AdError> showError;
  bool initFails = false;
  double initLatency = 0.2;
  bool inspectorFails = false;
  bool eea = false;
  std::optional<AdError> consentError;
  uint32_t seed = 1;
};
// Parses text into out (starting from defaults); each rejected part adds one warning line.
void ParseAdsSettings(std::string_view text, AdsSettings& out, std::vector<std::string>& warnings);

// ---- time ---------------------------------------------------------------------------------

// The SDK's wall clock (ad load times, consent timestamps). Tests set their own.
class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  static TimePoint Now();
  static void Set(std::function<TimePoint()> now);  // null: the system clock
};

// ---- SDK start-up -------------------------------------------------------------------------

enum class AdapterState { NotReady, Ready };
const char* AdapterStateName(AdapterState s);  // "NotReady", "Ready"

struct AdapterStatus {
  AdapterState initializationState = AdapterState::NotReady;
  std::string description;
  int latencyMillis = 0;
};

class InitializationStatus {
 public:
  // Adapter class name → its status.
  std::map<std::string, AdapterStatus> getAdapterStatusMap() const { return adapters; }
  std::map<std::string, AdapterStatus> adapters;
};

struct RequestConfiguration {
  std::vector<std::string> testDeviceIds;  // kSimulatorDeviceId and 32-hex-digit device ids
};

// A load, show or consent call in flight or on screen, as the ad inspector lists it.
struct AdUnitState {
  std::string format;  // "app_open", "interstitial", "rewarded"
  std::string unitId;
  // "loading", "loaded", "failed", "showing", "shown", "destroyed", "released" (dropped unshown)
  std::string state;
  std::string detail;  // the error text of a failed load, else the response id
};

class MobileAds {
 public:
  // Starts the SDK; onComplete gets the status of every mediation adapter, or null when
  // initialization failed. Calling it again after success completes at once with the same
  // status (on a later frame); a call while one is running waits for that one.
  static void Initialize(std::function<void(std::shared_ptr<InitializationStatus>)> onComplete);
  static bool IsInitialized();

  static void SetRequestConfiguration(const RequestConfiguration& config);
  static RequestConfiguration GetRequestConfiguration();
  // True when this device is a test device under the request configuration: its ads are
  // served as test ads.
  static bool IsTestDevice();
  // This device's id as testDeviceIds lists it (32 lowercase hexadecimal digits).
  static std::string DeviceId();

  // Ad events and callbacks are always raised on the main thread in this SDK; the option is
  // kept so that code written for it states its need.
  static void SetRaiseAdEventsOnMainThread(bool on);
  static bool RaiseAdEventsOnMainThread();

  // While a full-screen ad is up and this is on, the app counts as paused: IsAppPaused() is
  // true and pause listeners hear about it (the sound mixer mutes, game time may stop).
  static void SetPauseAppWhileFullScreen(bool on);
  static bool PauseAppWhileFullScreen();
  static bool IsAppPaused();
  // Called with each change of IsAppPaused() while the subscription lives.
  [[nodiscard]] static Subscription SubscribeAppPause(std::function<void(bool paused)> fn);

  // Opens the ad inspector overlay (every ad unit and its state, a close button named
  // AdInspectorClose). onClosed runs when the player closes it with no error, or instead with
  // an error when it cannot open (SDK not initialized, something full-screen already up).
  static void OpenAdInspector(std::function<void(std::optional<AdError>)> onClosed);
  static bool IsAdInspectorOpen();
  static std::vector<AdUnitState> ListAdUnits();  // what the inspector shows

  // Reads PELANGI_ADS from the environment (done on first use) or applies the given text.
  static void Configure(std::string_view settingsText);
  static const AdsSettings& Settings();

  // Where creatives come from. By default: the account service's ad endpoint when a URL is
  // set (SetCreativeServer, or PELANGI_BACKEND), otherwise built-in test creatives drawn in
  // code. A fetcher may answer on any thread; the SDK hands the answer to the main thread.
  struct CreativeRequest {
    std::string format;  // "app_open", "interstitial", "rewarded"
    std::string unitId;
    bool testAd = false;
  };
  struct Creative {
    std::shared_ptr<Texture2D> image;
    std::string clickUrl;                   // may be empty
    std::string adapter = "PelangiHouseAdapter";
  };
  using CreativeFetcher = std::function<void(
      const CreativeRequest&, std::function<void(std::optional<Creative>, std::optional<AdError>)>)>;
  static void SetCreativeFetcher(CreativeFetcher fetcher);  // null: the default described above
  static void SetCreativeServer(std::string baseUrl);       // "" : built-in creatives only
  static std::shared_ptr<Texture2D> MakeTestCreative(const std::string& format, int w, int h);

  // Whether a full-screen ad, the inspector or a consent form covers the screen.
  static bool IsFullScreenUp();

  // Tests: forget everything (initialization, ads in flight, overlays, settings, clock,
  // in-memory consent state; the stored consent keys stay) and read PELANGI_ADS again.
  static void Reset();
};

// ---- app state ----------------------------------------------------------------------------

enum class AppState { Foreground, Background };
const char* AppStateName(AppState s);  // "Foreground", "Background"

// Foreground/background changes of the app, from the engine's app-state notifications, called
// as they happen while the subscription lives.
class AppStateEventNotifier {
 public:
  [[nodiscard]] static Subscription Subscribe(std::function<void(AppState)> fn);
};

// ---- full-screen ads ----------------------------------------------------------------------

// Seconds before the close button appears / the reward is earned.
inline constexpr float kAppOpenCloseDelay = 0.f;
inline constexpr float kInterstitialCloseDelay = 5.f;
inline constexpr float kRewardDelay = 15.f;

// Ads are made by the SDK and handed out as shared pointers.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  virtual ~FullScreenAd();
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  // True while the ad is loaded, not yet shown and not destroyed.
  bool CanShowAd() const;
  // Releases the ad; it can no longer be shown (a shown one is taken off the screen first,
  // and its closed event still fires).
  void Destroy();
  std::optional<ResponseInfo> GetResponseInfo() const;
  const std::string& adUnitId() const;
  Clock::TimePoint loadTime() const;  // when the load completed, on the SDK clock
  bool isShowing() const;

  // The ad's events (Subscribe; the subscription ends the handler), raised on the main thread.
  Event<AdValue> OnAdPaid;
  Event<> OnAdImpressionRecorded;
  Event<> OnAdClicked;
  Event<> OnAdFullScreenContentOpened;
  Event<> OnAdFullScreenContentClosed;
  Event<std::optional<AdError>> OnAdFullScreenContentFailed;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  explicit FullScreenAd(std::unique_ptr<Impl> impl);
  void ShowInternal(std::function<void(Reward)> onReward);

 private:
  std::unique_ptr<Impl> impl_;
};

// The ad shown when the app opens or comes back; closable at once.
class AppOpenAd : public FullScreenAd {
 public:
  using LoadCallback =
      std::function<void(std::shared_ptr<AppOpenAd>, std::optional<LoadAdError>)>;
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback onLoaded);
  void Show();

  explicit AppOpenAd(std::unique_ptr<Impl> impl);  // made by the SDK
};

// The ad shown between screens; closable after kInterstitialCloseDelay seconds.
class InterstitialAd : public FullScreenAd {
 public:
  using LoadCallback =
      std::function<void(std::shared_ptr<InterstitialAd>, std::optional<LoadAdError>)>;
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback onLoaded);
  void Show();

  explicit InterstitialAd(std::unique_ptr<Impl> impl);  // made by the SDK
};

// The ad that pays a reward: onReward runs once, when the countdown of kRewardDelay seconds
// completes while the ad is up (before the closed event). Closing earlier earns nothing.
class RewardedAd : public FullScreenAd {
 public:
  using LoadCallback =
      std::function<void(std::shared_ptr<RewardedAd>, std::optional<LoadAdError>)>;
  static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback onLoaded);
  void Show(std::function<void(Reward)> onReward);
  Reward GetRewardItem() const;  // what onReward will receive

  explicit RewardedAd(std::unique_ptr<Impl> impl);  // made by the SDK
};

// ---- consent ------------------------------------------------------------------------------

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
const char* ConsentStatusName(ConsentStatus s);  // "Unknown", "NotRequired", ...

enum class DebugGeography { Disabled, EEA, NotEEA };

struct ConsentDebugSettings {
  DebugGeography debugGeography = DebugGeography::Disabled;
  // 32 uppercase hexadecimal digits each; the debug geography applies only on a listed device.
  std::vector<std::string> testDeviceHashedIds;
};

struct ConsentRequestParameters {
  bool tagForUnderAgeOfConsent = false;
  ConsentDebugSettings consentDebugSettings;
};

// A consent error: code and message, like AdError.
using FormError = AdError;

// The consent state of this device. The status is kept in the stored settings under the keys
// below, so a stored-settings DeleteAll forgets it (Unknown again until the next update).
class ConsentInformation {
 public:
  static constexpr const char* kStatusKey = "PelangiAds_ConsentStatus";      // int ConsentStatus
  static constexpr const char* kChoiceKey = "PelangiAds_ConsentChoice";      // "agree"/"decline"
  static constexpr const char* kRegionKey = "PelangiAds_ConsentRegion";      // "eea"/"other"
  static constexpr const char* kUpdatedKey = "PelangiAds_ConsentUpdatedAt";  // unix seconds

  // Works out whether consent is required here; onUpdated gets an error or none.
  static void Update(const ConsentRequestParameters& params,
                     std::function<void(std::optional<FormError>)> onUpdated);
  static ConsentStatus GetConsentStatus();
  static bool CanRequestAds();           // consent obtained or not required
  static bool IsConsentFormAvailable();  // after an update, when the region needs a form
  static void Reset();                   // forgets the stored consent (tests, a "reset" control)
  // This device's hashed id as testDeviceHashedIds lists it (32 uppercase hex digits).
  static std::string DeviceHashedId();
};

// The consent form: a full-screen overlay with the buttons ConsentAgree and ConsentDecline.
// Either button records the choice, sets the status to Obtained and dismisses the form.
class ConsentForm {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)>;
  // Fails when no update has run or no form is available.
  static void Load(LoadCallback onLoaded);
  // onDismissed gets none after the player chose, or an error when the form cannot show
  // (already shown, something else full-screen).
  void Show(std::function<void(std::optional<FormError>)> onDismissed);
  bool isShowing() const;

  struct Impl;
  explicit ConsentForm(std::unique_ptr<Impl> impl);
  ~ConsentForm();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelangi::ads
