#include "shell/sound_manager.h"

namespace pelangi {

void SoundManager::OnEnable() {
  current_ = this;
  audioSource = GetComponent<AudioSource>();
  if (audioSource) audioSource->clip = musicClip;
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
