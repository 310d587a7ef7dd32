// The greeting card a student holds up over its head. The picture itself is set by
// CharacterManager::PlayCard; this keeps the card out of sight until one has been chosen and
// lets a newly chosen card pop up instead of swapping in place.
#pragma once

#include <memory>

#include "platform/engine.h"

namespace pelangi {

class CardDisplay : public Behaviour {
 public:
  Ref<Image> card;         // the picture (CharacterManager's Card)
  float popSeconds = 0.2f;  // how long a new card takes to grow to full size

  void OnLateFrame() override;

 private:
  std::shared_ptr<Sprite> shown_;
  float popAge_ = 1e9f;
};

}  // namespace pelangi
