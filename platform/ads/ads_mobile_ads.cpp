// The SDK's public face: names of its types, identifiers, start-up, the request configuration,
// pausing, the inspector, settings, creatives and the app-state notifier.
#include <algorithm>
#include <cmath>

#include "platform/ads/ads_core.h"
#include "platform/engine/app_state.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"

namespace pelangi::ads {

// ---- names and small types -----------------------------------------------------------------

std::string AdError::ToString() const {
  return Format("{0} (code {1})", message, code);
}

std::string ResponseInfo::ToString() const {
  // An info with neither an id nor an adapter prints as an empty string instead of a line of blank
  // fields.
  if (responseId.empty() && mediationAdapterClassName.empty()) return {};
  return Format("Response id: {0}, adapter: {1}", responseId, mediationAdapterClassName);
}

const char* FormatName(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen: return "app_open";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
  }
  // Reached only by a value outside the three formats, so the function still returns a printable
  // string.
  return "?";
}

const char* AdapterStateName(AdapterState s) { return s == AdapterState::Ready ? "Ready" : "NotReady"; }
const char* AppStateName(AppState s) { return s == AppState::Foreground ? "Foreground" : "Background"; }

namespace {
bool AllDigits(std::string_view s) {
  // The empty check is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool IsIdOfForm(std::string_view id, char sep) {
  constexpr std::string_view prefix = "ca-app-pub-";
  // The prefix has 11 characters, so a valid id has 11 + 16 + 1 + 10 = 38. Testing the length
  // first makes the fixed positions below valid: the separator sits at index 27 and the last ten
  // digits at 28 to 37.
  if (id.size() != prefix.size() + 16 + 1 + 10) return false;
  if (id.substr(0, prefix.size()) != prefix) return false;
  return AllDigits(id.substr(prefix.size(), 16)) && id[prefix.size() + 16] == sep &&
         AllDigits(id.substr(prefix.size() + 17));
}
}  // namespace

// The separator is the one difference between the two kinds of id, so neither check accepts the
// other kind.
bool IsValidAdUnitId(std::string_view id) { return IsIdOfForm(id, '/'); }
bool IsValidAppId(std::string_view id) { return IsIdOfForm(id, '~'); }

// ---- MobileAds -------------------------------------------------------------------------------

void MobileAds::Initialize(std::function<void(std::shared_ptr<InitializationStatus>)> onComplete) {
  Core& c = Core::Get();
  c.EnsureSettings();
  if (c.initState == Core::InitState::Done) {
    auto status = c.initStatus;
    // Even when start-up is long done, the callback waits for the deferred queue, so it does not
    // run inside Initialize.
    if (onComplete) c.Defer([onComplete, status] { onComplete(status); });
    return;
  }
  // Calls made while start-up is running only join this list. One timer serves them together.
  if (onComplete) c.initWaiters.push_back(std::move(onComplete));
  if (c.initState == Core::InitState::Running) return;
  c.initState = Core::InitState::Running;
  c.After(c.settings.initLatency, [&c] {
    std::shared_ptr<InitializationStatus> status;
    if (c.settings.initFails) {
      // The status stays null on this path, and that null is how the waiters learn of the failure.
      c.initState = Core::InitState::None;  // a later call tries again
    } else {
      status = std::make_shared<InitializationStatus>();
      // Seconds to whole milliseconds: 0.25 becomes 250.
      const int latency = int(std::lround(c.settings.initLatency * 1000));
      status->adapters["PelangiAds"] = {AdapterState::Ready, "Built-in test and house creatives.", latency};
      if (!c.creativeServer.empty())
        status->adapters["PelangiHouseAdapter"] = {AdapterState::Ready, "Creatives from " + c.creativeServer, latency};
      else
        status->adapters["PelangiHouseAdapter"] = {AdapterState::NotReady, "No creative server is set.", 0};
      c.initState = Core::InitState::Done;
      c.initStatus = status;
    }
    // The list is emptied before the calls, so a waiter that calls Initialize again adds to a
    // fresh list and does not disturb this loop.
    auto waiters = std::move(c.initWaiters);
    c.initWaiters.clear();
    for (auto& w : waiters) w(status);
  });
}

bool MobileAds::IsInitialized() { return Core::Get().initState == Core::InitState::Done; }

void MobileAds::SetRequestConfiguration(const RequestConfiguration& config) { Core::Get().requestConfig = config; }
RequestConfiguration MobileAds::GetRequestConfiguration() { return Core::Get().requestConfig; }

std::string MobileAds::DeviceId() { return MachineDigest(false); }

bool MobileAds::IsTestDevice() {
  const auto& ids = Core::Get().requestConfig.testDeviceIds;
  const std::string mine = DeviceId();
  for (auto& id : ids) {
    if (id == kSimulatorDeviceId) return true;  // a desktop build runs like an emulator
    // Only the configured id is lowered, on a copy. The device's own id is compared just as
    // DeviceId returns it.
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (lower == mine) return true;
  }
  return false;
}

void MobileAds::SetRaiseAdEventsOnMainThread(bool on) { Core::Get().mainThreadEvents = on; }
bool MobileAds::RaiseAdEventsOnMainThread() { return Core::Get().mainThreadEvents; }

void MobileAds::SetPauseAppWhileFullScreen(bool on) {
  Core& c = Core::Get();
  c.pauseWhileFullScreen = on;
  // Applies the new choice at once to a screen that is already up, pausing or resuming the game
  // under it.
  c.SetPaused(c.fullScreenUp());
}
bool MobileAds::PauseAppWhileFullScreen() { return Core::Get().pauseWhileFullScreen; }
bool MobileAds::IsAppPaused() { return Core::Get().paused; }
Subscription MobileAds::SubscribeAppPause(std::function<void(bool)> fn) {
  return Core::Get().pauseChanged.Subscribe(std::move(fn));
}

void MobileAds::OpenAdInspector(std::function<void(std::optional<AdError>)> onClosed) {
  Core& c = Core::Get();
  c.EnsureSettings();
  // Captures a copy of onClosed, so the original can still be moved into the core when the checks
  // pass.
  auto fail = [&c, onClosed](int code, std::string msg) {
    AdError e{code, kErrorDomain, std::move(msg)};
    if (onClosed) c.Defer([onClosed, e] { onClosed(e); });
  };
  if (!IsInitialized()) return fail(kErrorInvalidRequest, "The ads SDK is not initialized yet.");
  if (c.settings.inspectorFails) return fail(kErrorInternal, "The ad inspector could not be opened.");
  if (c.fullScreenUp()) return fail(kErrorFullScreenBusy, "Something else is on screen.");
  c.inspectorUp = true;
  c.inspectorClosed = std::move(onClosed);
  if (GetScreens()) GetScreens()->ShowInspector(ListAdUnits());
  c.SetPaused(true);
}

bool MobileAds::IsAdInspectorOpen() { return Core::Get().inspectorUp; }

std::vector<AdUnitState> MobileAds::ListAdUnits() { return Core::Get().registry; }

void MobileAds::Configure(std::string_view settingsText) {
  Core& c = Core::Get();
  std::vector<std::string> warnings;
  // Parsing starts from the defaults, so settings missing from this text do not keep their earlier
  // values.
  ParseAdsSettings(settingsText, c.settings, warnings);
  for (auto& w : warnings) Log::Warning(w);
  // Reseeding restarts the fill draws, so the same text and the same order of loads give the same
  // fills.
  c.fillRng.seed(c.settings.seed);
  // EnsureSettings returns early once this is set, so the environment cannot overwrite what was
  // configured here.
  c.settingsLoaded = true;
}

const AdsSettings& MobileAds::Settings() {
  Core& c = Core::Get();
  c.EnsureSettings();
  return c.settings;
}

void MobileAds::SetCreativeFetcher(CreativeFetcher fetcher) { Core::Get().fetcher = std::move(fetcher); }

void MobileAds::SetCreativeServer(std::string baseUrl) {
  Core& c = Core::Get();
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  c.creativeServer = std::move(baseUrl);
  // Marks the server as chosen by code, even when the text is empty, so EnsureSettings does not
  // replace it from the environment.
  c.creativeServerSet = true;
}

bool MobileAds::IsFullScreenUp() { return Core::Get().fullScreenUp(); }

void MobileAds::Reset() {
  Core::Get().ResetAll();
  ConsentInformation::Reset();
}

// ---- app state -------------------------------------------------------------------------------

Subscription AppStateEventNotifier::Subscribe(std::function<void(AppState)> fn) {
  Core& c = Core::Get();
  // The engine is subscribed to once, when the first listener arrives. A second feed would raise
  // each change twice.
  if (!c.appStateFeed)
    c.appStateFeed = ::pelangi::AppState::Subscribe([](bool foreground) {
      Core::Get().appStateChanged.Invoke(foreground ? AppState::Foreground : AppState::Background);
    });
  return c.appStateChanged.Subscribe(std::move(fn));
}

}  // namespace pelangi::ads
