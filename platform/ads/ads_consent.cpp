// The consent form: whether this device needs one, the form itself, and the stored answer.
#include <chrono>

#include "platform/ads/ads_core.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/stored_settings.h"

namespace pelangi::ads {

// Decides whether the player must be asked for ad consent, shows the form and keeps the answer in
// StoredSettings so that it outlives the run. Update works out the region and settles the stored
// status; ConsentForm::Load then hands out a form if one applies, and Show puts it on screen and
// leaves a handler on Core that records the choice. Facts about the current run sit in one static
// ConsentState stamped with the SDK generation, so Load reports an error until Update has
// completed in that generation.
const char* ConsentStatusName(ConsentStatus s) {
  switch (s) {
    case ConsentStatus::Unknown: return "Unknown";
    case ConsentStatus::NotRequired: return "NotRequired";
    case ConsentStatus::Required: return "Required";
    case ConsentStatus::Obtained: return "Obtained";
  }
  return "Unknown";
}

namespace {

struct ConsentState {
  bool updated = false;        // an update completed in this run
  bool formAvailable = false;
  bool underAge = false;
  uint64_t generation = 0;     // the SDK generation of that update
};
ConsentState& State() {
  static ConsentState s;
  return s;
}

// The time is written with the status, and Update calls this only when the status changes, so an
// update that confirms the stored status leaves the old time in place.
void StoreStatus(ConsentStatus s) {
  StoredSettings::SetInt(ConsentInformation::kStatusKey, int(s));
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::Now().time_since_epoch()).count();
  StoredSettings::SetString(ConsentInformation::kUpdatedKey, ToText(int64_t(secs)));
}

// Only the listed ids are upper-cased, so mine must already be upper case, as DeviceHashedId
// returns it: "ab12" in the list matches "AB12". The cast is needed because toupper is undefined
// for negative char values.
bool Listed(const std::vector<std::string>& ids, const std::string& mine) {
  for (auto& id : ids) {
    std::string up = id;
    for (auto& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (up == mine) return true;
  }
  return false;
}

}  // namespace

std::string ConsentInformation::DeviceHashedId() { return MachineDigest(true); }

void ConsentInformation::Update(const ConsentRequestParameters& params,
                                std::function<void(std::optional<FormError>)> onUpdated) {
  Core& c = Core::Get();
  c.EnsureSettings();
  c.After(c.settings.initLatency, [&c, params, onUpdated] {
    // A configured error returns before anything is written, so the stored status and an earlier
    // update's form availability stay as they were.
    if (c.settings.consentError) {
      if (onUpdated) onUpdated(*c.settings.consentError);
      return;
    }
    // The region: the debug geography on a listed test device, else the device's own region.
    bool eea = c.settings.eea;
    const auto& debug = params.consentDebugSettings;
    // The device is hashed only when a debug geography is set. On a listed device, a setting other
    // than EEA or Disabled forces the region to non-EEA.
    if (debug.debugGeography != DebugGeography::Disabled && Listed(debug.testDeviceHashedIds, DeviceHashedId()))
      eea = debug.debugGeography == DebugGeography::EEA;

    auto& st = State();
    st.updated = true;
    st.generation = c.generation;
    st.underAge = params.tagForUnderAgeOfConsent;
    StoredSettings::SetString(kRegionKey, eea ? "eea" : "other");
    ConsentStatus stored = GetConsentStatus();
    if (!eea) {
      st.formAvailable = false;
      if (stored != ConsentStatus::NotRequired) StoreStatus(ConsentStatus::NotRequired);
    } else {
      st.formAvailable = true;
      // Required and Obtained survive repeated updates, so an answered player is not asked again.
      // Leaving the region does lose the answer: Obtained becomes NotRequired there, and the next
      // update inside the EEA turns that into Required.
      if (stored != ConsentStatus::Obtained && stored != ConsentStatus::Required) StoreStatus(ConsentStatus::Required);
    }
    if (onUpdated) onUpdated(std::nullopt);
  });
}

ConsentStatus ConsentInformation::GetConsentStatus() {
  if (!StoredSettings::HasKey(kStatusKey)) return ConsentStatus::Unknown;
  const int v = StoredSettings::GetInt(kStatusKey, 0);
  // A stored number outside the enum's range reads as Unknown, which makes the next Update store a
  // fresh status.
  if (v < 0 || v > int(ConsentStatus::Obtained)) return ConsentStatus::Unknown;
  return ConsentStatus(v);
}

// Reads only the stored status, so an answer from an earlier run counts before Update has
// completed in this one.
bool ConsentInformation::CanRequestAds() {
  const auto s = GetConsentStatus();
  return s == ConsentStatus::Obtained || s == ConsentStatus::NotRequired;
}

bool ConsentInformation::IsConsentFormAvailable() {
  const auto& st = State();
  return st.updated && st.generation == Core::Get().generation && st.formAvailable;
}

void ConsentInformation::Reset() {
  State() = ConsentState{};
  for (const char* key : {kStatusKey, kChoiceKey, kRegionKey, kUpdatedKey})
    if (StoredSettings::HasKey(key)) StoredSettings::DeleteKey(key);
}

// ---- the form --------------------------------------------------------------------------------

struct ConsentForm::Impl {
  // Held by shared_ptr because the handler on Core keeps a copy: the choice can still be recorded
  // after the ConsentForm object is gone.
  struct Shared {
    bool shown = false;
    bool showing = false;
    std::function<void(std::optional<FormError>)> onDismissed;
  };
  std::shared_ptr<Shared> s = std::make_shared<Shared>();
};

ConsentForm::ConsentForm(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ConsentForm::~ConsentForm() = default;

void ConsentForm::Load(LoadCallback onLoaded) {
  Core& c = Core::Get();
  c.EnsureSettings();
  c.After(0, [onLoaded] {
    if (!onLoaded) return;
    // Must come before the availability test, which also fails without an update and would report
    // the wrong reason.
    if (!State().updated || State().generation != Core::Get().generation) {
      onLoaded(nullptr, FormError{kErrorInvalidRequest, kErrorDomain,
                                  "Consent information has not been updated; call ConsentInformation::Update first."});
      return;
    }
    if (!ConsentInformation::IsConsentFormAvailable()) {
      onLoaded(nullptr, FormError{kErrorInvalidRequest, kErrorDomain, "No consent form is available for this device."});
      return;
    }
    onLoaded(std::make_shared<ConsentForm>(std::make_unique<Impl>()), std::nullopt);
  });
}

bool ConsentForm::isShowing() const { return impl_->s->showing; }

void ConsentForm::Show(std::function<void(std::optional<FormError>)> onDismissed) {
  Core& c = Core::Get();
  auto s = impl_->s;
  // Takes its own copy of onDismissed, which is moved away further down, and defers the call so
  // that the game's callback does not run inside Show.
  auto fail = [&c, onDismissed](int code, std::string msg) {
    FormError e{code, kErrorDomain, std::move(msg)};
    if (onDismissed) c.Defer([onDismissed, e] { onDismissed(e); });
  };
  if (s->shown) return fail(kErrorAlreadyShown, "This consent form has already been shown.");
  if (c.fullScreenUp()) return fail(kErrorFullScreenBusy, "Something else is on screen.");
  s->shown = true;
  s->showing = true;
  s->onDismissed = std::move(onDismissed);
  c.consentUp = true;
  c.SetPaused(true);
  // Installed before ShowConsent, so a choice made as soon as the form appears finds its handler.
  c.onConsentChoice = [s](bool agree) {
    Core& core = Core::Get();
    if (!s->showing) return;
    s->showing = false;
    core.consentUp = false;
    core.onConsentChoice = nullptr;
    if (auto* screens = GetScreens()) screens->HideConsent();
    // consentUp is already false here, so the pause is kept only if an ad or the inspector is
    // still up.
    core.SetPaused(core.fullScreenUp());
    StoredSettings::SetString(ConsentInformation::kChoiceKey, agree ? "agree" : "decline");
    // Declining also counts as Obtained, so CanRequestAds is true after either answer; only
    // kChoiceKey tells the two apart.
    StoreStatus(ConsentStatus::Obtained);
    Log::Message(Format("Consent form dismissed: {0}.", agree ? "agreed" : "declined"));
    auto cb = std::move(s->onDismissed);
    s->onDismissed = nullptr;
    if (cb) core.Defer([cb] { cb(std::nullopt); });
  };
  if (auto* screens = GetScreens()) screens->ShowConsent(State().underAge);
}

}  // namespace pelangi::ads
