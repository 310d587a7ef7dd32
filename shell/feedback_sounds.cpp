#include "shell/feedback_sounds.h"

namespace pelangi {
namespace {

// Cue levels against each other: the chat ping is frequent and stays soft.
constexpr float kCueVolume[] = {0.55f, 0.7f, 0.6f, 0.9f};

}  // namespace

const char* FeedbackSounds::ClipPath(Cue cue) {
  switch (cue) {
    case Cue::ChatLine:
      return "Sounds/ChatPing";
    case Cue::RoomJoin:
      return "Sounds/RoomJoin";
    case Cue::PlayerLeft:
      return "Sounds/PlayerLeft";
    case Cue::Unlock:
      return "Sounds/Unlock";
    case Cue::Count:
      break;
  }
  return "";
}

FeedbackSounds* FeedbackSounds::Get() {
  if (FeedbackSounds* f = current_.get()) return f;
  GameObject* go = GameObject::Create("FeedbackSounds");
  SurviveSceneLoads(go);
  auto* src = go->AddComponent<AudioSource>();
  src->playOnAwake = false;
  src->loop = false;
  auto* f = go->AddComponent<FeedbackSounds>();
  f->source = src;
  current_ = f;
  return f;
}

void FeedbackSounds::Play(Cue cue) {
  if (cue == Cue::Count) return;
  double& last = lastAt_[size_t(cue)];
  // Time starts again with a new engine (tests): a cue "later" than now is from an old run.
  if (last <= Time::time && Time::time - last < kRepeatSeconds) return;
  last = Time::time;
  ++counts_[size_t(cue)];
  FeedbackSounds* f = Get();
  std::shared_ptr<AudioClip> clip = Resources::Load<AudioClip>(ClipPath(cue));
  if (!f || !f->source || !clip) return;  // a build without the generated sounds stays quiet
  f->source->PlayOneShot(clip, kCueVolume[size_t(cue)]);
}

int FeedbackSounds::PlayCount(Cue cue) {
  return cue == Cue::Count ? 0 : counts_[size_t(cue)];
}

}  // namespace pelangi
