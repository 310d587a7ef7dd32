/*
 * Keeps the coin balance in the stored settings, sells unlocks for it and shows the total and the
 * outcome on screen. A purchase checks the balance, groups the debit with the caller's unlock
 * step, then hands one message both to the remembered text and to the scene's notice. The label
 * polls the balance each frame, so code that changes it need not notify anyone.
 */
#include "shell/coins.h"

#include <algorithm>
#include <climits>

#include "shell/settings_keys.h"

namespace pelangi {
namespace {

std::string& Said() {
  static std::string s;
  return s;
}

void Tell(const std::string& message) {
  Said() = message;
  if (CoinNotice* n = FindObjectOfType<CoinNotice>()) n->Show(message);
}

}  // namespace

int CoinPrice(CoinItem item) {
  // Dances and cards are small treats; a student is a whole new look, so it costs most.
  switch (item) {
    case CoinItem::Dance: return 40;
    case CoinItem::Card: return 30;
    case CoinItem::Student: return 150;
    case CoinItem::Part: return 60;
    case CoinItem::Frame: return 40;
    case CoinItem::Livery: return 80;
  }
  return 0;
}

int Coins::Balance() { return std::max(0, StoredSettings::GetInt(keys::kCoins, 0)); }

bool Coins::Add(int amount) {
  if (amount <= 0) return true;
  // Summed in 64 bits and capped at INT_MAX, so a large payment cannot wrap round to a negative
  // total.
  const long long sum = (long long)Balance() + amount;
  return StoredSettings::SetInt(keys::kCoins, int(std::min<long long>(sum, INT_MAX)));
}

const std::string& Coins::LastMessage() { return Said(); }

Coins::Result Coins::Buy(CoinItem item, const std::string& what, const std::function<void()>& unlock,
                         const std::function<void()>& refresh) {
  const int price = CoinPrice(item), have = Balance();
  if (have < price) {
    Log::Message(Format("[Coins] Not enough for {0}: {1} needed, {2} held", what, price, have));
    Tell(Format("Not enough coins for {0}: it costs {1}, you have {2}. Earn more with jobs in town.",
                what, price, have));
    return Result::NotEnough;
  }
  // With 100 held, a dance writes back 60. The unlock step must store its changes before it
  // returns, or they fall outside the group.
  StoredSettings::BeginChanges();
  StoredSettings::SetInt(keys::kCoins, have - price);
  if (unlock) unlock();
  if (!StoredSettings::EndChanges()) {
    Log::Error(Format("[Coins] Could not save buying {0}; nothing was spent", what));
    if (refresh) refresh();
    Tell("Could not save right now, so nothing was spent. Please try again.");
    return Result::NotSaved;
  }
  Log::Message(Format("[Coins] Bought {0} for {1}, {2} left", what, price, Balance()));
  Tell(Format("Unlocked {0} for {1} coins", what, price));
  return Result::Bought;
}

void CoinsLabel::OnEnable() {
  // No balance is ever -1, so the text is rewritten on enabling even if the total is unchanged.
  shown_ = -1;
  OnFrame();
}

void CoinsLabel::OnFrame() {
  const int now = Coins::Balance();
  if (now == shown_ || !text) return;
  shown_ = now;
  text->text = std::to_string(now);
}

void CoinNotice::Show(const std::string& message) {
  if (text) text->text = message;
  // A new message restarts the full display time.
  left_ = showSeconds;
  if (GameObject* b = box.get(); b && !b->activeSelf()) b->SetActive(true);
}

void CoinNotice::OnFrame() {
  if (left_ <= 0.f) return;
  // By the real clock: the message stays readable while the town is paused.
  left_ -= Time::unscaledDeltaTime;
  if (left_ <= 0.f)
    if (GameObject* b = box.get()) b->SetActive(false);
}

}  // namespace pelangi
