// The purse in the real menu: a coin price unlocks exactly what the rewarded advertisement
// unlocks (the same keys and values, for every kind of unlock), not enough coins changes nothing
// and says so, and a store that cannot save leaves the coins and the unlock as they were, on disk
// and on screen. Then the same through the real game and a script, and a job in a room.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ads/rewarded_gateways.h"
#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "character/job_ride.h"
#include "character/town_jobs.h"
#include "content/scenes.h"
#include "content/scenes/menu/expression_tabs.h"
#include "content/templates/vehicles.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/wire_client.h"
#include "online/online_manager.h"
#include "shell/coins.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/hud_layout.h"
#include "tests/support/online_game_fixture.h"

namespace pelangi {
namespace {

using wire::WireClient;
using Snapshot = std::map<std::string, std::string>;  // key -> "type value"

Snapshot Take() {
  Snapshot s;
  for (const auto& e : StoredSettings::List()) s[e.key] = std::string(StoredTypeName(e.type)) + " " + e.value;
  return s;
}

// What changed from before to after, the coins left out: key -> new value, or "deleted".
Snapshot Changes(const Snapshot& before, const Snapshot& after) {
  Snapshot d;
  for (const auto& [k, v] : after)
    if (k != keys::kCoins && (!before.count(k) || before.at(k) != v)) d[k] = v;
  for (const auto& [k, v] : before)
    if (k != keys::kCoins && !after.count(k)) d[k] = "deleted";
  return d;
}

std::string Show(const Snapshot& s) {
  std::string out;
  for (const auto& [k, v] : s) out += k + "=" + v + "; ";
  return out;
}

class CoinsTest : public testing::EngineTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAll(); }
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("latency=0.2");
    content::RegisterAll();
  }
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }

  // A fresh store and the menu's student page, past the start-up ring and its app-open ad.
  MenuManager* FreshMenu() {
    StoredSettings::DeleteAll();
    MenuManager::isInitialized = false;
    EXPECT_TRUE(SceneManager::LoadScene("Menu"));
    Frames(2);
    RunFor(9.f);
    (void)Press("AdClose");  // only the first start of a run shows it
    (void)Press("PermissionAllow");
    RunFor(0.5f);
    for (const char* cover : {"LoginPanel", "NoInternetPannel"})
      if (GameObject* go = GameObject::Find(cover); go && go->activeInHierarchy())
        go->SetActive(false);  // the login's own suites cover it; here it is in the way
    MenuManager* menu = MenuManager::Find();
    menu->TombolGarage();
    Frames(2);
    return menu;
  }
  static bool Shown(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    return go && go->activeInHierarchy();
  }
};

// One kind of unlock: how to reach its buttons (a step, then taps), and the two buttons.
struct Kind {
  const char* name;
  CoinItem item;
  std::function<void(MenuManager*)> first;
  std::vector<const char*> taps;
  const char* adButton;
  const char* coinButton;
};

const Kind kKinds[] = {
    {"dance", CoinItem::Dance, [](MenuManager*) { FindObjectOfType<content::ShowroomTabs>()->TombolDances(); },
     {}, "WatchAdToUnlock_Animation_3", "BuyWithCoins_Animation_3"},
    {"card", CoinItem::Card, [](MenuManager*) { FindObjectOfType<content::ShowroomTabs>()->TombolCards(); },
     {}, "WatchAdToUnlock_Card_2", "BuyWithCoins_Card_2"},
    {"student", CoinItem::Student, [](MenuManager* m) { m->NextCar(); }, {}, "BuyButton", "TombolCoinsPlayer"},
    {"part", CoinItem::Part, {},
     {"TombolOpenGarage", "TombolShowroomVehicle_1", "ShowOnly_FrontBumper", "TryVariant_FrontBumper_2"},
     "WatchAdToUnlock_FrontBumper_2", "BuyWithCoins_FrontBumper_2"},
    {"frame", CoinItem::Frame, {}, {"TombolOpenGarage", "TombolFrameSet", "TryVariant_Frame_2"},
     "WatchAdToUnlock_Frame_2", "BuyWithCoins_Frame_2"},
    {"paint", CoinItem::Livery, {}, {"TombolOpenGarage", "TombolLivery", "TombolChangeLivery_3"},
     "TombolRewardedLiveryReady", "TombolCoinsLiveryReady"},
};

TEST_F(CoinsTest, ACoinUnlockWritesWhatTheRewardedUnlockWrites) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const int price = CoinPrice(kind.item);
    ASSERT_GT(price, 0);

    MenuManager* menu = FreshMenu();
    if (kind.first) kind.first(menu);
    for (const char* b : kind.taps) ASSERT_TRUE(Press(b));
    Frames(2);
    Snapshot before = Take();
    ASSERT_TRUE(RewardedAnimation::Instance() && RewardedCard::Instance() && RewardedAdManager::Instance() &&
                RewardedAdLivery::Instance());
    ASSERT_TRUE(Press(kind.adButton));
    RunFor(ads::kRewardDelay + 1.f);
    ASSERT_TRUE(Press("AdClose"));
    const Snapshot byAd = Changes(before, Take());
    ASSERT_FALSE(byAd.empty()) << "the rewarded unlock wrote nothing";
    EXPECT_EQ(StoredSettings::GetInt(keys::kCoins, -1), -1) << "the ad took no coins";

    menu = FreshMenu();
    StoredSettings::SetInt(keys::kCoins, price + 7);
    if (kind.first) kind.first(menu);
    for (const char* b : kind.taps) ASSERT_TRUE(Press(b));
    Frames(2);
    before = Take();
    ASSERT_TRUE(Press(kind.coinButton));
    EXPECT_EQ(Show(Changes(before, Take())), Show(byAd));
    EXPECT_EQ(Coins::Balance(), 7);
    EXPECT_EQ(Coins::Result::NotEnough,
              Coins::Buy(kind.item, "again", [] { StoredSettings::SetInt("Never", 1); }, {}));
    EXPECT_FALSE(StoredSettings::HasKey("Never"));
  }
}

TEST_F(CoinsTest, NotEnoughCoinsWritesNothingAndSaysSo) {
  MenuManager* menu = FreshMenu();
  FindObjectOfType<content::ShowroomTabs>()->TombolDances();
  Frames(2);
  const int price = CoinPrice(CoinItem::Dance);
  // A damaged negative total counts as none.
  for (int held : {price - 1, 0, -40}) {
    SCOPED_TRACE(held);
    StoredSettings::SetInt(keys::kCoins, held);
    const Snapshot before = Take();
    ASSERT_TRUE(Press("BuyWithCoins_Animation_3"));
    EXPECT_EQ(Take(), before);
    EXPECT_TRUE(Shown("CoinNoticeBox"));
    EXPECT_NE(Coins::LastMessage().find("Not enough coins for dance 3: it costs " + std::to_string(price)),
              std::string::npos)
        << Coins::LastMessage();
    EXPECT_TRUE(Shown("BuyWithCoins_Animation_3") && Shown("WatchAdToUnlock_Animation_3"));
    EXPECT_FALSE(Shown("RemoveVariant_Animation_3"));
  }
  // The pill beside the unlocks shows what is there, and follows a payment.
  StoredSettings::SetInt(keys::kCoins, 12);
  Coins::Add(30);
  Frames(1);
  auto* pill = GameObject::Find("MenuCoinsText")->GetComponent<Text>();
  EXPECT_EQ(pill->text, "42");
  (void)menu;
}

TEST_F(CoinsTest, AFailedSaveLeavesTheCoinsAndTheUnlockAsTheyWere) {
  MenuManager* menu = FreshMenu();
  FindObjectOfType<content::ShowroomTabs>()->TombolDances();
  Frames(2);
  ASSERT_TRUE(StoredSettings::SetInt(keys::kCoins, 100));
  const Snapshot before = Take();

  // Another program holds the file in the middle of a long write: every save fails.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(StoredSettings::FilePath().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(Press("BuyWithCoins_Animation_3"));
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(StoredSettings::UnsavedChanges(), 0);
  // Coins earned while the file is held wait in memory; a failed purchase keeps them waiting.
  EXPECT_FALSE(Coins::Add(10));
  ASSERT_TRUE(Press("BuyWithCoins_Animation_3"));
  EXPECT_EQ(Coins::Balance(), 110);
  EXPECT_EQ(StoredSettings::UnsavedChanges(), 1);
  EXPECT_FALSE(StoredSettings::HasKey(keys::Dance(3)));
  EXPECT_NE(Coins::LastMessage().find("nothing was spent"), std::string::npos) << Coins::LastMessage();
  EXPECT_TRUE(Shown("BuyWithCoins_Animation_3"));
  EXPECT_FALSE(Shown("RemoveVariant_Animation_3"));
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // The next save carries the coins but nothing of the undone purchases; then buying works.
  ASSERT_TRUE(StoredSettings::SetInt("Other", 1));
  const std::string dir = StoredSettings::DataDir();
  StoredSettings::Close();
  StoredSettings::Open(dir);
  EXPECT_EQ(StoredSettings::GetInt(keys::kCoins), 110);
  EXPECT_FALSE(StoredSettings::HasKey(keys::Dance(3)));
  ASSERT_TRUE(Press("BuyWithCoins_Animation_3"));
  EXPECT_EQ(StoredSettings::GetInt(keys::Dance(3)), keys::kUnlocked);
  EXPECT_EQ(Coins::Balance(), 110 - CoinPrice(CoinItem::Dance));
  StoredSettings::Close();
  StoredSettings::Open(dir);
  EXPECT_EQ(StoredSettings::GetInt(keys::Dance(3)), keys::kUnlocked);
  EXPECT_EQ(Coins::Balance(), 110 - CoinPrice(CoinItem::Dance));
  (void)menu;
}

// The player's path through the real game: taps on the coin price of a dance, the dance is
// unlocked and the coins beside it go down.
TEST(CoinsEndToEnd, TheCoinPriceInTheMenuUnlocksADance) {
  testing::TempDir dir;
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  testing::RunCommand(bin + " settings --data-dir " + dir.path() + " set-int Coins 100", &rc);
  ASSERT_EQ(rc, 0);
  const std::string script = dir.path() + "/coins.txt";
  std::ofstream(script) << testing::FirstStartScript("Sari Pelangi")
                        << "press TombolGarage\nwait 0.5\npress TombolDances\nwait 0.5\n"
                           "report MenuCoinsText\n"
                           "press BuyWithCoins_Animation_4\nwait 0.5\n"
                           "report RemoveVariant_Animation_4\nreport BuyWithCoins_Animation_4\n"
                           "report MenuCoinsText\nquit\n";
  const std::string out =
      testing::RunCommand(bin + " --headless --data-dir " + dir.path() + " --script " + script, &rc);
  ASSERT_EQ(rc, 0) << out;
  const int left = 100 - CoinPrice(CoinItem::Dance);
  EXPECT_NE(out.find("report MenuCoinsText active=1"), std::string::npos) << out;
  EXPECT_NE(out.find("text=\"100\""), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("report RemoveVariant_Animation_4 active=1"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("report BuyWithCoins_Animation_4 active=0"))) << out;
  EXPECT_NE(out.find("text=\"" + std::to_string(left) + "\""), std::string::npos) << out;
  const std::string got = testing::RunCommand(bin + " settings --data-dir " + dir.path() + " get Animation_v4", &rc);
  EXPECT_NE(got.find('3'), std::string::npos) << got;
}

// Online the jobs are the player's own, and pay the same: a passenger taken across town in a
// room of the real room service.
class CoinsOnlineTest : public testing::OnlineGameTest {
 protected:
  // How many "RPC_JobPassenger" calls about viewId w has received.
  static size_t RideCalls(WireClient& w, int viewId) {
    size_t n = 0;
    for (auto& m : w.Take(wire::Msg::Rpc)) {
      auto r = m.reader();
      r.VarU();  // sender
      if (int(r.VarU()) == viewId && r.Str(64) == JobRide::kRideCall) ++n;
    }
    return n;
  }
};

TEST_F(CoinsOnlineTest, AJobTakenInARoomPays) {
  WireClient* host = nullptr;
  GameObject* me = JoinRoom(host);
  ASSERT_TRUE(me);
  StoredSettings::SetInt(keys::kCoins, 5);
  auto* student = me->GetComponent<CharacterManager>();
  ASSERT_TRUE(student);
  student->SpawnVehicle(0);
  ASSERT_TRUE(Pump([&] { return student->Vehicle != nullptr; }));
  student->Car = student->Vehicle;
  auto* buttons = FindObjectOfType<OnlineManager>()->PanelKontrol->GetComponent<ButtonManager>();
  ASSERT_TRUE(buttons && buttons->characterManager.get() == student);
  buttons->TombolRide();
  ASSERT_TRUE(Pump([&] { return student->Driving; }));

  TownJobs* jobs = FindObjectOfType<TownJobs>();
  ASSERT_TRUE(jobs && jobs->gameObject()->transform()->parent()->gameObject()->name == "Online");
  ASSERT_TRUE(jobs->coinsText && jobs->coinsText->gameObject()->activeInHierarchy());
  ASSERT_EQ(jobs->kind, TownJobs::Kind::Passenger);
  GameObject* car = student->Vehicle.get();
  auto park = [&](glm::vec3 at) {
    car->transform()->SetPosition({at.x, 0.3f, at.z});
    car->transform()->SetRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));
    Physics::SyncTransforms();
    if (auto* body = car->GetComponent<Rigidbody>()) {
      body->SetVelocity(glm::vec3(0.f));
      body->SetAngularVelocityRadians(glm::vec3(0.f));
    }
  };
  const int carView = car->GetComponent<NetworkView>()->viewId();
  ASSERT_GT(carView, 0);
  // Stopped in the street beside the bus stop, clear of the waiting passenger.
  park(jobs->passengerZone->position() + glm::vec3(0.f, 0.f, -4.f));
  ASSERT_TRUE(Pump([&] { return jobs->stage == TownJobs::Stage::Carrying; }, 20));
  size_t told = 0;
  ASSERT_TRUE(Pump([&] {
    told += RideCalls(*host, carView);
    return told >= 1;
  })) << "the room hears who rides beside the driver";
  GameObject* passenger = GameObject::Find("JobPassenger");
  ASSERT_TRUE(passenger);
  EXPECT_FALSE(passenger->GetComponent<CapsuleCollider>()) << "a seated passenger has no body";
  park(jobs->destination.at);
  ASSERT_TRUE(Pump([&] { return jobs->stage == TownJobs::Stage::Result; }, 20));
  EXPECT_GT(jobs->lastPay, 0);
  EXPECT_EQ(Coins::Balance(), 5 + jobs->lastPay);
  Frames(1);
  EXPECT_EQ(jobs->coinsText->text, std::to_string(5 + jobs->lastPay));
  ASSERT_TRUE(Pump([&] {
    told += RideCalls(*host, carView);
    return told >= 2;
  })) << "and that she got out";
}

// The other way round: the host's car, as this game's copy of it, shows the passenger its owner
// names, beside the driver's seat, and takes no stranger's word for it.
TEST_F(CoinsOnlineTest, ACopyShowsTheOwnersPassengerOnly) {
  WireClient* host = nullptr;
  ASSERT_TRUE(JoinRoom(host));
  WireClient& stranger = Wire("Stranger");
  stranger.JoinRoom("Kelas7B");
  ASSERT_TRUE(stranger.AwaitJoined());
  const int hostCar = host->Instantiate(content::VehicleResourcePath(0));
  ASSERT_GT(hostCar, 0);
  JobRide* copy = nullptr;
  ASSERT_TRUE(Pump([&] {
    NetworkView* v = NetworkView::Find(hostCar);
    copy = v ? v->GetComponent<JobRide>() : nullptr;
    return copy != nullptr;
  }));
  host->Rpc(hostCar, JobRide::kRideCall, RpcTarget::Others, {int32_t(2)});
  ASSERT_TRUE(Pump([&] { return copy->shownStudent == 2; }));
  Frames(2);
  GameObject* rider = GameObject::Find("JobRider");
  ASSERT_TRUE(rider);
  EXPECT_TRUE(testing::IsUnder(rider->transform(), copy->transform())) << "she rides with the car";
  stranger.Rpc(hostCar, JobRide::kRideCall, RpcTarget::Others, {int32_t(-1)});
  stranger.Rpc(hostCar, JobRide::kRideCall, RpcTarget::Others, {int32_t(4)});
  const double until = Time::time + 0.5;
  Pump([until] { return Time::time >= until; });
  EXPECT_EQ(copy->shownStudent, 2) << "a stranger's word about another's car is ignored";
  host->Rpc(hostCar, JobRide::kRideCall, RpcTarget::Others, {int32_t(99)});  // not on the roster
  host->Rpc(hostCar, JobRide::kRideCall, RpcTarget::Others, {int32_t(-1)});
  ASSERT_TRUE(Pump([&] { return copy->shownStudent == -1; }));
  Frames(2);
  EXPECT_FALSE(GameObject::Find("JobRider"));
}

}  // namespace
}  // namespace pelangi
