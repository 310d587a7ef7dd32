#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;
using testing::TempDir;

TEST_F(EngineTest, EmptyStoreGivesTheAbsentValues) {
  EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), 0);
  EXPECT_NE(StoredSettings::GetInt(keys::Character(0)), keys::kUnlocked);
  EXPECT_EQ(StoredSettings::GetString(keys::kGameType), "");
  EXPECT_EQ(StoredSettings::GetInt(keys::kFrameSelected, -1), -1);
  EXPECT_EQ(StoredSettings::GetInt(keys::PartSelected("Winch", 4), -1), -1);
  EXPECT_FALSE(StoredSettings::HasKey(keys::kUsername));
  StoredSettings::DeleteKey("NotThere");  // no effect, no error
  EXPECT_TRUE(StoredSettings::List().empty());
}

TEST(SettingsKeysTest, KeysAreWrittenInFull) {
  struct Case {
    std::string got, want;
  };
  for (auto& c : {Case{keys::Character(12), "Character12"}, Case{keys::Character(1), "Character1"},
                  Case{keys::CharacterDR(3), "CharacterDR3"},
                  Case{keys::PartUnlock("FrontBumper", 3, 0), "FrontBumper_v3_0"},
                  Case{keys::PartSelected("FrontBumper", 0), "FrontBumper_Selected_0"},
                  Case{keys::Dance(1), "Animation_v1"}, Case{keys::Card(0), "Card_v0"},
                  Case{keys::Frame(2), "Frame_v2"}, Case{keys::Selected("Frame"), "Frame_Selected"},
                  Case{keys::LiveryReady(5), "LiveryReady5"}, Case{keys::Livery(5), "Livery5"},
                  Case{keys::RimsColor(7), "RimsColor7"}, Case{keys::ModelRims(7), "ModelRims7"}})
    EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(keys::kPartKeys.front(), "FootStep");
  EXPECT_EQ(keys::kPartKeys.back(), "Winch");
}

TEST_F(EngineTest, ValuesRoundTripAndSurviveReopening) {
  StoredSettings::SetInt(keys::Character(12), 3);
  StoredSettings::SetFloat(keys::kFarClip, 250.5f);
  StoredSettings::SetString(keys::kGameType, "Offline");
  StoredSettings::SetString(keys::kUsername, "Budi's \"car\"; DROP TABLE settings; --");
  EXPECT_FALSE(StoredSettings::HasKey(keys::Character(1))) << "12 and 1 are different keys";
  StoredSettings::Close();
  StoredSettings::Open(data_.path());
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(12)), 3);
  EXPECT_FLOAT_EQ(StoredSettings::GetFloat(keys::kFarClip), 250.5f);
  EXPECT_EQ(StoredSettings::GetString(keys::kGameType), "Offline");
  EXPECT_EQ(StoredSettings::GetString(keys::kUsername), "Budi's \"car\"; DROP TABLE settings; --");
  // A key read as another type gives that type's absent value.
  EXPECT_EQ(StoredSettings::GetInt(keys::kGameType, -1), -1);
  EXPECT_EQ(StoredSettings::GetString(keys::Character(12)), "");
  EXPECT_FLOAT_EQ(StoredSettings::GetFloat(keys::kGameType), 0.f);
  // Overwriting with another type replaces the entry.
  StoredSettings::SetInt(keys::kGameType, 1);
  EXPECT_EQ(StoredSettings::GetString(keys::kGameType), "");
  EXPECT_EQ(StoredSettings::GetInt(keys::kGameType), 1);
}

TEST_F(EngineTest, DeleteKeyAndDeleteAll) {
  StoredSettings::SetInt("a", 1);
  StoredSettings::SetInt("b", 2);
  StoredSettings::DeleteKey("a");
  EXPECT_FALSE(StoredSettings::HasKey("a"));
  EXPECT_TRUE(StoredSettings::HasKey("b"));
  StoredSettings::DeleteAll();
  StoredSettings::Close();
  StoredSettings::Open(data_.path());
  EXPECT_TRUE(StoredSettings::List().empty());
}

TEST(StoredSettingsDurability, WriteSurvivesAKilledProcess) {
  TempDir dir;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    StoredSettings::Open(dir.path());
    StoredSettings::SetInt("Character5", 3);
    StoredSettings::SetString("GameType", "Online");
    kill(getpid(), SIGKILL);  // no close, no flush, no exit handlers
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  StoredSettings::Open(dir.path());
  EXPECT_EQ(StoredSettings::GetInt("Character5"), 3);
  EXPECT_EQ(StoredSettings::GetString("GameType"), "Online");
  StoredSettings::Close();
}

TEST(StoredSettingsDurability, CorruptFileIsMovedAsideNotOverwritten) {
  TempDir dir;
  const std::string db = dir.path() + "/settings.db";
  {
    std::ofstream f(db, std::ios::binary);
    f << "this is not a database, but it is the player's file and must not be lost";
  }
  LogCapture log;
  StoredSettings::Open(dir.path());
  EXPECT_EQ(log.lines().size(), 1u);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
  EXPECT_TRUE(StoredSettings::List().empty());
  StoredSettings::SetInt("x", 1);  // the fresh store works
  EXPECT_EQ(StoredSettings::GetInt("x"), 1);
  StoredSettings::Close();
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) {
      std::ifstream f(e.path());
      std::string text((std::istreambuf_iterator<char>(f)), {});
      EXPECT_NE(text.find("must not be lost"), std::string::npos);
      ++aside;
    }
  EXPECT_EQ(aside, 1);
}

// The `pelangi settings` command edits the same store from the shell.
TEST(SettingsCommand, ListGetSetDelete) {
  TempDir dir;
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi settings --data-dir " +
                          dir.path() + " ";
  auto run = [&](const std::string& args) {
    std::string out;
    FILE* p = popen((bin + args + " 2>&1").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    int rc = p ? pclose(p) : -1;
    return std::make_pair(WEXITSTATUS(rc), out);
  };
  EXPECT_EQ(run("set-int Character12 3").first, 0);
  EXPECT_EQ(run("set-string GameType Offline").first, 0);
  EXPECT_EQ(run("set-float farClip 300.5").first, 0);
  EXPECT_EQ(run("list").second, "Character12\tint\t3\nGameType\tstring\tOffline\nfarClip\tfloat\t300.5\n");
  EXPECT_EQ(run("get GameType").second, "Offline\n");
  EXPECT_EQ(run("get Character1").first, 1);
  EXPECT_EQ(run("set-int X notanumber").first, 2);
  EXPECT_EQ(run("delete GameType").first, 0);
  EXPECT_EQ(run("delete-all").first, 0);
  EXPECT_EQ(run("list").second, "");
  EXPECT_EQ(run("frobnicate").first, 2);
}

}  // namespace
}  // namespace pelangi
