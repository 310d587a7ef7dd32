/*
 * Plays clicks and music through one audio source; the manager enabled last is the one the static
 * calls reach, and without one they do nothing.
 */
#include "shell/sound_manager.h"

#include <algorithm>

#include "shell/settings_keys.h"

namespace pelangi {

void SoundManager::OnEnable() {
  current_ = this;
  audioSource = GetComponent<AudioSource>();
  if (audioSource) audioSource->clip = musicClip;
  SetMusicVolume(StoredSettings::GetFloat(keys::kMusicVolume, 1.f));
}

void SoundManager::SetMusicVolume(float volume) {
  SoundManager* c = current_.get();
  if (!c || !c->audioSource) return;
  // A negative value means not read yet. Reading it before the first write keeps later changes
  // from compounding: 0.5 at 0.4 gives 0.2, then at 1 gives 0.5 again.
  if (c->sceneVolume_ < 0.f) c->sceneVolume_ = c->audioSource->volume;
  c->audioSource->volume = c->sceneVolume_ * std::clamp(volume, 0.f, 1.f);
}

void SoundManager::playClick() {
  if (auto* c = current_.get()) c->clickSound();
}

void SoundManager::playMusic() {
  if (auto* c = current_.get()) c->clickMusic();
}

void SoundManager::clickSound() {
  SoundManager* c = current_.get();
  if (!c || !c->audioSource || !clickClip) return;
  c->audioSource->PlayOneShot(clickClip);
}

void SoundManager::clickMusic() {
  if (audioSource) audioSource->clip = musicClip;
  SoundManager* c = current_.get();
  if (c && c->audioSource) c->audioSource->Play();
}

}  // namespace pelangi
