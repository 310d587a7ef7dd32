// The player's purse: the coins earned in the town (jobs, races) under the stored key "Coins",
// and the second way to unlock what a rewarded advertisement unlocks.
//
// Buying runs the very unlock step that the rewarded gateway's action runs (so the same keys and
// values are written and everything downstream, online too, sees the same thing) inside one
// group of stored changes with the debit: both reach the disk in one transaction or neither does.
// When the save fails the group is undone in memory as well and the caller's refresh puts its
// buttons back; the player is told why.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"

namespace pelangi {

// What coins can unlock; one price each, in CoinPrice's table.
enum class CoinItem { Dance, Card, Student, Part, Frame, Livery };
int CoinPrice(CoinItem item);

class Coins {
 public:
  static int Balance();           // the stored total, never below 0
  static bool Add(int amount);    // pays in (amount > 0); true once saved
  enum class Result { Bought, NotEnough, NotSaved };
  // Takes the price of item and runs unlock as one stored change. what names the thing in the
  // messages ("dance 4"). refresh (may be empty) runs after a failed save, to show the row as
  // locked again. Says how it went in the log and on the scene's CoinNotice.
  static Result Buy(CoinItem item, const std::string& what, const std::function<void()>& unlock,
                    const std::function<void()>& refresh);
  static const std::string& LastMessage();  // what the last Buy told the player
};

// A label that shows the balance ("1,250"-style, no separators: "1250"), kept up to date.
class CoinsLabel : public Behaviour {
 public:
  Ref<Text> text;
  void OnEnable() override;
  void OnFrame() override;

 private:
  int shown_ = -1;
};

// A short message strip for the purse ("Not enough coins..."), shown for a few seconds.
class CoinNotice : public Behaviour {
 public:
  Ref<GameObject> box;  // shown while there is something to say
  Ref<Text> text;
  float showSeconds = 3.5f;
  void Show(const std::string& message);
  void OnFrame() override;

 private:
  float left_ = 0.f;
};

}  // namespace pelangi
