// Ads SDK start-up with the test configuration (once per app run), the ad inspector, and the
// privacy-consent flow.
#pragma once
#include <memory>
#include <optional>

#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class TavelinMobileAdsController : public Behaviour {
 public:
  static bool isInitialized() { return _isInitialized; }
  static void ResetForTests() { _isInitialized = false; }
  void OnCreate() override;
  void OpenAdInspector();

 private:
  static inline bool _isInitialized = false;
};

class TavelinOrbisk : public Behaviour {
 public:
  std::shared_ptr<ads::ConsentForm> _consentForm;
  void OnStart() override;
  void OnConsentInfoUpdated(std::optional<ads::FormError> error);
  void LoadConsentForm();
  void OnLoadConsentForm(std::shared_ptr<ads::ConsentForm> consentForm,
                         std::optional<ads::FormError> error);
  void OnShowForm(std::optional<ads::FormError> error);
};

}  // namespace pelangi
