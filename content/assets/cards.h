// The greeting cards a student can show: a picture and words for an occasion, drawn in code.
//
// Cards are registered as sprites "Card/<index> <Theme>" so LoadAll<Sprite>("Card") lists them
// in index order; the index is the card's number in its stored key ("Card_v<index>").
#pragma once
#include <memory>
#include <string>

#include "platform/engine.h"

namespace pelangi::content {

inline constexpr int kCardWidth = 256;   // pixels of one card picture
inline constexpr int kCardHeight = 320;

struct CardDesign {
  const char* theme;     // the last part of its resource name, e.g. "Birthday"
  const char* headline;  // the big words
  const char* line;      // the small words under them
};

int CardCount();
const CardDesign& CardAt(int index);         // 0..CardCount()-1
std::string CardResourcePath(int index);     // "Card/<index> <Theme>"
std::shared_ptr<Sprite> CardPicture(int index);

void RegisterCards();

}  // namespace pelangi::content
