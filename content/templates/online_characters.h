// The students as online play instantiates them over the room service: the play students, plus
// the network view, the stream of their walking, and the display over the head that carries the
// player's name and chat bubble ("Communicator" > "NamePlayer", "ChatPlayer").
#pragma once
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

Template OnlineCharacterTemplate(int index);
std::vector<Template> OnlineCharacterTemplates();  // index for index with "Characters"

}  // namespace pelangi::content
