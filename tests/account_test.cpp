// The account, remote-configuration, push and house-ad pieces of the menu against the real
// account service on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "account/tessary_login.h"
#include "account/tessary_rename.h"
#include "ads/house_ads.h"
#include "platform/backend.h"
#include "platform/backend_settings.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/permissions.h"
#include "platform/remote_services.h"
#include "remote/corvane_notification.h"
#include "remote/corvane_services.h"
#include "server/backend/backend_server.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using backend_client::AccountClient;

// Gives each test a service of its own with an empty database in a temporary directory, and points
// the account client at it. The client, the remote services, the permission answers and the login
// and ad flags are static and outlive a test's objects, so SetUp puts them back to a first start;
// TearDown then undoes the overrides so that other tests do not inherit them.
class AccountTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    backend::BackendSettings s;
    // Port 0 lets the system pick a free one, so the address is known only after Start and the
    // client is given it afterwards.
    s.port = 0;
    s.database = serviceDir_.path();
    std::string error;
    ASSERT_TRUE(server_.Start(s, &error)) << error;
    AccountClient::Reset();
    AccountClient::SetServerUrl(server_.address());
    remote::RemoteServices::Reset();
    Permission::ForgetAnswers();
    Device::SetHasInternet(true);
    App::SetOpenUrlHandler([](const std::string&) { return true; });
    TessaryLogin::isInitialized = false;
    AdsManager::isInitialized = false;
    CorvaneServices::SetAppVersionForTests("1.5");
  }
  void TearDown() override {
    AccountClient::Reset();
    remote::RemoteServices::Reset();
    Device::ClearInternetOverride();
    App::SetOpenUrlHandler(nullptr);
    CorvaneServices::SetAppVersionForTests("");
    server_.Stop();
    EngineTest::TearDown();
  }

  static bool StepUntil(const std::function<bool()>& done) { return testing::StepFramesUntil(done); }

  static remote::LastFetchStatus FetchStatus() { return remote::RemoteConfig::DefaultInstance().Info().LastFetchStatus; }

  // A hidden message panel. It starts inactive so that a later activeSelf proves the code under
  // test opened it, and its placeholder words show whether a service message replaced them.
  static GameObject* Panel(const std::string& name) {
    GameObject* go = GameObject::Create(name);
    Widgets::CreateText("Message", go->transform(), "general words");
    go->SetActive(false);
    return go;
  }

  // The login component with its panels, as the menu wires it.
  TessaryLogin* MakeLogin() {
    // The host stays inactive while the references are filled in; SetActive(true) at the end then
    // runs the login's start-up with its panels in place, before MakeLogin returns.
    GameObject* host = GameObject::Create("Account");
    host->SetActive(false);
    auto* l = host->AddComponent<TessaryLogin>();
    l->LoadingPanel = Panel("LoadingPanel");
    l->LoginPanel = Panel("LoginPanel");
    l->Warning = Panel("Warning");
    l->ToShort = Panel("ToShort");
    l->Sukses = Panel("Sukses");
    l->NoInternetPannel = Panel("NoInternetPannel");
    l->buttonCancel = Panel("buttonCancel");
    l->buttonDelete = Panel("buttonDelete");
    GameObject* canvas = Widgets::CreateCanvas("C");
    l->PemainName = Widgets::CreateText("PemainName", canvas->transform(), "");
    l->PemainID = Widgets::CreateText("PemainID", canvas->transform(), "");
    l->NameInputField = Widgets::CreateInputField("NameInputField", canvas->transform(), "");
    host->SetActive(true);
    return l;
  }

  // Declared before the server because members are destroyed in reverse order: the server goes
  // first, then the directory that holds its database.
  testing::TempDir serviceDir_;
  backend::BackendServer server_;
};

// Follows a new player from the first login through the name rule to a second run. The checks
// right after MakeLogin run no frame, so they see the state while the answer is still outstanding;
// StepUntil then lets it arrive.
TEST_F(AccountTest, FirstStartCreatesTheAccountAndAsksForAName) {
  LogCapture log;
  TessaryLogin* l = MakeLogin();
  EXPECT_TRUE(l->LoginPanel->activeSelf());
  EXPECT_TRUE(l->LoadingPanel->activeSelf());
  EXPECT_TRUE(log.Contains("Vennor Login"));
  ASSERT_TRUE(StepUntil([&] { return StoredSettings::HasKey("UserID"); }));
  EXPECT_TRUE(log.Contains("Login Successful"));
  EXPECT_FALSE(l->LoadingPanel->activeSelf());
  EXPECT_EQ(l->PemainID->text, StoredSettings::GetString("UserID"));
  EXPECT_EQ(StoredSettings::GetString("Username"), "");  // stored empty: the key exists
  EXPECT_TRUE(l->LoginPanel->activeSelf());
  EXPECT_FALSE(l->buttonDelete->activeSelf());

  // The menu panel's own rule: 4 UTF-16 units stay on the device, 5 are sent.
  struct Case {
    std::string typed;
    bool tooShort;
  };
  // Length is counted in UTF-16 units, not bytes or visible characters. "Budi" has 4; the two
  // emoji take 8 bytes but 2 units each, so also 4; the last name takes 6 bytes for 5 units and is
  // the only one sent.
  for (const Case& c : {Case{"Budi", true}, Case{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", true}, Case{"Ayu\xC3\xA9s", false}}) {
    // Hidden again each round, or the panel left open by the previous name would satisfy the
    // check.
    l->ToShort->SetActive(false);
    l->NameInputField->text = c.typed;
    l->RegisterDisplayName();
    EXPECT_EQ(l->ToShort->activeSelf(), c.tooShort) << c.typed;
  }
  ASSERT_TRUE(StepUntil([&] { return l->Sukses->activeSelf(); }));
  EXPECT_EQ(StoredSettings::GetString("Username"), "Ayu\xC3\xA9s");
  EXPECT_EQ(Network::NickName(), "Ayu\xC3\xA9s");
  EXPECT_TRUE(l->buttonDelete->activeSelf());

  // The next run finds the same account.
  const std::string player = StoredSettings::GetString("UserID");
  // Together these three calls imitate a new process, while the stored settings survive. The name
  // is therefore on screen at once, before the login has answered.
  Engine::Reset();
  AccountClient::ForgetAllCredentials();
  TessaryLogin::isInitialized = false;
  TessaryLogin* again = MakeLogin();
  EXPECT_EQ(again->PemainName->text, "Ayu\xC3\xA9s");
  ASSERT_TRUE(StepUntil([&] { return AccountClient::IsLoggedIn(); }));
  EXPECT_EQ(AccountClient::PlayerId(), player);
}

// Both names here are longer than the menu panel's limit, so the refusal comes from the service
// and not from the length check.
TEST_F(AccountTest, RefusedNamesShowWarningWithTheServiceWords) {
  TessaryLogin* l = MakeLogin();
  ASSERT_TRUE(StepUntil([&] { return AccountClient::IsLoggedIn(); }));
  l->NameInputField->text = "anjing kamu";
  l->RegisterDisplayName();
  ASSERT_TRUE(StepUntil([&] { return l->Warning->activeSelf(); }));
  EXPECT_EQ(l->Warning->GetComponentInChildren<Text>()->text, "That name is not allowed. Please choose another.");

  // The rename panel sends anything and relies on the service: a taken name, in another case.
  l->Warning->SetActive(false);
  l->NameInputField->text = "Dewi Lestari";
  l->RegisterDisplayName();
  ASSERT_TRUE(StepUntil([&] { return l->Sukses->activeSelf(); }));
  // Forgets the first player and logs in as a second device, so that the name just registered
  // belongs to somebody else when the rename panel asks for it.
  AccountClient::ForgetAllCredentials();
  bool other = false;
  AccountClient::LoginWithDeviceId("another-phone", true, [&](const backend_client::LoginResult&) { other = true; }, nullptr);
  ASSERT_TRUE(StepUntil([&] { return other; }));
  GameObject* panel = GameObject::Create("RenamePanel");
  auto* rename = panel->AddComponent<TessaryRename>();
  rename->ButtonLobby = Panel("ButtonLobby");
  rename->Warning = Panel("RenameWarning");
  rename->Sukses = Panel("RenameSukses");
  rename->DisplayNameInputField = Widgets::CreateInputField("DisplayNameInputField", Widgets::CreateCanvas("R")->transform(), "");
  Frames(2);
  // Differs from the registered name only in upper and lower case, and must still count as taken.
  rename->DisplayNameInputField->text = "dewi LESTARI";
  rename->RegisterDisplayName();
  ASSERT_TRUE(StepUntil([&] { return rename->Warning->activeSelf(); }));
  EXPECT_EQ(rename->Warning->GetComponentInChildren<Text>()->text, "That name is already taken. Please choose another.");
  EXPECT_FALSE(rename->ButtonLobby->activeSelf());  // this account has no name yet
  // A free name sent from the same panel shows that a refusal does not block the next try.
  rename->DisplayNameInputField->text = "Dewi L";
  rename->RegisterDisplayName();
  ASSERT_TRUE(StepUntil([&] { return rename->Sukses->activeSelf(); }));
  EXPECT_TRUE(rename->ButtonLobby->activeSelf());
}

// Checks both halves of a deletion: the local wipe, which is done when DeleteAccount returns, and
// the service calls, which end with the request to quit.
TEST_F(AccountTest, DeleteAccountWipesAtOnceThenUnlinksAndQuits) {
  MakeLogin();
  ASSERT_TRUE(StepUntil([&] { return AccountClient::IsLoggedIn(); }));
  const std::string before = AccountClient::PlayerId();
  StoredSettings::SetInt("Character1", 3);
  // Starts after the login so that the order checked below is made of the deletion's own lines.
  LogCapture log;
  TessaryLogin* l = FindObjectOfType<TessaryLogin>();
  l->DeleteAccount();
  EXPECT_FALSE(StoredSettings::HasKey("Character1"));  // before any answer
  ASSERT_TRUE(StepUntil([&] { return Engine::quitRequested(); }));
  const auto texts = log.texts();
  // Gives a line's position, or texts.size() when it was not logged. A missing earlier line fails
  // its comparison, since no position is greater than the size. A missing last line would pass as
  // "later", which is why it is also compared with the size.
  auto at = [&](const std::string& line) { return std::find(texts.begin(), texts.end(), line) - texts.begin(); };
  EXPECT_LT(at("Android device ID unlinked successfully."), at("Player statistics deleted successfully."));
  EXPECT_LT(at("Player statistics deleted successfully."), at("User logged out."));
  EXPECT_LT(at("User logged out."), long(texts.size()));
  EXPECT_FALSE(AccountClient::IsLoggedIn());

  bool created = false;
  // The same device logs in again. Only if the old link is gone does the service create an
  // account, and its id must differ from the one kept in before.
  AccountClient::LoginWithDeviceId(Device::UniqueId(), true,
                                   [&](const backend_client::LoginResult& r) { created = r.newlyCreated; }, nullptr);
  ASSERT_TRUE(StepUntil([&] { return AccountClient::IsLoggedIn(); }));
  EXPECT_TRUE(created);
  EXPECT_NE(AccountClient::PlayerId(), before);
}

// The menu can close while the service is answering: what belongs to the account is still kept.
TEST_F(AccountTest, AnswersAfterTheMenuClosedStillKeepTheAccount) {
  TessaryLogin* l = MakeLogin();
  ASSERT_TRUE(StepUntil([&] { return AccountClient::IsLoggedIn(); }));
  l->NameInputField->text = "Sari Wulan";
  l->RegisterDisplayName();
  // Destroyed with no frame in between, so the answer finds the component gone; the name must
  // reach the stored settings and the network nickname all the same.
  Destroy(l->gameObject());
  ASSERT_TRUE(StepUntil([] { return StoredSettings::GetString("Username") == "Sari Wulan"; }));
  EXPECT_EQ(Network::NickName(), "Sari Wulan");

  l = MakeLogin();
  ASSERT_TRUE(StepUntil([&] { return AccountClient::IsLoggedIn(); }));
  LogCapture log;
  l->DeleteAccount();
  // The same for a deletion: its remaining steps have to run through to the logout and the quit
  // without the component.
  Destroy(l->gameObject());
  ASSERT_TRUE(StepUntil([] { return Engine::quitRequested(); }));
  EXPECT_TRUE(log.Contains("User logged out."));
  EXPECT_FALSE(AccountClient::IsLoggedIn());
}

// Covers two failures: a device that knows it is offline, where the result is there without
// stepping a frame, and a device that believes it is online while the service does not answer.
TEST_F(AccountTest, WithoutInternetNothingHangsAndOnlineShowsTheMessage) {
  Device::SetHasInternet(false);
  LogCapture log;
  TessaryLogin* l = MakeLogin();
  EXPECT_TRUE(log.Contains("Error. Check internet connection!"));
  EXPECT_FALSE(l->LoadingPanel->activeSelf());
  l->TombolMultiplayer();
  EXPECT_TRUE(l->NoInternetPannel->activeSelf());
  // Closed between the two buttons, so that the second one has to open it by itself.
  l->NoInternetPannel->SetActive(false);
  l->TombolUsername();
  EXPECT_TRUE(l->NoInternetPannel->activeSelf());

  // A service that is down ends in the no-internet message too.
  Device::SetHasInternet(true);
  server_.Stop();
  l->NoInternetPannel->SetActive(false);
  l->VennorLogin();
  ASSERT_TRUE(StepUntil([&] { return l->NoInternetPannel->activeSelf(); }));
  EXPECT_FALSE(l->LoadingPanel->activeSelf());
}

TEST_F(AccountTest, UpdatePanelWhenThePublishedVersionIsHigher) {
  int made = 0;
  // Stands in for the real panel: its builder counts how often it is instantiated and attaches the
  // component whose link is tested further down.
  auto panel = std::make_shared<Template>(Template{"canvasUpdate", [&made](GameObject& root) {
                                                     ++made;
                                                     root.AddComponent<CorvaneUpdate>();
                                                   }});
  Resources::Register<Template>("canvasUpdate", panel);
  struct Case {
    const char* published;
    bool panel;
  };
  // The running version is 1.5, set by the fixture. The expectations treat versions as decimal
  // numbers: 1.5 is equal, 1.6 and 1.9 are higher, 1.10 counts as 1.1 and is lower, and a word
  // that is no number shows nothing.
  for (const Case& c : {Case{"1.5", false}, Case{"1.6", true}, Case{"1.10", false}, Case{"1.9", true}, Case{"new", false}}) {
    SCOPED_TRACE(c.published);
    std::string error;
    ASSERT_TRUE(server_.Publish(build::kTitleId, "version", c.published, &error));
    made = 0;
    auto* s = GameObject::Create("Services")->AddComponent<CorvaneServices>();
    ASSERT_TRUE(StepUntil([] { return FetchStatus() != remote::LastFetchStatus::Pending; }));
    Frames(3);  // activation answers on the next frame
    EXPECT_EQ(made, c.panel ? 1 : 0);
    // Removes this round's services before the next round adds its own; the panels they made stay.
    Destroy(s->gameObject());
    Frames(1);
  }
  // Finds a panel left from the 1.6 or 1.9 round.
  auto* link = FindObjectOfType<CorvaneUpdate>();
  ASSERT_TRUE(link);
  App::ClearOpenedUrls();
  link->updateLink();
  // The fixture's handler accepts the address without opening anything, so the recorded list is
  // what can be checked.
  ASSERT_EQ(App::openedUrls().size(), 1u);
  EXPECT_EQ(App::openedUrls()[0], "market://details?id=com.pelangi.town");

  // A fetch that fails shows no panel and the game goes on.
  server_.Stop();
  made = 0;
  GameObject::Create("Services")->AddComponent<CorvaneServices>();
  ASSERT_TRUE(StepUntil([] { return FetchStatus() != remote::LastFetchStatus::Pending; }));
  Frames(3);
  EXPECT_EQ(FetchStatus(), remote::LastFetchStatus::Failure);
  EXPECT_EQ(made, 0);
}

// Follows one message from the permission dialog to the banner. The token is awaited before
// sending, because it shows that this device has registered with the service.
TEST_F(AccountTest, PushMessagesArriveAndShowOnceAllowed) {
  LogCapture log;
  auto* n = GameObject::Create("Notifications")->AddComponent<CorvaneNotification>();
  ASSERT_TRUE(Permission::IsDialogShowing());
  ASSERT_TRUE(Press("PermissionAllow"));
  EXPECT_TRUE(log.Contains("android.permission.POST_NOTIFICATIONS PermissionCallbacks_PermissionGranted"));
  ASSERT_TRUE(StepUntil([&] { return !remote::Messaging::Token().empty(); }));
  EXPECT_TRUE(n->isCorvaneInitialized);
  EXPECT_EQ(log.Count("Received a messaging registration token."), 1);
  EXPECT_TRUE(log.Contains("Corvane Messaging Initialized"));
  ASSERT_TRUE(server_.SendMessage(build::kTitleId, "Tim Pelangi", "Festival malam ini!"));
  ASSERT_TRUE(StepUntil([&] { return log.Contains("Received a new message from: Tim Pelangi"); }));
  GameObject* banner = GameObject::Find("PushNotificationBody");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->GetComponent<Text>()->text, "Festival malam ini!");
  EXPECT_EQ(log.Count("Received a new message from: Tim Pelangi"), 1);

  // Registered once: a second registration of this account gives back the same token.
  bool same = false;
  // Registers again directly, past the component, and looks for the current token in the raw
  // answer; a newly issued token would not be found there.
  AccountClient::Call("/client/messaging/token", "{}", 10.f,
                      [&](const std::string& answer) { same = answer.find(remote::Messaging::Token()) != std::string::npos; },
                      nullptr);
  ASSERT_TRUE(StepUntil([&] { return same; }));

  // A later start does not ask again once the answer was given.
  Engine::Reset();
  LogCapture second;
  GameObject::Create("Notifications")->AddComponent<CorvaneNotification>();
  EXPECT_FALSE(Permission::IsDialogShowing());
  EXPECT_TRUE(second.Contains("permission granted!!"));
}

// Each answer of the dialog: its own log line, messaging started whatever the answer, the banner
// only once notifications are allowed, and only a plain "don't allow" asks again on a later start.
TEST_F(AccountTest, EveryPermissionAnswerIsLoggedAndRememberedAsGiven) {
  struct Case {
    const char* button;
    const char* line;
    bool banner;
    bool askedAgain;
  };
  const std::string permission = Permission::PostNotifications;
  // The two refusals differ only in askedAgain: the plain one brings the dialog back at the next
  // start, the permanent one does not. Messaging gets its token in all three cases, and only the
  // permission decides about the banner.
  for (const Case& c : {Case{"PermissionDeny", " PermissionCallbacks_PermissionDenied", false, true},
                        Case{"PermissionDenyForever", " PermissionDeniedAndDontAskAgain", false, false},
                        Case{"PermissionAllow", " PermissionCallbacks_PermissionGranted", true, false}}) {
    SCOPED_TRACE(c.button);
    Engine::Reset();
    // Clears the token of the previous round; otherwise the wait for a token below could end
    // before this round has registered.
    remote::RemoteServices::Reset();
    Permission::ForgetAnswers();
    LogCapture log;
    auto* n = GameObject::Create("Notifications")->AddComponent<CorvaneNotification>();
    ASSERT_TRUE(Press(c.button));
    EXPECT_TRUE(log.Contains(permission + c.line));
    ASSERT_TRUE(StepUntil([&] { return n->isCorvaneInitialized && !remote::Messaging::Token().empty(); }));
    EXPECT_TRUE(log.Contains("Corvane Messaging Initialized"));
    // The text carries the button's name, so a banner from another round cannot pass for this one.
    const std::string body = std::string("Pesan untuk ") + c.button;
    ASSERT_TRUE(server_.SendMessage(build::kTitleId, "Tim Pelangi", body));
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Received a new message from: Tim Pelangi"); }));
    GameObject* shown = GameObject::Find("PushNotificationBody");
    // Without a banner shown is null and the left side is false, which is what the two refusals
    // expect.
    EXPECT_EQ(shown && shown->GetComponent<Text>()->text == body, c.banner);

    // A second start with the answer kept: only the engine is reset here.
    Engine::Reset();
    GameObject::Create("Notifications")->AddComponent<CorvaneNotification>();
    EXPECT_EQ(Permission::IsDialogShowing(), c.askedAgain);
  }
}

// The material's texture serves as the signal: it is set to null before each attempt, and anything
// found there afterwards was put there by the manager.
TEST_F(AccountTest, HouseAdDownloadsOnceAndFallsBackToTheLocalPicture) {
  // At 4 by 4 pixels the local picture cannot be mistaken for the service's banner, which is 640
  // wide.
  auto local = std::make_shared<Texture2D>(4, 4);
  Resources::Register<Texture2D>("ads", local);
  auto material = std::make_shared<Material>();
  Resources::Register<Material>("ads", material);
  GameObject::Create("A")->AddComponent<AdsManager>();
  ASSERT_TRUE(StepUntil([&] { return material->mainTexture != nullptr; }));
  EXPECT_NE(material->mainTexture, local);
  EXPECT_EQ(material->mainTexture->width(), 640);  // the service's banner

  // A second manager in a later scene does not download again.
  material->mainTexture = nullptr;
  GameObject::Create("B")->AddComponent<AdsManager>();
  // Nothing is expected to happen, so there is no condition to wait for; 30 frames give an
  // unwanted download time to show itself.
  Frames(30);
  EXPECT_EQ(material->mainTexture, nullptr);

  // An HTTP error and a dropped connection both show the local picture.
  httplib::Server failing;
  failing.Get("/ads.png", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  // Binding first makes the port known before the thread starts listening; the loop below then
  // waits until the server really runs.
  const int port = failing.bind_to_any_port("127.0.0.1");
  std::thread t([&] { failing.listen_after_bind(); });
  while (!failing.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(port), server_.address()}) {
    // The list of addresses is built before the loop, so this address is still valid text when its
    // server is stopped and the connection fails.
    if (url == server_.address()) server_.Stop();  // nothing listens there any more
    // Still set by the previous manager; without clearing it, the new one would not try to
    // download.
    AdsManager::isInitialized = false;
    AccountClient::SetServerUrl(url);
    material->mainTexture = nullptr;
    GameObject::Create("C")->AddComponent<AdsManager>();
    ASSERT_TRUE(StepUntil([&] { return material->mainTexture != nullptr; })) << url;
    EXPECT_EQ(material->mainTexture, local) << url;
  }
  // Ends the blocking listen call in the thread, without which join would wait forever.
  failing.stop();
  t.join();
}

TEST_F(AccountTest, HttpsWhenTheServiceHasACertificate) {
  // A certificate of our own for 127.0.0.1, trusted only when the client is told to.
  testing::TempDir tls;
  const std::string cert = tls.path() + "/cert.pem", key = tls.path() + "/key.pem";
  // Needs the openssl command on the machine. The certificate names the IP address as an
  // alternative name because the client connects by address, not by host name.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                         "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null")
                            .c_str()),
            0);
  backend::BackendServer secure;
  backend::BackendSettings s;
  s.port = 0;
  s.database = tls.path();
  s.tlsCert = cert;
  s.tlsKey = key;
  std::string error;
  ASSERT_TRUE(secure.Start(s, &error)) << error;
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  ASSERT_EQ(secure.address().rfind("https://", 0), 0u);
  struct Case {
    std::string ca;
    WebError error;
  };
  // The same request twice: with the certificate named as authority it gets a 200, and without it
  // the handshake fails, so there is an error but no HTTP status and the field stays 0.
  for (const Case& c : {Case{cert, WebError::None}, Case{"", WebError::Tls}}) {
    WebOptions options;
    options.caFile = c.ca;
    bool done = false;
    WebResponse got;
    Web::Get(secure.address() + "/health", [&](const WebResponse& r) { got = r, done = true; }, options);
    ASSERT_TRUE(StepUntil([&] { return done; }));
    EXPECT_EQ(got.error, c.error) << got.errorText;
    EXPECT_EQ(got.status, c.error == WebError::None ? 200 : 0);
  }
  // Plain HTTP to the HTTPS port gets no answer.
  bool done = false;
  WebResponse plain;
  Web::Get("http://127.0.0.1:" + std::to_string(secure.port()) + "/health", [&](const WebResponse& r) { plain = r, done = true; });
  ASSERT_TRUE(StepUntil([&] { return done; }));
  EXPECT_FALSE(plain.ok());
}

TEST(HouseAdsTest, TestDeviceIdIsAlways32LowercaseDigitsAndRewardedNeedsAnAd) {
  // Bytes below 16 are the point of this digest: 0x0a and 0x01 must become "0a" and "01". Without
  // the leading zeros the text would be shorter than two digits a byte.
  const uint8_t small[16] = {0x0a, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0x10};
  EXPECT_EQ(TestAds::HexOfDigest(small, 16), "0a01000000000000000000000000ff10");
  const std::string id = TestAds::GetDeviceID();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);

  // This test does not use the fixture, so it resets the engine itself, before and after.
  Engine::Reset();
  LogCapture log;
  auto* r = GameObject::Create("R")->AddComponent<Rewarded>();
  // Asked for while no ad has been loaded, the component must only log that and return.
  r->ShowRewardedAd();
  EXPECT_TRUE(log.Contains("Rewarded ad is not ready yet."));
  Engine::Reset();
}

}  // namespace
}  // namespace pelangi
