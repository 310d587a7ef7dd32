// The small "Reconnecting…" line of online play: shown while the connection to the room service
// has dropped and the game is getting its seat in the room back on its own (Network::
// IsReconnecting). The lobby's reconnect panel is for a seat that could not be kept.
#pragma once
#include "platform/engine.h"

namespace pelangi {

class ReconnectingLine : public Behaviour {
 public:
  static constexpr const char* kText = "Reconnecting\xE2\x80\xA6";  // "Reconnecting…"
  Ref<GameObject> line;  // a child of this object, shown and hidden
  void OnFrame() override;
};

}  // namespace pelangi
