/*
 * Runs two independent chains of SDK callbacks, one for ad start-up and one for privacy consent.
 * OnCreate configures the SDK and then initializes it, with a static flag recording success. The
 * consent chain goes from updating the consent information to loading a form, showing it if
 * consent is required, and loading again after it closes; an error at any step is logged and ends
 * the chain.
 */
#include "ads/ads_controller.h"

#include "ads/config.h"

namespace pelangi {

void TavelinMobileAdsController::OnCreate() {
  // The flag is set only in the success callback below, so after a failed start the next OnCreate
  // tries again.
  if (_isInitialized) return;
  // The settings up to SetRequestConfiguration come before Initialize so that they already apply
  // when the SDK starts. Raising events on the main thread lets ad handlers work with game
  // objects.
  ads::MobileAds::SetPauseAppWhileFullScreen(true);
  ads::MobileAds::SetRaiseAdEventsOnMainThread(true);
  ads::RequestConfiguration config;
  config.testDeviceIds = {ads::kSimulatorDeviceId, AdsTestConfig::TestDeviceId};
  ads::MobileAds::SetRequestConfiguration(config);
  Log::Message("Tavelin Mobile Ads Initializing.");
  ads::MobileAds::Initialize([](std::shared_ptr<ads::InitializationStatus> status) {
    if (!status) {
      Log::Error("Tavelin Mobile Ads initialization failed.");
      return;
    }
    for (auto& [name, adapter] : status->getAdapterStatusMap())
      Log::Message(
          Format("Adapter {0} is {1}", name, ads::AdapterStateName(adapter.initializationState)));
    Log::Message("Tavelin Mobile Ads initialization complete.");
    _isInitialized = true;
  });
}

void TavelinMobileAdsController::OpenAdInspector() {
  Log::Message("Opening ad Inspector.");
  ads::MobileAds::OpenAdInspector([](std::optional<ads::AdError> error) {
    if (error) {
      Log::Error("Ad Inspector failed to open with error: " + error->GetMessage());
      return;
    }
    Log::Message("Ad Inspector opened successfully.");
  });
}

void TavelinOrbisk::OnStart() {
  ads::ConsentRequestParameters params;
  params.tagForUnderAgeOfConsent = false;
  params.consentDebugSettings.debugGeography = ads::DebugGeography::EEA;
  params.consentDebugSettings.testDeviceHashedIds = {AdsTestConfig::ConsentTestDeviceHashedId};
  ads::ConsentInformation::Update(params, Call(this, &TavelinOrbisk::OnConsentInfoUpdated));
}

void TavelinOrbisk::OnConsentInfoUpdated(std::optional<ads::FormError> error) {
  if (error) {
    Log::Error(error->ToString());
    return;
  }
  if (ads::ConsentInformation::IsConsentFormAvailable()) LoadConsentForm();
}

void TavelinOrbisk::LoadConsentForm() {
  ads::ConsentForm::Load(Call(this, &TavelinOrbisk::OnLoadConsentForm));
}

void TavelinOrbisk::OnLoadConsentForm(std::shared_ptr<ads::ConsentForm> consentForm,
                                      std::optional<ads::FormError> error) {
  if (error) {
    Log::Error(error->ToString());
    return;
  }
  // Held in a member so that the form outlives this callback while it is on screen.
  _consentForm = consentForm;
  if (ads::ConsentInformation::GetConsentStatus() == ads::ConsentStatus::Required && _consentForm) {
    _consentForm->Show(Call(this, &TavelinOrbisk::OnShowForm));
  }
}

void TavelinOrbisk::OnShowForm(std::optional<ads::FormError> error) {
  if (error) {
    Log::Error(error->ToString());
    return;
  }
  // Loads the next form right away. If the player's choice has moved the status away from
  // Required, OnLoadConsentForm just keeps that form and the cycle stops; if consent is still
  // required, it is shown again.
  LoadConsentForm();
}

}  // namespace pelangi
