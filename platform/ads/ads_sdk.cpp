// The advertising SDK: settings, start-up, loads, the full-screen flow and the inspector.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/ads/ads_core.h"
#include "platform/engine/app_state.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio.h"
#include "platform/engine/format.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/time.h"

namespace pelangi::ads {

// ---- names and small types -----------------------------------------------------------------

std::string AdError::ToString() const {
  return Format("{0} (code {1})", message, code);
}

std::string ResponseInfo::ToString() const {
  // Both parts must be missing for the empty result. A failed load still has a response id, so it
  // prints that with a blank adapter.
  if (responseId.empty() && mediationAdapterClassName.empty()) return {};
  return Format("Response id: {0}, adapter: {1}", responseId, mediationAdapterClassName);
}

const char* FormatName(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen: return "app_open";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
  }
  return "?";
}

const char* AdapterStateName(AdapterState s) { return s == AdapterState::Ready ? "Ready" : "NotReady"; }
const char* AppStateName(AppState s) { return s == AppState::Foreground ? "Foreground" : "Background"; }

namespace {
bool AllDigits(std::string_view s) {
  // Compares with plain character bounds, so the result does not depend on the locale.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool IsIdOfForm(std::string_view id, char sep) {
  constexpr std::string_view prefix = "ca-app-pub-";
  // Of the right form is, for example, ca-app-pub-1234567890123456/1234567890 with '/' as the
  // separator. One digit more or less fails here, before the indexed reads below.
  if (id.size() != prefix.size() + 16 + 1 + 10) return false;
  if (id.substr(0, prefix.size()) != prefix) return false;
  return AllDigits(id.substr(prefix.size(), 16)) && id[prefix.size() + 16] == sep &&
         AllDigits(id.substr(prefix.size() + 17));
}
}  // namespace

bool IsValidAdUnitId(std::string_view id) { return IsIdOfForm(id, '/'); }
bool IsValidAppId(std::string_view id) { return IsIdOfForm(id, '~'); }

// ---- PELANGI_ADS -----------------------------------------------------------------------------

namespace {
// Narrows the view without copying, so the result is valid only as long as the original text. Only
// spaces and tabs are removed, and text made of nothing else becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
bool ParseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "0.5x" is refused. The finite check is needed because
  // from_chars accepts "inf" and "nan". On failure out keeps its value.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}
template <class Int>
bool ParseInt(std::string_view s, Int& out) {
  if (s.empty()) return false;
  Int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number too large for Int is reported through ec and refused. With an unsigned Int, as for
  // the seed, a minus sign is refused too.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}
// "C:TEXT": an integer code, a colon, then any text.
bool ParseError(std::string_view s, AdError& out) {
  // Splits at the first colon, so the message may hold more of them: "3:a:b" gives code 3 and
  // message "a:b". It cannot hold a comma, because ParseAdsSettings has already split the text
  // there.
  auto colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  int code = 0;
  if (!ParseInt(Trim(s.substr(0, colon)), code)) return false;
  out.code = code;
  out.domain = kErrorDomain;
  out.message = std::string(s.substr(colon + 1));
  return true;
}
}  // namespace

// Reads a comma-separated list of name=value parts. A bad or unknown part adds a warning and is
// skipped, so one mistake does not lose the rest. When a name appears twice, the later valid value
// wins.
void ParseAdsSettings(std::string_view text, AdsSettings& out, std::vector<std::string>& warnings) {
  out = AdsSettings{};
  size_t start = 0;
  // For "fill=1,seed=7", 13 characters long, the comma at 6 makes the second part start at 7. That
  // part ends at 13, start becomes 14 and the loop stops. Empty text makes one pass with an empty
  // part.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = Trim(text.substr(start, end - start));
    // Moves on before the continue statements below; otherwise a skipped part would be read again
    // without end.
    start = end + 1;
    if (part.empty()) continue;
    // Only the first '=' separates name from value, so an error message may contain others.
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      warnings.push_back(Format("PELANGI_ADS: '{0}' is not name=value; ignored.", part));
      continue;
    }
    std::string_view name = Trim(part.substr(0, eq));
    std::string_view value = Trim(part.substr(eq + 1));
    auto bad = [&](std::string_view expected) {
      warnings.push_back(Format("PELANGI_ADS: bad value in '{0}' (expected {1}); ignored.", part, expected));
    };
    double d = 0;
    AdError err;
    if (name == "fill") {
      if (ParseNumber(value, d) && d >= 0 && d <= 1) out.fill = d;
      else bad("a number from 0 to 1");
    } else if (name == "latency") {
      if (ParseNumber(value, d) && d >= 0) out.latency = d;
      else bad("seconds, 0 or more");
    } else if (name == "init_latency") {
      if (ParseNumber(value, d) && d >= 0) out.initLatency = d;
      else bad("seconds, 0 or more");
    } else if (name == "error") {
      if (ParseError(value, err)) out.loadError = err;
      else bad("code:message");
    } else if (name == "show_error") {
      if (ParseError(value, err)) out.showError = err;
      else bad("code:message");
    } else if (name == "consent_error") {
      if (ParseError(value, err)) out.consentError = err;
      else bad("code:message");
    } else if (name == "init") {
      if (value == "fail") out.initFails = true;
      else if (value == "ok") out.initFails = false;
      else bad("ok or fail");
    } else if (name == "inspector") {
      if (value == "fail") out.inspectorFails = true;
      else if (value == "ok") out.inspectorFails = false;
      else bad("ok or fail");
    } else if (name == "geo") {
      if (value == "eea") out.eea = true;
      else if (value == "other") out.eea = false;
      else bad("eea or other");
    } else if (name == "seed") {
      uint32_t seed = 0;
      // The seed goes through a local variable, so a bad value leaves the default in place.
      if (ParseInt(value, seed)) out.seed = seed;
      else bad("a whole number");
    } else {
      warnings.push_back(Format("PELANGI_ADS: unknown setting '{0}'; ignored.", part));
    }
  }
}

// ---- clock -----------------------------------------------------------------------------------

namespace {
std::function<Clock::TimePoint()>& ClockFn() {
  // Held inside a function so that it exists by the first use, even if that comes while other
  // static objects are being set up.
  static std::function<Clock::TimePoint()> fn;
  return fn;
}
}  // namespace
Clock::TimePoint Clock::Now() {
  auto& fn = ClockFn();
  // With no replacement set, the system clock is used. Clock::Set(nullptr) therefore brings real
  // time back, as ResetAll does.
  return fn ? fn() : std::chrono::system_clock::now();
}
void Clock::Set(std::function<TimePoint()> now) { ClockFn() = std::move(now); }

// ---- screens -------------------------------------------------------------------------------

namespace {
// A plain pointer that is not owned: whoever calls SetScreens must keep the object alive while it
// is set. The flow also works with null, since each use checks for it; nothing is drawn then.
Screens* g_screens = nullptr;
}
void SetScreens(Screens* screens) { g_screens = screens; }
Screens* GetScreens() { return g_screens; }
Screens* InstallDefaultScreens();  // the interface implementation (ads_screens.cpp)

// ---- core ----------------------------------------------------------------------------------

Core& Core::Get() {
  static Core* core = [] {
    auto* c = new Core();  // lives for the process: callbacks may arrive at any time
    Engine::AddSystem(c);
    // Screens set before the first Get are kept. The default ones fill the gap only when there are
    // none.
    if (!g_screens) SetScreens(InstallDefaultScreens());
    return c;
  }();
  return *core;
}

void Core::EnsureSettings() {
  if (settingsLoaded) return;
  // From here on the environment is not read again until ResetAll clears the flag.
  settingsLoaded = true;
  const char* env = std::getenv("PELANGI_ADS");
  std::vector<std::string> warnings;
  // An unset variable is parsed as empty text, which leaves the defaults and gives no warnings.
  ParseAdsSettings(env ? env : "", settings, warnings);
  for (auto& w : warnings) Log::Warning(w);
  fillRng.seed(settings.seed);
  // A server set by code goes before the environment, whichever of the two came first.
  if (!creativeServerSet) {
    const char* backend = std::getenv("PELANGI_BACKEND");
    creativeServer = backend ? backend : "";
  }
}

void Core::After(double seconds, std::function<void()> fn) {
  // Due times are measured on now, which grows only in BeginFrame, so a delay of zero still waits
  // for the next frame. A negative delay counts as zero. The growing order number settles ties,
  // and the generation lets a reset cancel the timer.
  timers_.push_back({now + std::max(0.0, seconds), ++timerOrder_, generation, std::move(fn)});
}

// Queues a call for the end of BeginFrame. It takes no lock, so work from other threads goes
// through PostFromAnyThread instead.
void Core::Defer(std::function<void()> fn) { deferred_.emplace_back(generation, std::move(fn)); }

void Core::PostFromAnyThread(std::function<void()> fn) {
  uint64_t gen = generation;
  MainThread::Post([gen, fn = std::move(fn)] {
    // Compared when the call runs on the main thread, so work posted before a ResetAll is dropped
    // after it.
    if (Core::Get().generation == gen) fn();
  });
}

void Core::BeginFrame() {
  EnsureSettings();
  // Unscaled time keeps loads and countdowns running while the game sets its time scale to zero.
  const float dt = Time::unscaledDeltaTime;
  now += dt;

  // Timers due by now, in the order they fall due; ones added while running wait a frame.
  std::vector<Timer> due;
  for (auto it = timers_.begin(); it != timers_.end();) {
    // The tiny margin lets a timer fire on its frame when adding up frame times has left now just
    // short of the due time.
    if (it->due <= now + 1e-9) {
      // Due timers leave the list before they run, because a callback may call After and change
      // timers_.
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  // std::sort does not keep equal items in order, so timers due at the same moment are told apart
  // by the order they were added.
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  // The generation is checked before each call and not once for the batch: if one timer calls
  // ResetAll, the rest are skipped.
  for (auto& t : due)
    if (t.generation == generation && t.fn) t.fn();

  // An engine reset takes our screens away: treat that as the player leaving them.
  if (g_screens) {
    // Ends the show in the normal way, so the state changes, the pause is lifted and the game
    // still gets its Closed event.
    if (showing_ && !g_screens->AdScreenAlive()) FinishShow(false);
    if (inspectorUp && !g_screens->InspectorAlive()) CloseInspector();
    if (consentUp && !g_screens->ConsentScreenAlive()) {
      // Nobody answered: record nothing, the next run asks again.
      consentUp = false;
      onConsentChoice = nullptr;
      SetPaused(fullScreenUp());
    }
  }

  // Runs after the check for lost screens, so an ad that just ended is not advanced. It comes
  // before the deferred batch, so a reward earned in this frame is delivered in it.
  AdvanceShown(dt);
  if (inspectorUp && g_screens) g_screens->UpdateInspector(MobileAds::ListAdUnits());

  // The queue is taken out first. Calls deferred by these callbacks go into the new queue and wait
  // for the next frame, so a callback that defers itself again cannot hold up this one.
  auto batch = std::move(deferred_);
  deferred_.clear();
  for (auto& [gen, fn] : batch)
    if (gen == generation && fn) fn();
}

void Core::LateFrame() {
  // Escape (the back key on desktop) does what the close button does, once it is offered.
  if (!Input::GetKeyDown(Key::Escape)) return;
  // An ad takes the key even when it cannot be closed yet, and then nothing happens. The consent
  // form does not answer to the key.
  if (showing_) PressClose();
  else if (inspectorUp) CloseInspector();
}

int Core::Register(AdFormat f, const std::string& unitId) {
  // The inspector shows the latest units; older entries fall off.
  constexpr size_t kMaxEntries = 64;
  // registry and registryIds run in parallel, the same index meaning the same ad, so they must be
  // changed together. At 64 entries the oldest is removed, so the 65th load pushes out the first.
  if (registry.size() >= kMaxEntries) {
    registry.erase(registry.begin());
    registryIds.erase(registryIds.begin());
  }
  registry.push_back({FormatName(f), unitId, "loading", {}});
  // ResetAll does not restart this counter, so a late update for an old ad cannot hit a new entry.
  registryIds.push_back(++nextRegistryId);
  return nextRegistryId;
}

void Core::UpdateEntry(int id, const std::string& state, const std::string& detail) {
  // An id that has fallen off the list matches nothing, and the update has no effect.
  for (size_t i = 0; i < registryIds.size(); ++i)
    if (registryIds[i] == id) {
      registry[i].state = state;
      // An empty detail keeps the old text, so the response id stored on loading is still listed
      // once the ad is shown.
      if (!detail.empty()) registry[i].detail = detail;
    }
}

bool Core::fullScreenUp() const { return showing_ != nullptr || inspectorUp || consentUp; }

void Core::SetPaused(bool on) {
  // The setting matters only for pausing. Resuming goes through even after it has been switched
  // off.
  bool want = on && pauseWhileFullScreen;
  // Besides saving work, this protects mutedVolume_: a second pause would store the volume already
  // set to zero, and resuming would stay silent.
  if (want == paused) return;
  paused = want;
  // The game's sound holds its breath under the ad and comes back at the volume it had.
  if (paused) {
    mutedVolume_ = Audio::masterVolume;
    Audio::masterVolume = 0.f;
  } else {
    Audio::masterVolume = mutedVolume_;
  }
  // Raised last, so listeners see the new pause state and the volume already changed.
  pauseListeners.Raise(paused);
}

namespace {
LoadAdError MakeLoadError(int code, std::string message, std::optional<ResponseInfo> info) {
  LoadAdError e;
  e.code = code;
  e.message = std::move(message);
  e.responseInfo = std::move(info);
  return e;
}
std::string NewResponseId(uint64_t n) {
  static const char* hex = "0123456789abcdef";
  // The running number keeps two ids apart even when they are made in the same microsecond.
  uint64_t x = (n + 1) * 0x9E3779B97F4A7C15ull ^ uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count());
  std::string s = "PA-";
  // Writes the lowest four bits first, so a value ending in 0x1a gives text that starts "PA-a1".
  for (int i = 0; i < 16; ++i) s += hex[(x >> (i * 4)) & 15];
  return s;
}
// Searching backwards from position 0 can match only at the start, so this is a plain prefix test.
bool IsTestUnit(const std::string& unitId) { return unitId.rfind(kTestPublisher, 0) == 0; }
}  // namespace

void Core::Load(AdFormat f, const std::string& unitId, const AdRequest&, Make make, Deliver deliver) {
  EnsureSettings();
  // Registered before the id is checked, so a malformed id is listed in the inspector too.
  const int id = Register(f, unitId);
  if (!IsValidAdUnitId(unitId)) {
    std::string msg = Format("Invalid ad unit id '{0}': expected ca-app-pub-<16 digits>/<10 digits>.", unitId);
    // Goes through a timer even though the answer is known, so deliver is not called before Load
    // returns.
    After(0, [this, id, msg, deliver] {
      UpdateEntry(id, "failed", msg);
      deliver(nullptr, MakeLoadError(kErrorInvalidRequest, msg, std::nullopt));
    });
    return;
  }
  // The latency is fixed now, but the error and fill settings are read when the timer fires. A
  // Configure call in between changes the outcome of this load.
  After(settings.latency, [this, f, id, unitId, make, deliver] {
    ResponseInfo info{NewResponseId(servedCount++), {}};
    // A configured error comes before the fill draw, so these loads do not use up random numbers.
    if (settings.loadError) {
      UpdateEntry(id, "failed", settings.loadError->message);
      deliver(nullptr, MakeLoadError(settings.loadError->code, settings.loadError->message, info));
      return;
    }
    // The draw runs from 0 up to but not including 1. A fill of 1 therefore always passes and 0
    // always fails; with 0.7, a draw of 0.69 passes and 0.7 does not.
    if (!(std::uniform_real_distribution<double>(0.0, 1.0)(fillRng) < settings.fill)) {
      UpdateEntry(id, "failed", "No fill.");
      deliver(nullptr, MakeLoadError(kErrorNoFill, "No fill.", info));
      return;
    }
    MobileAds::CreativeRequest req{FormatName(f), unitId, MobileAds::IsTestDevice() || IsTestUnit(unitId)};
    const uint64_t gen = generation;
    auto complete = [this, gen, f, id, req, info, make, deliver](std::optional<MobileAds::Creative> creative,
                                                                 std::optional<AdError> err) mutable {
      // The fetch may outlast a reset. Its result is then dropped, and deliver is not called.
      if (gen != generation) return;
      // An error wins even if a creative came with it, and a creative without an image counts as a
      // failure.
      if (err || !creative || !creative->image) {
        AdError e = err ? *err : AdError{kErrorInternal, kErrorDomain, "The ad creative could not be read."};
        UpdateEntry(id, "failed", e.message);
        deliver(nullptr, MakeLoadError(e.code, e.message, info));
        return;
      }
      auto impl = std::make_unique<FullScreenAd::Impl>();
      impl->format = f;
      impl->unitId = req.unitId;
      info.mediationAdapterClassName = creative->adapter;
      impl->response = info;
      impl->loadTime = Clock::Now();
      impl->creative = std::move(*creative);
      impl->testAd = req.testAd;
      impl->reward = Reward{1.0, "Reward"};
      impl->paid = AdValue{f == AdFormat::Rewarded ? 12000 : f == AdFormat::Interstitial ? 6000 : 2500, "USD",
                           req.testAd ? AdValuePrecision::Unknown : AdValuePrecision::Estimated};
      if (req.testAd) impl->paid.value = 0;  // test ads earn nothing
      impl->registryId = id;
      impl->generation = gen;
      // Stores the response id as the detail, so the inspector row can be matched with the ad's
      // own response info.
      UpdateEntry(id, "loaded", info.responseId);
      auto ad = make(std::move(impl));
      // The link back is set from a plain pointer, so it does not count as a reference and the ad
      // can still be released.
      ad->impl()->owner = ad.get();
      // If the receiver does not keep the ad, its last reference goes when this lambda ends, and
      // the destructor lists it as released.
      deliver(ad, std::nullopt);
    };
    // A fetcher may answer on any thread. On the main thread the load completes at once; otherwise
    // it is posted there, so that complete touches the core's state on one thread only.
    auto done = [this, complete](std::optional<MobileAds::Creative> c, std::optional<AdError> e) mutable {
      if (MainThread::IsMainThread()) {
        complete(std::move(c), std::move(e));
      } else {
        PostFromAnyThread([complete, c = std::move(c), e = std::move(e)]() mutable {
          complete(std::move(c), std::move(e));
        });
      }
    };
    // A custom fetcher replaces the built-in fetch completely; the creative server is not passed
    // to it.
    if (fetcher) fetcher(req, done);
    else DefaultFetch(req, creativeServer, done);
  });
}

AdScreen Core::BuildScreen() const {
  AdScreen s;
  // With nothing showing, the caller gets a default AdScreen.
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
      // The small margin makes up for rounding in the summed frame times. The countdown below
      // takes off the same amount, so text and button change together.
      s.closable = shownFor_ + 1e-6f >= kInterstitialCloseDelay;
      if (!s.closable) s.countdown = Format("Close in {0}", int(std::ceil(kInterstitialCloseDelay - shownFor_ - 1e-6f)));
      break;
    }
    case AdFormat::Rewarded:
      s.closable = true;
      // Reads the stored flag and not the time, so the screen says "earned" only once AdvanceShown
      // has granted the reward.
      s.rewardEarned = rewardGiven_;
      s.countdown = rewardGiven_ ? std::string("Reward earned")
                                 : Format("Reward in {0}", int(std::ceil(kRewardDelay - shownFor_ - 1e-6f)));
      break;
  }
  return s;
}

// Checks the ad first, then the screen, then the configured error. Nothing is changed until every
// check has passed, so a refused call leaves the running show and the registry as they were.
void Core::Show(const std::shared_ptr<FullScreenAd>& ad, std::function<void(Reward)> onReward) {
  EnsureSettings();
  auto& impl = *ad->impl();
  auto fail = [this, ad](int code, std::string message) {
    AdError e{code, kErrorDomain, std::move(message)};
    Defer([ad, e] { ad->OnAdFullScreenContentFailed.Raise(e); });
  };
  // An ad loaded before a ResetAll has an older generation and is treated as destroyed, whatever
  // its state says.
  if (impl.generation != generation || impl.state == AdLifecycle::Destroyed)
    return fail(kErrorAlreadyShown, "The ad has been destroyed.");
  if (impl.state != AdLifecycle::Loaded) return fail(kErrorAlreadyShown, "The ad has already been shown.");
  if (fullScreenUp()) return fail(kErrorFullScreenBusy, "Another full-screen ad or form is on screen.");
  if (settings.showError) return fail(settings.showError->code, settings.showError->message);

  impl.state = AdLifecycle::Showing;
  impl.onReward = std::move(onReward);
  showing_ = ad;
  shownFor_ = 0;
  rewardGiven_ = false;
  UpdateEntry(impl.registryId, "showing");
  if (g_screens) g_screens->ShowAd(BuildScreen());
  SetPaused(true);
  AdValue paid = impl.paid;
  // One deferred call raises the three events, which fixes their order. Handlers attached right
  // after Show returns still receive them.
  Defer([ad, paid] {
    ad->OnAdFullScreenContentOpened.Raise();
    ad->OnAdImpressionRecorded.Raise();
    ad->OnAdPaid.Raise(paid);
  });
}

void Core::AdvanceShown(float dt) {
  if (!showing_) return;
  shownFor_ += dt;
  auto& impl = *showing_->impl();
  if (impl.format == AdFormat::Rewarded && !rewardGiven_ && shownFor_ + 1e-6f >= kRewardDelay) {
    // Set before the callback is queued, so the reward is granted once per show however long the
    // ad stays up.
    rewardGiven_ = true;
    auto cb = impl.onReward;
    Reward r = impl.reward;
    auto keep = showing_;
    if (cb) Defer([keep, cb, r] { cb(r); });
  }
  if (g_screens) g_screens->UpdateAd(BuildScreen());
}

void Core::FinishShow(bool destroyed) {
  auto ad = std::move(showing_);
  showing_.reset();
  if (!ad) return;
  auto& impl = *ad->impl();
  impl.state = destroyed ? AdLifecycle::Destroyed : AdLifecycle::Shown;
  // Lets go of what the callback captured. If it held the ad itself, the two would otherwise keep
  // each other alive.
  impl.onReward = nullptr;
  UpdateEntry(impl.registryId, destroyed ? "destroyed" : "shown");
  if (g_screens) g_screens->HideAd();
  SetPaused(false);
  Defer([ad] { ad->OnAdFullScreenContentClosed.Raise(); });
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
  Defer([ad] { ad->OnAdClicked.Raise(); });
}

void Core::Destroy(FullScreenAd::Impl& impl) {
  if (impl.state == AdLifecycle::Destroyed) return;
  // Ending the ad on screen goes through FinishShow so that the screen is hidden and the game
  // resumes. Setting the state alone would leave both as they are.
  if (impl.state == AdLifecycle::Showing && showing_ && showing_->impl() == &impl) {
    FinishShow(true);
    return;
  }
  impl.state = AdLifecycle::Destroyed;
  impl.onReward = nullptr;
  // After a ResetAll the registry belongs to a newer generation, so an older ad does not touch it.
  if (impl.generation == generation) UpdateEntry(impl.registryId, "destroyed");
}

void Core::CloseInspector() {
  if (!inspectorUp) return;
  inspectorUp = false;
  if (g_screens) g_screens->HideInspector();
  // Taken out and cleared, so the callback runs once per opening and may itself open the inspector
  // again.
  auto cb = std::move(inspectorClosed);
  inspectorClosed = nullptr;
  SetPaused(adShowing());
  // An empty error means that the inspector was closed normally.
  if (cb) Defer([cb] { cb(std::nullopt); });
}

void Core::ConsentChoice(bool agree) {
  auto fn = onConsentChoice;  // the handler clears onConsentChoice while it runs
  if (fn) fn(agree);
}

void Core::ResetAll() {
  // The screens are hidden first, while the flags still tell which of them are up.
  if (g_screens) {
    if (showing_) g_screens->HideAd();
    if (inspectorUp) g_screens->HideInspector();
    if (consentUp) g_screens->HideConsent();
  }
  // This is what cancels work already under way. Timers and deferred calls in a running batch,
  // posted calls, fetches and old ads compare their stored number with it, and clearing the lists
  // below would not reach those.
  ++generation;
  timers_.clear();
  deferred_.clear();
  showing_.reset();
  shownFor_ = 0;
  rewardGiven_ = false;
  settings = AdsSettings{};
  settingsLoaded = false;
  requestConfig = {};
  mainThreadEvents = false;
  pauseWhileFullScreen = false;
  // Brings back the volume and tells the listeners if the game was paused. The listeners
  // themselves stay registered through a reset.
  SetPaused(false);
  initState = InitState::None;
  initStatus.reset();
  initWaiters.clear();
  inspectorClosed = nullptr;
  inspectorUp = false;
  consentUp = false;
  onConsentChoice = nullptr;
  fetcher = nullptr;
  creativeServer.clear();
  creativeServerSet = false;
  registry.clear();
  registryIds.clear();
  Clock::Set(nullptr);
}

// ---- MobileAds -------------------------------------------------------------------------------

void MobileAds::Initialize(std::function<void(std::shared_ptr<InitializationStatus>)> onComplete) {
  Core& c = Core::Get();
  c.EnsureSettings();
  if (c.initState == Core::InitState::Done) {
    // The shared status is captured, so the callback still has it if a later call clears
    // initStatus.
    auto status = c.initStatus;
    if (onComplete) c.Defer([onComplete, status] { onComplete(status); });
    return;
  }
  if (onComplete) c.initWaiters.push_back(std::move(onComplete));
  if (c.initState == Core::InitState::Running) return;
  c.initState = Core::InitState::Running;
  // Holding the core by reference is sound because it lives for the whole process.
  c.After(c.settings.initLatency, [&c] {
    std::shared_ptr<InitializationStatus> status;
    if (c.settings.initFails) {
      c.initState = Core::InitState::None;  // a later call tries again
    } else {
      status = std::make_shared<InitializationStatus>();
      const int latency = int(std::lround(c.settings.initLatency * 1000));
      status->adapters["PelangiAds"] = {AdapterState::Ready, "Built-in test and house creatives.", latency};
      if (!c.creativeServer.empty())
        status->adapters["PelangiHouseAdapter"] = {AdapterState::Ready, "Creatives from " + c.creativeServer, latency};
      else
        status->adapters["PelangiHouseAdapter"] = {AdapterState::NotReady, "No creative server is set.", 0};
      c.initState = Core::InitState::Done;
      c.initStatus = status;
    }
    // Moved out before the calls because a waiter may call Initialize itself. After a failure that
    // call starts a new attempt with its own list.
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
    // Works on a copy, because the stored configuration must stay as the game set it.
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
  c.SetPaused(c.fullScreenUp());
}
bool MobileAds::PauseAppWhileFullScreen() { return Core::Get().pauseWhileFullScreen; }
bool MobileAds::IsAppPaused() { return Core::Get().paused; }
int MobileAds::AddAppPauseListener(std::function<void(bool)> fn) { return Core::Get().pauseListeners.Add(std::move(fn)); }
void MobileAds::RemoveAppPauseListener(int id) { Core::Get().pauseListeners.Remove(id); }

void MobileAds::OpenAdInspector(std::function<void(std::optional<AdError>)> onClosed) {
  Core& c = Core::Get();
  c.EnsureSettings();
  // Each refusal is reported through onClosed with an error, one deferred call after the attempt,
  // and the inspector does not open.
  auto fail = [&c, onClosed](int code, std::string msg) {
    AdError e{code, kErrorDomain, std::move(msg)};
    if (onClosed) c.Defer([onClosed, e] { onClosed(e); });
  };
  if (!IsInitialized()) return fail(kErrorInvalidRequest, "The ads SDK is not initialized yet.");
  if (c.settings.inspectorFails) return fail(kErrorInternal, "The ad inspector could not be opened.");
  if (c.fullScreenUp()) return fail(kErrorFullScreenBusy, "Something else is on screen.");
  c.inspectorUp = true;
  c.inspectorClosed = std::move(onClosed);
  if (g_screens) g_screens->ShowInspector(ListAdUnits());
  c.SetPaused(true);
}

bool MobileAds::IsAdInspectorOpen() { return Core::Get().inspectorUp; }

std::vector<AdUnitState> MobileAds::ListAdUnits() { return Core::Get().registry; }

void MobileAds::Configure(std::string_view settingsText) {
  Core& c = Core::Get();
  std::vector<std::string> warnings;
  // Replaces the earlier settings as a whole. Warnings are logged but do not stop the valid parts
  // from taking effect.
  ParseAdsSettings(settingsText, c.settings, warnings);
  for (auto& w : warnings) Log::Warning(w);
  c.fillRng.seed(c.settings.seed);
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
  c.creativeServerSet = true;
}

bool MobileAds::IsFullScreenUp() { return Core::Get().fullScreenUp(); }

void MobileAds::Reset() {
  Core::Get().ResetAll();
  ConsentInformation::Reset();
}

// ---- app state -------------------------------------------------------------------------------

int AppStateEventNotifier::Subscribe(std::function<void(AppState)> fn) {
  // Each call adds its own engine listener and returns the engine's id, so Unsubscribe can pass
  // that id straight on. An empty function still gets an id and is skipped when the state changes.
  return ::pelangi::AppState::AddListener([fn = std::move(fn)](bool foreground) {
    if (fn) fn(foreground ? AppState::Foreground : AppState::Background);
  });
}
void AppStateEventNotifier::Unsubscribe(int id) { ::pelangi::AppState::RemoveListener(id); }

// ---- ads -------------------------------------------------------------------------------------

FullScreenAd::FullScreenAd(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Only an ad still waiting to be shown is relabelled. One that was shown or destroyed keeps its
// last state in the list.
FullScreenAd::~FullScreenAd() {
  // Dropped without Destroy(): the inspector shows it as released.
  if (impl_ && impl_->state == AdLifecycle::Loaded && impl_->generation == Core::Get().generation)
    Core::Get().UpdateEntry(impl_->registryId, "released");
}
bool FullScreenAd::CanShowAd() const {
  return impl_->state == AdLifecycle::Loaded && impl_->generation == Core::Get().generation;
}
void FullScreenAd::Destroy() { Core::Get().Destroy(*impl_); }
std::optional<ResponseInfo> FullScreenAd::GetResponseInfo() const { return impl_->response; }
const std::string& FullScreenAd::adUnitId() const { return impl_->unitId; }
Clock::TimePoint FullScreenAd::loadTime() const { return impl_->loadTime; }
bool FullScreenAd::isShowing() const { return impl_->state == AdLifecycle::Showing; }

// shared_from_this needs an ad that a shared pointer already owns. MakeOf creates them that way;
// one built on the stack would throw here.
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
  // Core only knows the base class, so the maker brings in the concrete type that the caller of
  // Load expects.
  return [](std::unique_ptr<FullScreenAd::Impl> impl) -> std::shared_ptr<FullScreenAd> {
    return std::make_shared<T>(std::move(impl));
  };
}
template <class T, class Cb>
Core::Deliver DeliverTo(Cb cb) {
  // Holds a copy of the game's callback until the load ends. An empty callback is allowed, and the
  // result is then dropped.
  return [cb](std::shared_ptr<FullScreenAd> ad, std::optional<LoadAdError> err) {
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
