/*
 * Draws the coin picture in code and builds the balance pill, the price button and the notice
 * strip from it. The picture is made on first request and registered under its resource path, so
 * later widgets share one sprite. Each builder creates its graphics under the given parent and
 * places them from the size it is passed. The pill and the strip then hand their text to a
 * component, which is what changes it afterwards.
 */
#include "content/templates/coin_widgets.h"

#include <algorithm>
#include <cmath>

#include "content/templates/ui_helpers.h"
#include "shell/coins.h"

namespace pelangi::content {
namespace {

const Color kCoinDark{0.1f, 0.11f, 0.17f, 0.9f};

}  // namespace

std::shared_ptr<Sprite> CoinSprite() {
  const std::string path = "UI/Coin";
  if (auto s = Resources::Load<Sprite>(path)) return s;
  constexpr int n = 64;
  auto tex = std::make_shared<Texture2D>(n, n, Color(0.f));
  tex->name = "Coin";
  const Color rim(0.78f, 0.5f, 0.05f, 1.f), face(1.f, 0.8f, 0.18f, 1.f), shine(1.f, 0.95f, 0.6f, 1.f);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Samples at the pixel's centre, in coordinates running from -0.5 to 0.5 across the coin, so
      // every radius below is a fraction of the texture's width.
      const glm::vec2 p((float(x) + 0.5f) / n - 0.5f, (float(y) + 0.5f) / n - 0.5f);
      const float r = glm::length(p);
      // Distance to the edge in pixels, shifted by half: 0.5 exactly on the edge, 1 half a pixel
      // inside, 0 half a pixel outside. This smooths the circles.
      auto cover = [&](float edge) { return std::clamp((edge - r) * n + 0.5f, 0.f, 1.f); };
      glm::vec4 c(rim.r, rim.g, rim.b, cover(0.49f));
      c = glm::mix(c, glm::vec4(face), cover(0.38f));
      // A five-pointed star stamped in the middle, in the rim's colour.
      const float a = std::atan2(p.y, p.x) + 1.5708f;
      // Splits the turn into fifths, with k running from -0.5 to 0.5 in each. At k = 0 the star
      // reaches 0.22 (a tip), at either end 0.1 (a notch), so it stays inside the face's 0.38.
      const float k = std::fmod(std::fabs(a) * 5.f / 6.2832f + 0.5f, 1.f) - 0.5f;
      const float star = 0.1f + 0.12f * (1.f - std::fabs(k) * 2.f);
      const float inStar = std::clamp((star - r) * n + 0.5f, 0.f, 1.f);
      c = glm::mix(c, glm::vec4(rim), inStar * 0.8f);
      // A glint on the upper left of the face.
      const float g = glm::length(p - glm::vec2(-0.17f, 0.17f));
      c = glm::mix(c, glm::vec4(shine), std::clamp((0.07f - g) * n, 0.f, 1.f) * cover(0.38f));
      tex->SetPixel(x, y, Color(c.r, c.g, c.b, c.a));
    }
  tex->filterLinear = true;
  tex->Apply();
  auto s = Sprite::FromTexture(tex, tex->name);
  Resources::Register<Sprite>(path, s);
  return s;
}

GameObject* CoinsPill(const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
                      glm::vec2 size, int fontSize) {
  Image* pill = Widgets::CreateImage(name, parent, Color(0.f, 0.f, 0.f, 0.45f),
                                     Resources::Load<Sprite>("UI/Panel"));
  // Slicing needs a sprite; without one the pill stays a plain tinted rectangle.
  if (pill->sprite) pill->type = ImageType::Sliced;
  pill->raycastTarget = false;
  Place(RT(pill), anchor, pos, size);
  // A pill of 120 x 40 gets a 32 icon and leaves the text 68 x 36.
  const float icon = size.y - 8.f;
  Image* coin = Widgets::CreateImage("CoinIcon", pill->transform(), kWhite, CoinSprite());
  coin->raycastTarget = false;
  Place(RT(coin), {0.f, 0.5f}, {5, 0}, {icon, icon});
  Text* t = Widgets::CreateText(name + "Text", pill->transform(), "0", fontSize, TextAnchor::MiddleCenter,
                                kCoinGold);
  t->fontStyle = FontStyle::Bold;
  t->raycastTarget = false;
  Place(RT(t), {1.f, 0.5f}, {-10, 0}, {size.x - icon - 20.f, size.y - 4.f});
  auto* label = pill->gameObject()->AddComponent<CoinsLabel>();
  label->text = t;
  return pill->gameObject();
}

Button* CoinPriceButton(const std::string& name, Transform* parent, int price, glm::vec2 anchor,
                        glm::vec2 pos, glm::vec2 size, std::function<void()> onClick, int fontSize) {
  Button* b = MakeButton(name, parent, std::to_string(price), anchor, pos, size, kCoinDark,
                         std::move(onClick), fontSize);
  const float icon = std::min(size.y - 14.f, float(fontSize) + 6.f);
  if (Transform* t = b->transform()->Find("Text"))
    if (auto* text = t->gameObject()->GetComponent<Text>()) {
      text->color = kCoinGold;
      // The coin sits left of the number; the pair stays centred.
      Place(RT(text), {0.5f, 0.5f}, {icon * 0.5f + 2.f, 0}, {size.x - icon - 10.f, size.y});
    }
  Image* coin = Widgets::CreateImage("CoinIcon", b->transform(), kWhite, CoinSprite());
  // Keeps the picture from taking presses meant for the button beneath it.
  coin->raycastTarget = false;
  // Estimates the number's width at 0.62 of the font size per digit. Price 150 at size 22 with a
  // 28 icon gives about 41: the text is centred at 16 and the coin at -22.5, so the pair spans
  // about -36.5 to 36.5.
  const float digits = float(std::to_string(price).size()) * float(fontSize) * 0.62f;
  Place(RT(coin), {0.5f, 0.5f}, {-(digits * 0.5f) - 2.f, 0}, {icon, icon});
  return b;
}

CoinNotice* BuildCoinNotice(Transform* parent, glm::vec2 anchor, glm::vec2 pos, float width) {
  GameObject* holder = Widgets::CreateRect("CoinNotice", parent);
  Place(RT(holder), anchor, pos, {width, 86});
  Image* box = Widgets::CreateImage("CoinNoticeBox", holder->transform(), Color(0.1f, 0.11f, 0.17f, 0.9f),
                                    Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  box->raycastTarget = false;
  RT(box)->SetFullStretch();
  Image* coin = Widgets::CreateImage("CoinIcon", box->transform(), kWhite, CoinSprite());
  coin->raycastTarget = false;
  Place(RT(coin), {0.f, 0.5f}, {12, 0}, {36, 36});
  Text* t = Widgets::CreateText("CoinNoticeText", box->transform(), "", 18, TextAnchor::MiddleLeft, kWhite);
  t->raycastTarget = false;
  Place(RT(t), {0.f, 0.5f}, {58, 0}, {width - 70.f, 80});
  // Sits on the holder, not the box, so its own object stays active while the box is hidden.
  auto* notice = holder->AddComponent<CoinNotice>();
  notice->box = box->gameObject();
  notice->text = t;
  box->gameObject()->SetActive(false);
  return notice;
}

}  // namespace pelangi::content
