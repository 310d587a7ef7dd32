// The interface's cues beside the click: a chat line arriving, joining a room or a player
// arriving, a player leaving, and the unlock jingle. Any component plays one with a single
// static call; the player lives on its own object, made the first time a cue plays and kept for
// the whole run, so a cue never depends on what the scene carries.
//
// The cues play flat (not placed in the world) on their own source: the stored sound volume
// reaches them through the mixer, and the music volume, which belongs to the music alone, does
// not. Headless, they advance and end like every other voice, silently.
#pragma once
#include <array>
#include <memory>

#include "platform/engine.h"

namespace pelangi {

class FeedbackSounds : public Behaviour {
 public:
  enum class Cue { ChatLine, RoomJoin, PlayerLeft, Unlock, Count };

  // A cue that played less than kRepeatSeconds ago is not played again (a burst of lines, such
  // as the room's earlier chat replayed to a newcomer, pings once).
  static constexpr float kRepeatSeconds = 0.3f;
  static void Play(Cue cue);
  // How many times the cue sounded in this run: what tests and the log read back.
  static int PlayCount(Cue cue);
  static const char* ClipPath(Cue cue);  // "Sounds/ChatPing", ...

  Ref<AudioSource> source;

 private:
  static FeedbackSounds* Get();
  static inline Ref<FeedbackSounds> current_;
  static inline std::array<int, size_t(Cue::Count)> counts_{};
  static inline std::array<double, size_t(Cue::Count)> lastAt_{-1e9, -1e9, -1e9, -1e9};
};

}  // namespace pelangi
