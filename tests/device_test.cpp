// Links, the device id and the online switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// Swaps the real link launcher for one that records into launched_, and drops the cached id and
// the internet override so one test's settings don't reach the next.
class DeviceTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    App::ClearOpenedUrls();
    launched_.clear();
    App::SetOpenUrlHandler([this](const std::string& url) {
      launched_.push_back(url);
      return true;
    });
    Device::ForgetCachedId();
  }
  void TearDown() override {
    // The handler captures this fixture, which is destroyed after the test, so it has to be
    // unhooked here.
    App::SetOpenUrlHandler(nullptr);
    Device::ClearInternetOverride();
    Device::ForgetCachedId();
    testing::EngineTest::TearDown();
  }
  std::vector<std::string> launched_;
};

TEST_F(DeviceTest, OnlyWebMailAndStoreLinksOpen) {
  struct Case {
    const char* url;
    const char* opens;  // what the launcher gets; null: refused
  };
  const Case cases[] = {
      {"https://pelangi.example/privacy", "https://pelangi.example/privacy"},
      {"HTTP://pelangi.example", "HTTP://pelangi.example"},
      {"mailto:help@pelangi.example", "mailto:help@pelangi.example"},
      {"market://details?id=com.pelangi.town", "https://play.google.com/store/apps/details?id=com.pelangi.town"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"--help", nullptr},
      {"https://a.example/x y", nullptr},
      {"https://a.example/\n--version", nullptr},
      {"https://", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each row so a size of 1 means this row's link. The list behind openedUrls() is
    // left to grow and must reach 11, refused rows included.
    launched_.clear();
    LogCapture log;
    EXPECT_EQ(App::OpenURL(c.url), c.opens != nullptr) << c.url;
    if (c.opens) {
      ASSERT_EQ(launched_.size(), 1u) << c.url;
      EXPECT_EQ(launched_[0], c.opens);
    } else {
      EXPECT_TRUE(launched_.empty()) << c.url;
      EXPECT_TRUE(log.ContainsSubstring("refused")) << c.url;
    }
  }
  EXPECT_EQ(App::openedUrls().size(), std::size(cases)) << "every call is recorded";
}

TEST_F(DeviceTest, UniqueIdIsMadeOnceAndKept) {
  const std::string id = Device::UniqueId();
  EXPECT_EQ(id.size(), 32u);
  Device::ForgetCachedId();  // as after a restart
  EXPECT_EQ(Device::UniqueId(), id);

  testing::TempDir other;
  // No ForgetCachedId() here: switching the data folder must by itself be enough to stop the first
  // id from being returned.
  StoredSettings::Close();
  StoredSettings::Open(other.path());
  const std::string second = Device::UniqueId();
  EXPECT_NE(second, id) << "another data folder is another installation";

  // A damaged file is kept aside, not silently overwritten.
  const std::string file = other.path() + "/device_id";
  // The temporary stream closes at the end of this statement, so the bad content is on disk before
  // the id is read again.
  std::ofstream(file) << "not an id\n";
  // Without this the cached id could answer and the damaged file would go unread.
  Device::ForgetCachedId();
  LogCapture log;
  const std::string fresh = Device::UniqueId();
  EXPECT_EQ(fresh.size(), 32u);
  EXPECT_TRUE(std::filesystem::exists(file + ".corrupt"));
  EXPECT_TRUE(log.ContainsSubstring("damaged"));
}

TEST_F(DeviceTest, OnlineUnlessToldOtherwise) {
  // Removes a value inherited from the shell that runs the tests.
  unsetenv("PELANGI_OFFLINE");
  EXPECT_TRUE(Device::HasInternet());
  setenv("PELANGI_OFFLINE", "1", 1);
  EXPECT_FALSE(Device::HasInternet());
  // The variable is still "1" here, so a true result shows that the override wins over the
  // environment.
  Device::SetHasInternet(true);
  EXPECT_TRUE(Device::HasInternet());
  unsetenv("PELANGI_OFFLINE");
  Device::SetHasInternet(false);
  EXPECT_FALSE(Device::HasInternet());
}

TEST_F(DeviceTest, QuitEndsTheGame) {
  App::Quit();
  EXPECT_TRUE(Engine::quitRequested());
}

}  // namespace
}  // namespace pelangi
