// The greeting cards a student can show: a picture and words for an occasion, drawn in code.
//
// Cards are registered as sprites "Card/<index> <Theme>" so LoadAll<Sprite>("Card") lists them
// in index order; the index is the card's number in its stored key ("Card_v<index>").
#pragma once
#include <memory>
#include <string>
#include <vector>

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

// Painting touches nothing shared, so start-up paints the pictures on workers
// (PaintCards(first, step) gives cards first, first + step, ...) and registers them here.
std::vector<std::shared_ptr<Sprite>> PaintCards(int first = 0, int step = 1);
void RegisterCards(const std::vector<std::shared_ptr<Sprite>>& pictures);  // all, in index order
void RegisterCards();  // paints and registers on this thread

}  // namespace pelangi::content
