// What one client may take of the room service, so that it cannot crowd out the others: rooms and
// inactive seats per player and per address, the memory kept over every room, chat lines, wrong
// room passwords and connections that have not said hello yet. The rules are small pieces of
// state and arithmetic with no network in them; the service calls them where a client asks for
// something (rooms.cpp, objects.cpp, lobby.cpp, sessions.cpp). Everything here runs on the
// service thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "protocol/values.h"

namespace pelangi::rooms {

// What a player (one connection) and a source address hold on the server. Rooms are counted
// while they exist; inactive seats while they are kept; kept bytes while a room keeps them for
// replay.
struct Holdings {
  size_t rooms = 0;         // rooms it created that still exist
  size_t inactiveSeats = 0;  // players it left as inactive that still keep their place
  size_t keptBytes = 0;     // buffered calls and live objects it sent that rooms keep
};

class Ledger {
 public:
  Holdings& player(uint64_t serial) { return players_[serial]; }
  Holdings& address(uint32_t host) { return addresses_[host]; }
  // Drops the entries that hold nothing any more.
  void Tidy(uint64_t serial, uint32_t host);

 private:
  std::unordered_map<uint64_t, Holdings> players_;
  std::unordered_map<uint32_t, Holdings> addresses_;
};

// The memory budget over every room: buffered calls, live objects and properties. Past three
// quarters of it only senders that keep little may add more, so that one address filling it does
// not stop every other player's character from being created.
struct KeptBudget {
  size_t limit = 0;
  size_t smallSender = 64 * 1024;  // past three quarters, an address keeping less still may
  // Empty when `more` bytes may be kept with `total` kept already and `fromAddress` of them
  // sent from that address; else the reason.
  std::string Refusal(size_t total, size_t fromAddress, size_t more) const;
};

// Chat: which calls carry a line, how long a line may be and how fast a player may send them.
bool IsChatCall(const std::string& method);
// What a chat call costs of its sender's allowance: a line or a notice 1; the master's relay of
// somebody else's line (room chat goes through the master) a sixteenth, as it speaks for a room.
double ChatCost(const std::string& method);
// The longest string among the call's arguments, in bytes.
size_t LongestText(const std::vector<NetValue>& args);

// Lines a player may send: a burst, then a steady rate (a bucket of tokens refilled with time).
struct ChatBucket {
  double tokens = -1;  // negative: not used yet (starts full)
  double at = 0;
  bool Take(double now, double perSecond, double burst, double cost = 1);
};

// Wrong room passwords: each wrong guess makes the next attempt wait longer, per player and per
// address; after many from one address that address is locked out of that room for a while.
struct PasswordRules {
  int freeGuesses = 3;          // wrong guesses before any wait
  double firstDelaySeconds = 1;  // then 1 s, 2 s, 4 s, ... up to the longest
  double longestDelaySeconds = 30;
  int lockAfter = 20;           // wrong guesses from one address for one room
  double lockSeconds = 600;
  double forgetSeconds = 600;   // a quiet spell this long forgets the count
};

class PasswordGuard {
 public:
  // Seconds the attempt must still wait (0: it may be checked now). `lockedOut` says whether the
  // wait is the address's lock-out rather than a player's growing delay.
  double Wait(double now, uint64_t serial, uint32_t host, const std::string& room,
              bool* lockedOut) const;
  // A wrong guess was checked. True when this starts a burst (the first wrong guess after a quiet
  // spell) or locks the address out: the moments worth a line in the log.
  enum class Event { None, BurstStarts, LockedOut };
  Event Wrong(double now, uint64_t serial, uint32_t host, const std::string& room);
  void Right(uint64_t serial, const std::string& room);  // forgets that player's wrong guesses
  void ForgetPlayer(uint64_t serial);                    // it disconnected
  void ForgetRoom(const std::string& room);
  int wrongFrom(uint32_t host, const std::string& room) const;
  PasswordRules rules;

 private:
  struct Count {
    int wrong = 0;
    double last = 0, until = 0;  // last wrong guess; no attempt before `until`
  };
  double DelayAfter(int wrong) const;
  std::map<std::pair<uint64_t, std::string>, Count> players_;
  std::map<std::pair<uint32_t, std::string>, Count> addresses_;
};

}  // namespace pelangi::rooms
