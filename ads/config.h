// The ad-network identifiers of this build and the ads test configuration. They belong to the
// operator's ad-network account, so they are build settings: pass -DPELANGI_AD_APP_ID=... and
// friends to CMake (see CMakeLists.txt) to ship with a real account. The defaults are the SDK's
// own test units, which always serve test creatives and are never charged.
#pragma once

#ifndef PELANGI_AD_APP_ID
#define PELANGI_AD_APP_ID "ca-app-pub-7352644000000000~1000000000"
#endif
#ifndef PELANGI_AD_APP_OPEN
#define PELANGI_AD_APP_OPEN "ca-app-pub-7352644000000000/1000000001"
#endif
#ifndef PELANGI_AD_INTERSTITIAL
#define PELANGI_AD_INTERSTITIAL "ca-app-pub-7352644000000000/1000000002"
#endif
#ifndef PELANGI_AD_REWARDED
#define PELANGI_AD_REWARDED "ca-app-pub-7352644000000000/1000000003"
#endif
#ifndef PELANGI_AD_REWARDED_ANIMATION
#define PELANGI_AD_REWARDED_ANIMATION "ca-app-pub-7352644000000000/1000000004"
#endif
#ifndef PELANGI_AD_REWARDED_CARD
#define PELANGI_AD_REWARDED_CARD "ca-app-pub-7352644000000000/1000000005"
#endif
// An ad-request test device (32 lowercase hexadecimal digits) and the consent form's hashed
// test device (32 uppercase hexadecimal digits).
#ifndef PELANGI_AD_TEST_DEVICE_ID
#define PELANGI_AD_TEST_DEVICE_ID "5f1c2a9e0b7d4c3e8a6f1b2d9c0e7a43"
#endif
#ifndef PELANGI_AD_CONSENT_TEST_DEVICE
#define PELANGI_AD_CONSENT_TEST_DEVICE "9B0E4D2C7A1F3E5D8C6B0A2F4E1D3C5B"
#endif

namespace pelangi {

struct Config {
  static constexpr const char* AppID = PELANGI_AD_APP_ID;
  static constexpr const char* AppOpen = PELANGI_AD_APP_OPEN;
  static constexpr const char* Interstitial = PELANGI_AD_INTERSTITIAL;
  static constexpr const char* Rewarded = PELANGI_AD_REWARDED;
  static constexpr const char* RewardedAnimation = PELANGI_AD_REWARDED_ANIMATION;
  static constexpr const char* RewardedCard = PELANGI_AD_REWARDED_CARD;
  Config() = delete;
};

struct AdsTestConfig {
  static constexpr const char* TestDeviceId = PELANGI_AD_TEST_DEVICE_ID;
  static constexpr const char* ConsentTestDeviceHashedId = PELANGI_AD_CONSENT_TEST_DEVICE;
};

}  // namespace pelangi
