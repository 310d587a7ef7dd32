// The advertising SDK's start-up and surroundings: initialization and its retry, the ad inspector,
// app-state notices and pausing under a full-screen ad, consent (regions, the stored answer,
// errors), the settings parser and the forms of unit and app ids.
#include <gtest/gtest.h>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/audio.h"
#include "tests/support/ads_fixture.h"

namespace pelangi {
namespace {

using namespace pelangi::ads;
using testing::AdsSdkTest;
using testing::PressAdClose;
using testing::PressWidget;

// Runs two attempts in one process: the first is configured to fail, the second is not. Both
// callbacks write to the same two locals, so the running count shows that each attempt reported
// exactly once.
TEST_F(AdsSdkTest, InitializationReportsAdaptersAndRetriesAfterFailure) {
  MobileAds::Configure("init=fail");
  int calls = 0;
  // Starts non-null on purpose: the later EXPECT_FALSE(status) then proves that the callback
  // delivered a null status, not merely that nothing was written.
  std::shared_ptr<InitializationStatus> status = std::make_shared<InitializationStatus>();
  MobileAds::Initialize([&](std::shared_ptr<InitializationStatus> s) {
    ++calls;
    status = s;
  });
  RunFor(1.f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(status);
  EXPECT_FALSE(MobileAds::IsInitialized());

  // The failing setting has to be replaced before the second Initialize, which must start afresh
  // and not repeat the earlier failure.
  MobileAds::Configure("");
  MobileAds::Initialize([&](std::shared_ptr<InitializationStatus> s) {
    ++calls;
    status = s;
  });
  RunFor(1.f);
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(status);
  EXPECT_TRUE(MobileAds::IsInitialized());
  auto map = status->getAdapterStatusMap();
  // Checked with count first, because operator[] on the next line would insert a default entry for
  // a missing adapter.
  ASSERT_TRUE(map.count("PelangiAds"));
  EXPECT_EQ(map["PelangiAds"].initializationState, AdapterState::Ready);
}

TEST_F(AdsSdkTest, InspectorNeedsInitializationAndReportsClosing) {
  // Each element is one callback call, and an empty optional means it came without an error. The
  // vector's size thus separates "closed cleanly" from "not called yet".
  std::vector<std::optional<AdError>> results;
  MobileAds::OpenAdInspector([&](std::optional<AdError> e) { results.push_back(e); });
  Frames(1);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]);

  MobileAds::Initialize(nullptr);
  // Gives the inspector one unit to list. The second of running time lets both the initialization
  // and this load finish, and the unit is then expected as "failed".
  RewardedAd::Load("ca-app-pub-1/2", AdRequest{}, nullptr);
  RunFor(1.f);
  MobileAds::OpenAdInspector([&](std::optional<AdError> e) { results.push_back(e); });
  Frames(1);
  EXPECT_TRUE(MobileAds::IsAdInspectorOpen());
  auto units = MobileAds::ListAdUnits();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].state, "failed");
  ASSERT_TRUE(PressWidget("AdInspectorClose"));
  Frames(1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[1]);
  EXPECT_FALSE(MobileAds::IsAdInspectorOpen());
}

TEST_F(AdsSdkTest, AppStateNotifierNamesTheState) {
  std::vector<std::string> seen;
  // The enum is written ads::AppState and the notifier pelangi::AppState because the
  // using-directive makes the bare name ambiguous here.
  Subscription sub = AppStateEventNotifier::Subscribe([&](ads::AppState s) { seen.push_back(AppStateName(s)); });
  pelangi::AppState::Notify(false);
  pelangi::AppState::Notify(true);
  // The two notices after Reset must leave no trace, so the final comparison expects two entries,
  // not four.
  sub.Reset();
  pelangi::AppState::Notify(false);
  pelangi::AppState::Notify(true);
  EXPECT_EQ(seen, (std::vector<std::string>{"Background", "Foreground"}));
}

TEST_F(AdsSdkTest, PauseWhileFullScreenWhenAsked) {
  MobileAds::SetPauseAppWhileFullScreen(true);
  // A volume other than full shows that closing the ad brings back the value from before it: 0.7
  // goes to 0 while the ad is up, then to 0.7 again.
  Audio::masterVolume = 0.7f;
  std::vector<bool> changes;
  Subscription sub = MobileAds::SubscribeAppPause([&](bool p) { changes.push_back(p); });
  auto ad = LoadNow<AppOpenAd>(TestIds::AppOpen);
  ASSERT_TRUE(ad);
  ad->Show();
  Frames(1);
  EXPECT_TRUE(MobileAds::IsAppPaused());
  EXPECT_EQ(Audio::masterVolume, 0.f);
  ASSERT_TRUE(PressAdClose());
  Frames(1);
  EXPECT_FALSE(MobileAds::IsAppPaused());
  EXPECT_EQ(Audio::masterVolume, 0.7f);
  // masterVolume is static, so the test does not leave its 0.7 behind.
  Audio::masterVolume = 1.f;
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// ---- consent -------------------------------------------------------------------------------

ConsentRequestParameters DebugParams(DebugGeography geo, std::string hashedId) {
  ConsentRequestParameters p;
  p.consentDebugSettings.debugGeography = geo;
  p.consentDebugSettings.testDeviceHashedIds = {std::move(hashedId)};
  return p;
}

TEST_F(AdsSdkTest, ConsentRegionFromDebugSettingsOnListedDeviceOnly) {
  struct Case {
    const char* settings;
    DebugGeography geo;
    bool listed;
    ConsentStatus want;
  };
  // The first two rows differ only in whether the device is listed, so an unlisted device ignores
  // the debug geography. The last row shows precedence: NotEEA on a listed device overrides
  // geo=eea from the settings.
  const Case cases[] = {
      {"", DebugGeography::EEA, true, ConsentStatus::Required},
      {"", DebugGeography::EEA, false, ConsentStatus::NotRequired},
      {"geo=eea", DebugGeography::Disabled, false, ConsentStatus::Required},
      {"geo=eea", DebugGeography::NotEEA, true, ConsentStatus::NotRequired},
  };
  for (const auto& c : cases) {
    // Reset comes before Configure so that a row starts without the previous row's consent status
    // and then receives its own settings.
    MobileAds::Reset();
    MobileAds::Configure(c.settings);
    std::string id = c.listed ? ConsentInformation::DeviceHashedId() : std::string(32, 'A');
    bool updated = false;
    ConsentInformation::Update(DebugParams(c.geo, id), [&](std::optional<FormError> e) {
      EXPECT_FALSE(e);
      updated = true;
    });
    RunFor(0.5f);
    // Asserted before the status is read, since a status taken before the update completes would
    // say nothing about this row.
    ASSERT_TRUE(updated);
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), c.want) << c.settings << " listed " << c.listed;
    EXPECT_EQ(ConsentInformation::IsConsentFormAvailable(), c.want == ConsentStatus::Required);
  }
}

TEST_F(AdsSdkTest, ConsentFormAnswerIsStoredAndClearedByDeleteAll) {
  MobileAds::Configure("geo=eea");
  ConsentInformation::Update(ConsentRequestParameters{}, nullptr);
  RunFor(0.5f);
  ASSERT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Required);
  EXPECT_FALSE(ConsentInformation::CanRequestAds());

  // Held outside the callback so the same form object survives its dismissal and can be shown a
  // second time below.
  std::shared_ptr<ConsentForm> form;
  ConsentForm::Load([&](std::shared_ptr<ConsentForm> f, std::optional<FormError> e) {
    EXPECT_FALSE(e);
    form = f;
  });
  Frames(2);
  ASSERT_TRUE(form);
  int dismissed = 0;
  form->Show([&](std::optional<FormError> e) {
    EXPECT_FALSE(e);
    ++dismissed;
  });
  Frames(1);
  // Declining is an answer too: the status becomes Obtained and ads may be requested, just as the
  // stored choice reads "decline".
  ASSERT_TRUE(PressWidget("ConsentDecline"));
  Frames(1);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Obtained);
  EXPECT_EQ(StoredSettings::GetString(ConsentInformation::kChoiceKey), "decline");
  EXPECT_TRUE(ConsentInformation::CanRequestAds());

  // A second update keeps the answer; a shown form cannot show again.
  ConsentInformation::Update(ConsentRequestParameters{}, nullptr);
  RunFor(0.5f);
  EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Obtained);
  std::optional<FormError> again;
  form->Show([&](std::optional<FormError> e) { again = e; });
  Frames(1);
  EXPECT_TRUE(again);

  // Erasing the stored settings takes the status back to Unknown, not Required, without another
  // update being run.
  StoredSettings::DeleteAll();
  EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Unknown);
}

TEST_F(AdsSdkTest, ConsentErrorsReachTheCallbacks) {
  std::optional<FormError> loadError;
  ConsentForm::Load([&](std::shared_ptr<ConsentForm> f, std::optional<FormError> e) {
    EXPECT_FALSE(f);
    loadError = e;
  });
  Frames(2);
  EXPECT_TRUE(loadError);  // no update yet

  // The value is a code, a colon and a message; the text after the colon must arrive unchanged in
  // the error.
  MobileAds::Configure("consent_error=2:Offline");
  std::optional<FormError> updateError;
  ConsentInformation::Update(ConsentRequestParameters{}, [&](std::optional<FormError> e) { updateError = e; });
  RunFor(0.5f);
  ASSERT_TRUE(updateError);
  EXPECT_EQ(updateError->message, "Offline");
  // A failed update must not settle the status either way.
  EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Unknown);
}

// ---- settings ------------------------------------------------------------------------------

TEST(AdsSettingsTest, ParsesStrictlyAndWarnsOnEachBadPart) {
  struct Case {
    const char* text;
    int warnings;
    std::function<bool(const AdsSettings&)> check;
  };
  // Good rows expect no warnings, even with spaces around parts or a trailing comma. A bad part
  // costs one warning and leaves its default, so "fill=2" keeps fill at 1, while its neighbours
  // still apply: "colour=blue,fill=0" warns once and sets fill to 0.
  const Case cases[] = {
      {"", 0, [](const AdsSettings& s) { return s.fill == 1 && s.latency == 0.5 && !s.loadError; }},
      {"fill=0", 0, [](const AdsSettings& s) { return s.fill == 0; }},
      {" fill = 0.25 , latency=2 ,", 0, [](const AdsSettings& s) { return s.fill == 0.25 && s.latency == 2; }},
      {"error=3:No fill", 0,
       [](const AdsSettings& s) { return s.loadError && s.loadError->code == 3 && s.loadError->message == "No fill"; }},
      {"error=3:", 0, [](const AdsSettings& s) { return s.loadError && s.loadError->message.empty(); }},
      {"init=fail,inspector=fail,geo=eea,seed=7", 0,
       [](const AdsSettings& s) { return s.initFails && s.inspectorFails && s.eea && s.seed == 7; }},
      {"fill=2", 1, [](const AdsSettings& s) { return s.fill == 1; }},
      {"fill=0.5x", 1, [](const AdsSettings& s) { return s.fill == 1; }},
      {"latency=-1", 1, [](const AdsSettings& s) { return s.latency == 0.5; }},
      {"latency=nan", 1, [](const AdsSettings& s) { return s.latency == 0.5; }},
      {"error=No fill", 1, [](const AdsSettings& s) { return !s.loadError; }},
      {"error=x:No fill", 1, [](const AdsSettings& s) { return !s.loadError; }},
      {"colour=blue,fill=0", 1, [](const AdsSettings& s) { return s.fill == 0; }},
      {"fill", 1, [](const AdsSettings& s) { return s.fill == 1; }},
      {"init=maybe,geo=mars", 2, [](const AdsSettings& s) { return !s.initFails && !s.eea; }},
  };
  for (const auto& c : cases) {
    AdsSettings s;
    s.fill = 0.123;  // parsing starts from the defaults
    std::vector<std::string> warnings;
    // With 0.123 already in place, a rejected "fill=0.5x" must still end at 1; a parser that only
    // skipped the bad part would leave 0.123.
    ParseAdsSettings(c.text, s, warnings);
    EXPECT_EQ(int(warnings.size()), c.warnings) << c.text;
    EXPECT_TRUE(c.check(s)) << c.text;
  }
}

TEST(AdsSettingsTest, WarningNamesThePart) {
  AdsSettings s;
  std::vector<std::string> warnings;
  // The valid part comes first, so the single warning has to quote the offending part and not just
  // the start of the text.
  ParseAdsSettings("fill=0,speed=9", s, warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("speed=9"), std::string::npos);
}

TEST(AdsIdsTest, UnitAndAppIdForms) {
  EXPECT_TRUE(IsValidAdUnitId(TestIds::AppOpen));
  EXPECT_TRUE(IsValidAppId(TestIds::AppId));
  // The two kinds are not interchangeable: each validator must refuse the other's well-formed id.
  EXPECT_FALSE(IsValidAdUnitId(TestIds::AppId));
  EXPECT_FALSE(IsValidAppId(TestIds::AppOpen));
  // Near misses: this one has eleven digits after the slash, while the next has ten but begins
  // with "xa" instead of "ca".
  EXPECT_FALSE(IsValidAdUnitId("ca-app-pub-7352644000000000/10000000011"));
  EXPECT_FALSE(IsValidAdUnitId("xa-app-pub-7352644000000000/1000000001"));
  EXPECT_FALSE(IsValidAdUnitId(""));
}

}  // namespace
}  // namespace pelangi
