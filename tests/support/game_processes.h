// Copies of the real game and a pelangi-server as child processes, each with its output in a
// file, bounded in time and stopped by their own ids: for suites where players meet as they
// would in real life (headless, paced to the wall clock), on one machine or across the lab.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"

namespace pelangi::testing {

// One of the programs this build makes.
inline std::string Binary(const std::string& name) { return std::string(PELANGI_BINARY_DIR) + "/" + name; }

// A child process with its output (standard output and error) in a file.
struct ChildProcess {
  using Clock = std::chrono::steady_clock;
  pid_t pid = -1;
  std::string out;
  int rc = -1;
  bool Start(const std::vector<std::string>& argv, const std::string& outFile) {
    out = outFile;
    pid = fork();
    if (pid == 0) {
      FILE* f = std::freopen(outFile.c_str(), "w", stdout);
      (void)f;
      dup2(fileno(stdout), 2);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return pid > 0;
  }
  bool Wait(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (pid > 0 && Clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pid <= 0;
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!Wait(5)) {
      kill(pid, SIGKILL);
      Wait(5);
    }
  }
  std::string Output() const { return ReadFile(out); }
  // Waits until the output holds text.
  bool WaitForText(const std::string& text, double seconds) const {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  ~ChildProcess() { Stop(); }
};

// The "report NAME ..." line about NAME in a game copy's output, the last one printed.
inline std::string ReportOf(const std::string& out, const std::string& name) {
  std::string found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("report " + name + " ", 0) == 0) found = line;
  return found;
}

// Makes dir a player's data folder: online, with a name and a student, past the first-start
// questions.
inline void PreparePlayer(const std::string& dir, const std::string& name, int character) {
  auto set = [&](const std::string& kind, const std::string& key, const std::string& value) {
    const std::string cmd =
        Binary("pelangi") + " settings --data-dir " + dir + " " + kind + " " + key + " '" + value + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  set("set-string", "GameType", "Online");
  set("set-string", "Username", name);
  set("set-int", "CharacterID", std::to_string(character));
}

// The command line of a headless game copy on the wall clock, playing the script at scriptPath
// with the data folder dir against the room service at rooms.
inline std::vector<std::string> GameCommand(const std::string& dir, const std::string& rooms,
                                            const std::string& scriptPath) {
  return {Binary("pelangi"), "--headless", "--realtime", "--data-dir", dir,   "--rooms",
          rooms,             "--scene",    "Play",       "--script",   scriptPath};
}

// A folder of players and a room service: players are copies of the game, each with its own
// data folder (PreparePlayer) and a script.
class GameProcessesTest : public ::testing::Test {
 protected:
  static std::string Bin(const std::string& name) { return Binary(name); }
  std::string Player(const std::string& name, int character) {
    const std::string dir = tmp_.path() + "/" + name;
    PreparePlayer(dir, name, character);
    return dir;
  }
  bool StartGame(ChildProcess& c, const std::string& name, int character, const std::string& script) {
    const std::string path = tmp_.path() + "/" + name + ".txt";
    std::ofstream(path) << script;
    return c.Start(GameCommand(Player(name, character), rooms_, path), tmp_.path() + "/" + name + ".out");
  }
  // A pelangi-server on a free loopback port that admits guests; rooms_ is where it listens. The
  // game copies and bots come in as guests: they name the room service alone, not its account
  // service.
  bool StartServer(ChildProcess& server) {
    if (!server.Start({Bin("pelangi-server"), "--rooms", "127.0.0.1:0", "--backend", "127.0.0.1:0", "--data-dir",
                       tmp_.path(), "--allow-guests"},
                      tmp_.path() + "/server.out"))
      return false;
    if (!server.WaitForText("room service listening on 127.0.0.1:", 20)) {
      ADD_FAILURE() << server.Output();
      return false;
    }
    const std::string out = server.Output();
    const size_t at = out.find("listening on 127.0.0.1:") + std::string("listening on ").size();
    rooms_ = out.substr(at, out.find_first_of(" \n", at) - at);
    return true;
  }

  TempDir tmp_;
  std::string rooms_;
};

}  // namespace pelangi::testing
