// The purse on screen: the coin picture (drawn: the game's font has no coin glyph), the coins
// pill that shows the balance, the coin price buttons beside the rewarded-ad unlocks, and the
// message strip the purse speaks through (shell/coins.h).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace pelangi {
class CoinNotice;
}

namespace pelangi::content {

inline const Color kCoinGold{1.f, 0.8f, 0.15f, 1.f};

std::shared_ptr<Sprite> CoinSprite();  // "UI/Coin": a gold coin with a rim and a star
// A pill with a coin and the balance (a CoinsLabel), named name; its label is name + "Text".
GameObject* CoinsPill(const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                      glm::vec2 size, int fontSize = 22);
// A button showing a coin and the price, gold on dark, wired to onClick.
Button* CoinPriceButton(const std::string& name, Transform* parent, int price, glm::vec2 anchor,
                        glm::vec2 pos, glm::vec2 size, std::function<void()> onClick,
                        int fontSize = 22);
// The "CoinNotice" strip, hidden until the purse has something to say.
CoinNotice* BuildCoinNotice(Transform* parent, glm::vec2 anchor, glm::vec2 pos, float width);

}  // namespace pelangi::content
