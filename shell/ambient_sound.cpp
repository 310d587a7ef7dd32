#include "shell/ambient_sound.h"

#include <cmath>

namespace pelangi {

void AmbientSound::OnStart() {
  if (!source) source = GetComponent<AudioSource>();
  // Loops start a little into their clip, so two areas with the same sound do not sing in unison.
  if (AudioSource* s = source.get(); s && s->clip && !s->isPlaying()) {
    s->loop = true;
    s->Play();
    const glm::vec3 c = (areaMin + areaMax) * 0.5f;
    const float len = s->clip->lengthSeconds();
    if (len > 0.f) s->SetTime(std::fmod(std::fabs(c.x * 0.37f + c.z * 0.61f), len));
  }
}

void AmbientSound::OnLateFrame() {
  AudioListener* ears = AudioListener::current();
  if (!ears) return;
  transform()->SetPosition(glm::clamp(ears->transform()->position(), glm::min(areaMin, areaMax),
                                      glm::max(areaMin, areaMax)));
}

}  // namespace pelangi
