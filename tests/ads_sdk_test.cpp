// The advertising SDK: loads and their outcomes, the full-screen flow and its events, answers from
// another thread, and creatives from the server with the built-in fallback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stb/stb_image_write.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/ads.h"
#include "platform/engine.h"
#include "tests/support/ads_fixture.h"

namespace pelangi {
namespace {

using namespace pelangi::ads;
using testing::AdsSdkTest;
using testing::PressAdClose;
using testing::PressAdCreative;
using testing::PressWidget;

// One load and its expected outcome; code and message are compared only when an error arrives, so
// filled rows leave them at 0 and empty.
struct LoadCase {
  const char* settings;
  const char* unit;
  bool filled;
  int code;
  const char* message;  // a part of the error's message
};

// A load is refused either by the settings or by the form of the unit id. The last three rows use
// empty settings, so only the id can be the cause: the first row fills with the same settings.
TEST_F(AdsSdkTest, LoadOutcomesFollowSettingsAndUnitForm) {
  const LoadCase cases[] = {
      {"", TestIds::Rewarded, true, 0, ""},
      {"fill=0", TestIds::Rewarded, false, kErrorNoFill, "No fill."},
      {"error=2:Network down", TestIds::Rewarded, false, 2, "Network down"},
      {"", "ca-app-pub-123/456", false, kErrorInvalidRequest, "Invalid ad unit id"},
      {"", TestIds::AppId, false, kErrorInvalidRequest, "Invalid ad unit id"},  // "~": an app id
      {"", "ca-app-pub-7352644000000000/100000000x", false, kErrorInvalidRequest, "Invalid ad unit id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " " + c.unit);
    // Without the reset, a setting such as fill=0 could carry over into the next row.
    MobileAds::Reset();
    MobileAds::Configure(c.settings);
    int calls = 0;
    std::shared_ptr<RewardedAd> ad;
    std::optional<LoadAdError> error;
    RewardedAd::Load(c.unit, AdRequest{}, [&](std::shared_ptr<RewardedAd> a, std::optional<LoadAdError> e) {
      ++calls;
      ad = a;
      error = e;
    });
    EXPECT_EQ(calls, 0);  // never inside the call
    RunFor(1.f);
    // Exactly one answer must come. A failure here leaves the whole test, not just this row,
    // because ASSERT returns from the function.
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(ad != nullptr, c.filled);
    // An answer carries either an ad or an error, and not both.
    EXPECT_EQ(error.has_value(), !c.filled);
    if (error) {
      EXPECT_EQ(error->code, c.code);
      EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    } else {
      EXPECT_TRUE(ad->CanShowAd());
      ASSERT_TRUE(ad->GetResponseInfo());
      EXPECT_FALSE(ad->GetResponseInfo()->responseId.empty());
      EXPECT_EQ(ad->GetResponseInfo()->mediationAdapterClassName, "PelangiTestAdapter");
    }
  }
}

// The latency is counted in frame time, since the load completes although the clock stands still.
// The clock supplies only the load time stored in the ad. The checks fall at 1.9 s and 2.1 s, on
// either side of the 2 s latency.
TEST_F(AdsSdkTest, LoadCompletesAfterLatencyInGameTime) {
  MobileAds::Configure("latency=2");
  Clock::TimePoint fixed = Clock::TimePoint(std::chrono::seconds(1'700'000'000));
  Clock::Set([&] { return fixed; });
  std::shared_ptr<InterstitialAd> ad;
  InterstitialAd::Load(TestIds::Interstitial, AdRequest{},
                       [&](std::shared_ptr<InterstitialAd> a, std::optional<LoadAdError>) { ad = a; });
  RunFor(1.9f, 0.1f);
  EXPECT_FALSE(ad);
  RunFor(0.2f, 0.1f);
  ASSERT_TRUE(ad);
  EXPECT_EQ(ad->loadTime(), fixed);
}

// The checks at 14.9 s and 15.1 s bracket the moment of the reward. It is granted while the ad is
// still open, and closing afterwards adds no second one.
TEST_F(AdsSdkTest, RewardOnlyWhenCountdownCompletes) {
  auto ad = LoadNow<RewardedAd>(TestIds::Rewarded);
  ASSERT_TRUE(ad);
  std::vector<Reward> rewards;
  int closed = 0;
  Subscription sub1 = ad->OnAdFullScreenContentClosed.Subscribe([&] { ++closed; });
  ad->Show([&](Reward r) { rewards.push_back(r); });
  RunFor(14.9f, 0.1f);
  EXPECT_TRUE(rewards.empty());
  EXPECT_TRUE(ad->isShowing());
  RunFor(0.2f, 0.1f);
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].amount, ad->GetRewardItem().amount);
  EXPECT_EQ(rewards[0].type, ad->GetRewardItem().type);
  ASSERT_TRUE(PressAdClose());
  RunFor(1.f);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(rewards.size(), 1u);
  EXPECT_FALSE(ad->CanShowAd());  // a shown ad is used up

  // Closed early: nothing is earned, even when time goes on.
  auto second = LoadNow<RewardedAd>(TestIds::Rewarded);
  ASSERT_TRUE(second);
  int earned = 0;
  second->Show([&](Reward) { ++earned; });
  // The ad closes at 10 s, and the next 10 s carry the total to 20 s, well past the point where
  // the reward would have come.
  RunFor(10.f, 0.1f);
  ASSERT_TRUE(PressAdClose());
  RunFor(10.f, 0.1f);
  EXPECT_EQ(earned, 0);
  EXPECT_FALSE(second->isShowing());
}

// An interstitial offers its close button after 5 s: the press at 4.9 s finds nothing and the one
// at 5.1 s works. An app open ad can be closed after its first frame.
TEST_F(AdsSdkTest, CloseDelayPerFormat) {
  auto inter = LoadNow<InterstitialAd>(TestIds::Interstitial);
  ASSERT_TRUE(inter);
  inter->Show();
  RunFor(4.9f, 0.1f);
  EXPECT_FALSE(PressAdClose());  // not offered yet
  EXPECT_TRUE(inter->isShowing());
  RunFor(0.2f, 0.1f);
  EXPECT_TRUE(PressAdClose());
  Frames(1);
  EXPECT_FALSE(inter->isShowing());

  // Escape closes too, but only once the close button is offered.
  auto again = LoadNow<InterstitialAd>(TestIds::Interstitial);
  ASSERT_TRUE(again);
  again->Show();
  // Press and release each get a frame of their own, so a second call counts as a new key press
  // instead of a key still held down.
  auto escape = [] {
    Input::InjectKey(Key::Escape, true);
    Engine::StepFrame(1.f / 60.f);
    Input::InjectKey(Key::Escape, false);
    Engine::StepFrame(1.f / 60.f);
  };
  escape();
  EXPECT_TRUE(again->isShowing());
  // Together with the two frames of the first press, this passes the 5 s close delay.
  RunFor(5.f, 0.1f);
  escape();
  EXPECT_FALSE(again->isShowing());

  auto open = LoadNow<AppOpenAd>(TestIds::AppOpen);
  ASSERT_TRUE(open);
  open->Show();
  Frames(1);
  EXPECT_TRUE(PressAdClose());
  Frames(1);
  EXPECT_FALSE(open->isShowing());
}

// All events go into one list, so the final comparison checks their order and their number
// together. The click comes before the reward because the creative is pressed after the first
// frame, long before the countdown ends.
TEST_F(AdsSdkTest, EventsFireInOrderAndShowFailuresAreEvents) {
  auto ad = LoadNow<RewardedAd>(TestIds::Rewarded);
  ASSERT_TRUE(ad);
  std::vector<std::string> seen;
  Subscription sub2 = ad->OnAdFullScreenContentOpened.Subscribe([&] { seen.push_back("opened"); });
  Subscription sub3 = ad->OnAdImpressionRecorded.Subscribe([&] { seen.push_back("impression"); });
  Subscription sub4 = ad->OnAdPaid.Subscribe([&](AdValue v) { seen.push_back("paid " + v.currencyCode); });
  Subscription sub5 = ad->OnAdClicked.Subscribe([&] { seen.push_back("clicked"); });
  Subscription sub6 = ad->OnAdFullScreenContentClosed.Subscribe([&] { seen.push_back("closed"); });
  Subscription sub7 = ad->OnAdFullScreenContentFailed.Subscribe([&](std::optional<AdError> e) { seen.push_back("failed " + e->message); });
  ad->Show([&](Reward) { seen.push_back("reward"); });
  EXPECT_TRUE(seen.empty());  // events come in a later frame
  Frames(1);
  ASSERT_TRUE(PressAdCreative());
  RunFor(15.1f, 0.1f);
  ASSERT_TRUE(PressAdClose());
  Frames(2);
  // Showing a used ad reports through the failed event in a later frame, and the new reward
  // callback does not run.
  ad->Show([&](Reward) { seen.push_back("second reward"); });
  Frames(2);
  const std::vector<std::string> want = {"opened", "impression", "paid USD", "clicked", "reward", "closed",
                                         "failed The ad has already been shown."};
  EXPECT_EQ(seen, want);

  // Another ad cannot open over one on screen; a destroyed one cannot open at all.
  auto a = LoadNow<InterstitialAd>(TestIds::Interstitial);
  auto b = LoadNow<InterstitialAd>(TestIds::Interstitial);
  ASSERT_TRUE(a && b);
  std::optional<AdError> bError;
  Subscription sub8 = b->OnAdFullScreenContentFailed.Subscribe([&](std::optional<AdError> e) { bError = e; });
  // Both shows are requested before a frame passes; the first takes the screen and the second gets
  // the busy error.
  a->Show();
  b->Show();
  Frames(1);
  ASSERT_TRUE(bError);
  EXPECT_EQ(bError->code, kErrorFullScreenBusy);
  EXPECT_TRUE(b->CanShowAd());  // still held and showable later
  b->Destroy();
  EXPECT_FALSE(b->CanShowAd());
}

// The text after the colon becomes the message of the show error. Unlike an ad that was shown, one
// that failed to open is not used up, and the screen stays free.
TEST_F(AdsSdkTest, ShowErrorSettingFailsToOpenAndKeepsTheAd) {
  MobileAds::Configure("show_error=0:Renderer lost");
  auto ad = LoadNow<InterstitialAd>(TestIds::Interstitial);
  ASSERT_TRUE(ad);
  std::optional<AdError> error;
  int opened = 0;
  Subscription sub9 = ad->OnAdFullScreenContentFailed.Subscribe([&](std::optional<AdError> e) { error = e; });
  Subscription sub10 = ad->OnAdFullScreenContentOpened.Subscribe([&] { ++opened; });
  ad->Show();
  Frames(2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Renderer lost");
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(ad->CanShowAd());
  EXPECT_FALSE(MobileAds::IsFullScreenUp());
}

TEST_F(AdsSdkTest, DestroyWhileShowingClosesTheScreen) {
  auto ad = LoadNow<RewardedAd>(TestIds::Rewarded);
  ASSERT_TRUE(ad);
  int closed = 0, earned = 0;
  Subscription sub11 = ad->OnAdFullScreenContentClosed.Subscribe([&] { ++closed; });
  ad->Show([&](Reward) { ++earned; });
  RunFor(1.f);
  ad->Destroy();
  // Game time reaches 17 s in all, so a countdown that outlived the ad would have paid out by now.
  RunFor(16.f, 0.1f);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(earned, 0);
  EXPECT_FALSE(MobileAds::IsFullScreenUp());
}

// The fetcher returns at once and the worker answers later through its own copy of the done
// callback. The load callback must still arrive on the main thread, whichever thread called done.
TEST_F(AdsSdkTest, CustomFetcherMayAnswerFromAnotherThread) {
  std::vector<std::thread> workers;
  MobileAds::SetCreativeFetcher([&](const MobileAds::CreativeRequest& req, auto done) {
    EXPECT_EQ(req.format, "interstitial");
    EXPECT_TRUE(req.testAd);
    workers.emplace_back([done] {
      MobileAds::Creative c;
      c.image = MobileAds::MakeTestCreative("interstitial", 64, 36);
      c.adapter = "WorkerAdapter";
      done(c, std::nullopt);
    });
  });
  bool onMain = false;
  std::shared_ptr<InterstitialAd> ad;
  InterstitialAd::Load(TestIds::Interstitial, AdRequest{}, [&](std::shared_ptr<InterstitialAd> a, auto) {
    onMain = MainThread::IsMainThread();
    ad = a;
  });
  // Stepped frames take almost no real time, so each turn also sleeps to let the worker run. The
  // limit is 200 turns, or 10 s of game time, after which the test fails instead of hanging.
  for (int i = 0; i < 200 && !ad; ++i) {
    Engine::StepFrame(0.05f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Joined before the ASSERT, which may return early: destroying a thread that was not joined
  // would terminate the process.
  for (auto& w : workers) w.join();
  ASSERT_TRUE(ad);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(ad->GetResponseInfo()->mediationAdapterClassName, "WorkerAdapter");
}

// A one-request-at-a-time HTTP server on loopback that answers every request with one reply.
class LoopbackHttp {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
  // begins before the thread starts, so a client that connects early waits in the queue.
  explicit LoopbackHttp(std::string reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        int c = accept(fd_, nullptr, nullptr);
        // This ends the loop once the destructor has shut the listening socket down.
        if (c < 0) break;
        char buf[4096];
        std::string req;
        // A request may arrive in pieces, so reading goes on to the blank line that ends its
        // headers. A GET has no body to wait for.
        while (req.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, size_t(n));
        }
        // Stored before the reply goes out, so the line is in place by the time the client has its
        // answer.
        lastRequest_ = req.substr(0, req.find("\r\n"));
        ssize_t ignored = write(c, reply_.data(), reply_.size());
        (void)ignored;
        close(c);
      }
    });
  }
  // The order matters: the flag is set first, then the shutdown wakes a blocked accept, and only
  // then is the thread joined. Without the wake-up the join could wait forever.
  ~LoopbackHttp() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string lastRequest() const { return lastRequest_; }

  // Encodes an 8 by 4 picture in memory: 4 bytes per pixel make rows of 32 bytes and 128 bytes in
  // all. The width of 8 later tells this picture from the built-in one.
  static std::string Png() {
    std::vector<uint8_t> px(8 * 4 * 4, 200);
    std::string out;
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size)); },
                           &out, 8, 4, 4, px.data(), 8 * 4);
    return out;
  }
  // Each header in extra must bring its own line ending, because the blank line that closes the
  // headers follows directly. Content-Length is taken from the body, so "oops" gives 4.
  static std::string Reply(const std::string& status, const std::string& body, const std::string& extra = {}) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
  }

 private:
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::string lastRequest_;
  std::thread thread_;
};

// A 204 reply is a real answer meaning no ad, so it gives a no-fill error and no fallback. A
// server error or an undecodable picture is a fault instead: the built-in creative is used and a
// warning is logged.
TEST_F(AdsSdkTest, CreativesFromTheServerWithBuiltInFallback) {
  struct Case {
    std::string reply;
    bool filled;
    int width;            // of the creative
    const char* adapter;
    bool warned;
  };
  const Case cases[] = {
      {LoopbackHttp::Reply("200 OK", LoopbackHttp::Png(), "X-Ad-Click-Url: https://example.org/\r\n"), true, 8,
       "PelangiHouseAdapter", false},
      {LoopbackHttp::Reply("204 No Content", ""), false, 0, "", false},
      {LoopbackHttp::Reply("500 Internal Server Error", "oops"), true, 640, "PelangiTestAdapter", true},
      {LoopbackHttp::Reply("200 OK", "not a picture"), true, 640, "PelangiTestAdapter", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 30));
    MobileAds::Reset();
    MobileAds::Configure("latency=0");
    // Each case gets its own server and port; leaving the loop body, also through continue, stops
    // it.
    LoopbackHttp server(c.reply);
    MobileAds::SetCreativeServer(server.url() + "/");
    LogCapture log;
    // A separate flag is needed because the ad stays null when the answer is no fill.
    bool done = false;
    std::shared_ptr<InterstitialAd> ad;
    std::optional<LoadAdError> error;
    InterstitialAd::Load(TestIds::Interstitial, AdRequest{}, [&](std::shared_ptr<InterstitialAd> a, std::optional<LoadAdError> e) {
      ad = a;
      error = e;
      done = true;
    });
    // The HTTP exchange runs in real time, so the loop sleeps as well as stepping frames, for at
    // least 5 s before giving up.
    for (int i = 0; i < 500 && !done; ++i) {
      Engine::StepFrame(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done);
    // The slash inside the unit id must be escaped as %2F, and the slash at the end of the server
    // address must not be doubled in the path.
    EXPECT_EQ(server.lastRequest(), "GET /ads/creative?format=interstitial&unit=ca-app-pub-7352644000000000%2F1000000002&test=1 HTTP/1.1");
    EXPECT_EQ(ad != nullptr, c.filled);
    EXPECT_EQ(log.ContainsSubstring("showing a built-in"), c.warned);
    if (!c.filled) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code, kErrorNoFill);
      continue;
    }
    EXPECT_EQ(ad->GetResponseInfo()->mediationAdapterClassName, c.adapter);
    ad->Show();
    Frames(1);
    auto* creative = GameObject::Find("AdCreative");
    ASSERT_TRUE(creative);
    ASSERT_TRUE(creative->GetComponent<RawImage>()->texture);
    // The width shows which picture is on screen: 8 for the server's, 640 for the built-in one.
    EXPECT_EQ(creative->GetComponent<RawImage>()->texture->width(), c.width);
  }
}

}  // namespace
}  // namespace pelangi
