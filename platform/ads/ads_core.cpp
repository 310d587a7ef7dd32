// The SDK's frame-driven core: the clock, timers and deferred events, the inspector registry,
// pausing, the load flow shared by every format, the inspector's closing and the reset.
#include <algorithm>
#include <cstdlib>

#include "platform/ads/ads_core.h"
#include "platform/engine/app_state.h"
#include "platform/engine/audio.h"
#include "platform/engine/format.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/time.h"

namespace pelangi::ads {

// ---- clock -----------------------------------------------------------------------------------

namespace {
// Runs the ads SDK from the engine's frame loop through a single Core object. Load registers a
// unit, waits on a timer, fetches a creative and delivers an ad or an error, while BeginFrame
// advances the SDK's time, fires due timers, checks that open screens still exist and then runs
// deferred callbacks. Queued work carries the generation it was queued in, and ResetAll raises
// that number so that stale work is dropped. The clock and the screens sit behind replaceable
// globals, so either can be swapped without touching Core.
std::function<Clock::TimePoint()>& ClockFn() {
  static std::function<Clock::TimePoint()> fn;
  return fn;
}
}  // namespace
// With no function set, the system clock is used; Set(nullptr) therefore restores real time, which
// ResetAll relies on.
Clock::TimePoint Clock::Now() {
  auto& fn = ClockFn();
  return fn ? fn() : std::chrono::system_clock::now();
}
void Clock::Set(std::function<TimePoint()> now) { ClockFn() = std::move(now); }

// ---- screens -------------------------------------------------------------------------------

namespace {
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
    // Screens set before the first Get are kept. The static is still being initialised at this
    // point, so InstallDefaultScreens must not call Core::Get itself.
    if (!g_screens) SetScreens(InstallDefaultScreens());
    return c;
  }();
  return *core;
}

void Core::EnsureSettings() {
  if (settingsLoaded) return;
  // Set before parsing so the work is done once per generation; ResetAll clears it, and the next
  // call reads the environment again and reseeds fillRng, which repeats the same fill sequence for
  // the same seed.
  settingsLoaded = true;
  const char* env = std::getenv("PELANGI_ADS");
  std::vector<std::string> warnings;
  ParseAdsSettings(env ? env : "", settings, warnings);
  for (auto& w : warnings) Log::Warning(w);
  fillRng.seed(settings.seed);
  // A server that was set explicitly wins over the environment variable, even if it was set to an
  // empty string.
  if (!creativeServerSet) {
    const char* backend = std::getenv("PELANGI_BACKEND");
    creativeServer = backend ? backend : "";
  }
}

void Core::After(double seconds, std::function<void()> fn) {
  // Negative delays count as zero. The growing order number breaks ties, so two timers with the
  // same due time fire in the order they were added.
  timers_.push_back({now + std::max(0.0, seconds), ++timerOrder_, generation, std::move(fn)});
}

void Core::Defer(std::function<void()> fn) { deferred_.emplace_back(generation, std::move(fn)); }

void Core::PostFromAnyThread(std::function<void()> fn) {
  uint64_t gen = generation;
  MainThread::Post([gen, fn = std::move(fn)] {
    if (Core::Get().generation == gen) fn();
  });
}

void Core::BeginFrame() {
  EnsureSettings();
  const float dt = Time::unscaledDeltaTime;
  now += dt;

  // Timers due by now, in the order they fall due; ones added while running wait a frame.
  std::vector<Timer> due;
  // Due timers are moved out before any of them runs, because a callback may call After and
  // reallocate timers_. The small tolerance absorbs rounding from summing frame times, so a timer
  // due at 0.3 still fires when the sum lands just below it.
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->due <= now + 1e-9) {
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (auto& t : due)
    if (t.generation == generation && t.fn) t.fn();

  // An engine reset takes our screens away: treat that as the player leaving them.
  if (g_screens) {
    if (showing_ && !g_screens->AdScreenAlive()) FinishShow(false);
    if (inspectorUp && !g_screens->InspectorAlive()) CloseInspector();
    if (consentUp && !g_screens->ConsentScreenAlive()) {
      // Nobody answered: record nothing, the next run asks again.
      consentUp = false;
      onConsentChoice = nullptr;
      SetPaused(fullScreenUp());
    }
  }

  AdvanceShown(dt);
  if (inspectorUp && g_screens) g_screens->UpdateInspector(MobileAds::ListAdUnits());

  // The queue is taken whole, so a callback that defers another one leaves it for the next frame
  // instead of extending this loop. Events deferred by the timers above are already in it and go
  // out in this same frame.
  auto batch = std::move(deferred_);
  deferred_.clear();
  for (auto& [gen, fn] : batch)
    if (gen == generation && fn) fn();
}

void Core::LateFrame() {
  // Escape (the back key on desktop) does what the close button does, once it is offered.
  if (!Input::GetKeyDown(Key::Escape)) return;
  // An ad takes the key before the inspector does. The consent form is not handled here, so Escape
  // does not dismiss it and a choice has to be made.
  if (showing_) PressClose();
  else if (inspectorUp) CloseInspector();
}

int Core::Register(AdFormat f, const std::string& unitId) {
  // The inspector shows the latest units; older entries fall off.
  constexpr size_t kMaxEntries = 64;
  // registry and registryIds are parallel and must be changed together. With 64 entries present,
  // the 65th registration first drops the oldest from both.
  if (registry.size() >= kMaxEntries) {
    registry.erase(registry.begin());
    registryIds.erase(registryIds.begin());
  }
  registry.push_back({FormatName(f), unitId, "loading", {}});
  registryIds.push_back(++nextRegistryId);
  return nextRegistryId;
}

// Looks up by id, since positions shift when old entries fall off; an id that is already gone
// changes nothing. An empty detail keeps the previous text, so a response id stays visible through
// later state changes.
void Core::UpdateEntry(int id, const std::string& state, const std::string& detail) {
  for (size_t i = 0; i < registryIds.size(); ++i)
    if (registryIds[i] == id) {
      registry[i].state = state;
      if (!detail.empty()) registry[i].detail = detail;
    }
}

bool Core::fullScreenUp() const { return showing_ != nullptr || inspectorUp || consentUp; }

void Core::SetPaused(bool on) {
  bool want = on && pauseWhileFullScreen;
  // Repeated calls must stop here: a second pause would save the muted volume of 0 over the real
  // one. With volume 0.8, pausing twice and resuming once still returns to 0.8.
  if (want == paused) return;
  paused = want;
  // The game's sound holds its breath under the ad and comes back at the volume it had.
  if (paused) {
    mutedVolume_ = Audio::masterVolume;
    Audio::masterVolume = 0.f;
  } else {
    Audio::masterVolume = mutedVolume_;
  }
  pauseChanged.Invoke(paused);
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
  // Mixing in the steady clock keeps the id from depending on the counter alone. The digits are
  // then written lowest first, so a value ending in 1a begins "a1".
  uint64_t x = (n + 1) * 0x9E3779B97F4A7C15ull ^ uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count());
  std::string s = "PA-";
  for (int i = 0; i < 16; ++i) s += hex[(x >> (i * 4)) & 15];
  return s;
}
bool IsTestUnit(const std::string& unitId) { return unitId.rfind(kTestPublisher, 0) == 0; }
}  // namespace

void Core::Load(AdFormat f, const std::string& unitId, const AdRequest&, Make make, Deliver deliver) {
  EnsureSettings();
  // Registered before the id is checked, so a malformed unit also appears in the inspector, as
  // failed.
  const int id = Register(f, unitId);
  if (!IsValidAdUnitId(unitId)) {
    std::string msg = Format("Invalid ad unit id '{0}': expected ca-app-pub-<16 digits>/<10 digits>.", unitId);
    // Even an immediate failure goes through a timer, so deliver does not run inside the caller's
    // Load call.
    After(0, [this, id, msg, deliver] {
      UpdateEntry(id, "failed", msg);
      deliver(nullptr, MakeLoadError(kErrorInvalidRequest, msg, std::nullopt));
    });
    return;
  }
  After(settings.latency, [this, f, id, unitId, make, deliver] {
    ResponseInfo info{NewResponseId(servedCount++), {}};
    if (settings.loadError) {
      UpdateEntry(id, "failed", settings.loadError->message);
      deliver(nullptr, MakeLoadError(settings.loadError->code, settings.loadError->message, info));
      return;
    }
    // The draw lies in [0, 1), so a fill of 0 serves nothing and a fill of 1 serves every request;
    // at 0.7, a draw of 0.69 is served and 0.7 is not. A configured load error returns earlier and
    // uses up no draw.
    if (!(std::uniform_real_distribution<double>(0.0, 1.0)(fillRng) < settings.fill)) {
      UpdateEntry(id, "failed", "No fill.");
      deliver(nullptr, MakeLoadError(kErrorNoFill, "No fill.", info));
      return;
    }
    MobileAds::CreativeRequest req{FormatName(f), unitId, MobileAds::IsTestDevice() || IsTestUnit(unitId)};
    const uint64_t gen = generation;
    auto complete = [this, gen, f, id, req, info, make, deliver](std::optional<MobileAds::Creative> creative,
                                                                 std::optional<AdError> err) mutable {
      // This compares with the generation of the load itself. PostFromAnyThread only knows the
      // generation at posting time, so it would let through a fetch that began before a reset and
      // finished after it.
      if (gen != generation) return;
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
      UpdateEntry(id, "loaded", info.responseId);
      auto ad = make(std::move(impl));
      // A plain back pointer, because impl exists before the ad does and an owning one would keep
      // the ad alive forever. It is set before deliver so the game receives a complete ad.
      ad->impl()->owner = ad.get();
      deliver(ad, std::nullopt);
    };
    // A fetcher may answer on any thread: on the main thread the load completes at once, elsewhere
    // it is posted over, so complete and the game's callback run on the main thread only.
    auto done = [this, complete](std::optional<MobileAds::Creative> c, std::optional<AdError> e) mutable {
      if (MainThread::IsMainThread()) {
        complete(std::move(c), std::move(e));
      } else {
        PostFromAnyThread([complete, c = std::move(c), e = std::move(e)]() mutable {
          complete(std::move(c), std::move(e));
        });
      }
    };
    if (fetcher) fetcher(req, done);
    else DefaultFetch(req, creativeServer, done);
  });
}

void Core::CloseInspector() {
  if (!inspectorUp) return;
  inspectorUp = false;
  if (g_screens) g_screens->HideInspector();
  // The callback is taken out and cleared before it is queued, so one opening of the inspector
  // reports its closing once.
  auto cb = std::move(inspectorClosed);
  inspectorClosed = nullptr;
  SetPaused(adShowing());
  if (cb) Defer([cb] { cb(std::nullopt); });
}

void Core::ConsentChoice(bool agree) {
  auto fn = onConsentChoice;  // the handler clears onConsentChoice while it runs
  if (fn) fn(agree);
}

void Core::ResetAll() {
  // Screens are hidden first, while showing_, inspectorUp and consentUp still tell which ones are
  // open.
  if (g_screens) {
    if (showing_) g_screens->HideAd();
    if (inspectorUp) g_screens->HideInspector();
    if (consentUp) g_screens->HideConsent();
  }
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
  // Clearing pauseWhileFullScreen does not resume by itself; this call restores the volume and
  // tells subscribers if the game was paused.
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
  // nextRegistryId keeps counting across resets, so an id from before the reset cannot match a new
  // entry.
  registryIds.clear();
  Clock::Set(nullptr);
  appStateFeed.Reset();
}
}  // namespace pelangi::ads
