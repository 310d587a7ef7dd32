// The click and music player of the menus and panels; reached through two static calls.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi {

class SoundManager : public Behaviour {
 public:
  static SoundManager* current() { return current_.get(); }

  Ref<AudioSource> audioSource;
  std::shared_ptr<AudioClip> musicClip;
  std::shared_ptr<AudioClip> clickClip;

  static void playClick();  // a one-shot click on the current manager, over what plays
  static void playMusic();  // the current manager's music from the start
  // The player's music volume (0..1) over the volume the scene gave the music.
  static void SetMusicVolume(float volume);

  void clickSound();
  void clickMusic();

  void OnEnable() override;

 private:
  static inline Ref<SoundManager> current_;
  float sceneVolume_ = -1.f;  // the music source's own volume, taken when first enabled
};

}  // namespace pelangi
