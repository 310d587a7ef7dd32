// The mixer: game-time playback state on the main thread, PCM mixing on SDL's audio thread.
//
// Hand-off between the two threads: at the end of each frame the main thread writes a complete
// list of the voices that should sound (clip, gains, rate, position when started) and swaps it
// into a pending slot under a short lock. The audio callback swaps the pending list in at the
// start of each buffer and reconciles its own voices with it by id: a new id starts at the
// given position, a missing id stops, a known id takes the new gains and rate. Every Play or
// seek makes a new id, so restarts need no extra message. The callback only holds raw clip
// pointers kept alive by the list it is mixing from; the list it gives back is freed on the
// main thread, so the audio thread never frees memory.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "platform/engine/audio.h"
#include "platform/engine/engine_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace pelangi {

float Audio::masterVolume = 1.f;

namespace {
// SDL's device format record, named through SDL_OpenAudioDevice's own signature (its fourth
// parameter receives the format the device actually got).
template <class F>
struct ObtainedFormat;
template <class R, class A0, class A1, class A2, class A3, class A4>
struct ObtainedFormat<R (*)(A0, A1, A2, A3, A4)> {
  using type = std::remove_pointer_t<A3>;
};
using DeviceFormat = ObtainedFormat<decltype(&SDL_OpenAudioDevice)>::type;

constexpr size_t kMaxOneShotsPerSource = 32;  // older ones are cut when a source exceeds this
constexpr size_t kMaxDeviceVoices = 256;
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frames, int channels,
                                             int frequency) {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  c->channels = std::clamp(channels, 1, 2);
  c->frequency = std::max(frequency, 1);
  c->samples.assign(size_t(std::max(frames, 0)) * size_t(c->channels), 0.f);
  return c;
}

float AudioClip::Sample(int frame, int ch) const {
  if (frame < 0 || frame >= frames()) return 0.f;
  int c = ch < channels ? ch : 0;
  return samples[size_t(frame) * size_t(channels) + size_t(c)];
}

// ---- the mixer system ----------------------------------------------------------------------

class AudioMixer : public EngineSystem {
 public:
  struct VoiceDesc {
    uint32_t id;
    std::shared_ptr<AudioClip> clip;
    double startFrame;  // clip position when the device first sees this voice
    double step;        // clip frames per second of output (pitch * clip frequency)
    float gainL, gainR;
    bool loop, paused;
  };

  static AudioMixer& Get() {
    static AudioMixer* m = [] {
      auto* mixer =
          new AudioMixer();  // lives for the process; the device thread may outlast statics
      Engine::AddSystem(mixer);
      return mixer;
    }();
    return *m;
  }

  uint32_t NewVoiceId() { return nextId_++; }
  void Add(AudioSource* s) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
  }
  void Remove(AudioSource* s) { std::erase(sources_, s); }

  void EndFrame() override {
    const float dt = Time::unscaledDeltaTime;  // sound plays on while the world is paused
    for (AudioSource* s : std::vector<AudioSource*>(sources_)) s->Advance(dt);
    Publish();
  }

  // ---- device -------------------------------------------------------------------------------
  void OpenDevice() {
    if (device_) return;
    if (TryOpen(nullptr)) return;
    Log::Warning("Audio: no sound device opened with the default driver; trying the dummy driver");
    if (TryOpen("dummy")) return;
    Log::Warning("Audio: no audio driver available; the game stays silent");
  }

  void CloseDevice() {
    if (!device_) return;
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(device_);
    device_ = 0;
    driver_.clear();
    frequency_ = 0;
    if (ownsSubsystem_ && SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
  }

  bool deviceOpen() const { return device_ != 0; }
  const std::string& driver() const { return driver_; }
  int frequency() const { return frequency_; }

  void MixForTest(float* out, int frames, int frequency) {
    std::lock_guard mixLock(mixMutex_);
    MixLocked(out, frames, frequency);
  }

 private:
  struct LiveVoice {
    uint32_t id;
    const AudioClip* clip;
    double pos;
    bool done;
  };

  AudioMixer() { live_.reserve(kMaxDeviceVoices * 2 + 1); }

  bool TryOpen(const char* driverHint) {
    if (driverHint) SDL_SetHint(SDL_HINT_AUDIODRIVER, driverHint);
    bool ownInit = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: ") + (driverHint ? driverHint : "default") +
                     " driver did not start: " + SDL_GetError());
        return false;
      }
      ownInit = true;
    }
    DeviceFormat want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioMixer::Callback;
    want.userdata = this;
    SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
      Log::Warning(std::string("Audio: cannot open a device: ") + SDL_GetError());
      if (ownInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    device_ = dev;
    ownsSubsystem_ = ownInit;
    frequency_ = have.freq;
    const char* name = SDL_GetCurrentAudioDriver();
    driver_ = name ? name : "unknown";
    Log::Message("Audio: " + driver_ + " driver, " + std::to_string(frequency_) + " Hz stereo");
    SDL_PauseAudioDevice(dev, 0);
    return true;
  }

  // Builds this frame's voice list and hands it to the audio thread.
  void Publish() {
    std::vector<VoiceDesc> next;
    next.reserve(std::min(kMaxDeviceVoices, sources_.size() * 2));
    const float master = std::clamp(Audio::masterVolume, 0.f, 1.f);
    AudioListener* listener = AudioListener::current();
    for (AudioSource* s : sources_) {
      if (!s->playing_ && s->oneShots_.empty()) continue;
      float gl = 1.f, gr = 1.f;
      Gains(*s, listener, gl, gr);
      float vol = s->mute ? 0.f : std::clamp(s->volume, 0.f, 1.f) * master;
      const float pitch = std::max(s->pitch, 0.f);
      if (s->playing_ && s->playingClip_ && next.size() < kMaxDeviceVoices)
        next.push_back({s->voiceId_, s->playingClip_, s->frame_, pitch * s->playingClip_->frequency,
                        gl * vol, gr * vol, s->loop, s->paused_});
      for (auto& o : s->oneShots_)
        if (next.size() < kMaxDeviceVoices)
          next.push_back({o.id, o.clip, o.frame, pitch * o.clip->frequency,
                          gl * vol * o.volumeScale, gr * vol * o.volumeScale, false, false});
    }
    {
      std::lock_guard lock(handoff_);
      pending_.swap(next);
      hasPending_ = true;
    }
    // `next` now holds the list the audio thread gave back (or an unread one): freed here.
  }

  // Equal-power panning and a linear roll-off for world sounds, blended with flat by spatialBlend.
  static void Gains(const AudioSource& s, AudioListener* listener, float& gl, float& gr) {
    gl = gr = 1.f;
    const float blend = std::clamp(s.spatialBlend, 0.f, 1.f);
    if (blend <= 0.f || !listener || !s.gameObject()) return;
    glm::vec3 rel = s.transform()->position() - listener->transform()->position();
    float dist = glm::length(rel);
    float minD = std::max(s.minDistance, 0.01f), maxD = std::max(s.maxDistance, minD + 0.01f);
    float att = dist <= minD ? 1.f : dist >= maxD ? 0.f : 1.f - (dist - minD) / (maxD - minD);
    float pan = dist > 1e-4f ? glm::dot(rel / dist, listener->transform()->right())
                             : 0.f;  // -1 left .. 1 right
    float angle = (pan + 1.f) * 0.25f * 3.14159265f;
    float sl = std::cos(angle) * 1.41421356f, sr = std::sin(angle) * 1.41421356f;
    gl = (1.f - blend) + blend * att * std::min(sl, 1.f);
    gr = (1.f - blend) + blend * att * std::min(sr, 1.f);
  }

  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<AudioMixer*>(user);
    std::lock_guard mixLock(self->mixMutex_);
    self->MixLocked(reinterpret_cast<float*>(stream), len / int(sizeof(float) * 2),
                    self->frequency_);
  }

  void MixLocked(float* out, int frames, int outFrequency) {
    std::fill(out, out + size_t(frames) * 2, 0.f);
    {
      std::lock_guard lock(handoff_);
      if (hasPending_) {
        current_.swap(pending_);
        hasPending_ = false;
      }
    }
    Reconcile();
    if (outFrequency <= 0) return;
    for (size_t vi = 0; vi < current_.size() && vi < live_.size(); ++vi) {
      const VoiceDesc& d = current_[vi];
      LiveVoice& v = live_[vi];
      if (v.done || d.paused || !v.clip) continue;
      const AudioClip& c = *v.clip;
      const int n = c.frames();
      if (n <= 0) {
        v.done = true;
        continue;
      }
      const double step = d.step / double(outFrequency);
      if (step <= 0.0) continue;
      for (int i = 0; i < frames; ++i) {
        if (v.pos >= n) {
          if (!d.loop) {
            v.done = true;
            break;
          }
          v.pos = std::fmod(v.pos, double(n));
        }
        int i0 = int(v.pos);
        float t = float(v.pos - i0);
        int i1 = i0 + 1 < n ? i0 + 1 : (d.loop ? 0 : i0);
        // Linear interpolation between neighbouring frames (i0, i1 < n, checked above).
        const float* s0 = &c.samples[size_t(i0) * size_t(c.channels)];
        const float* s1 = &c.samples[size_t(i1) * size_t(c.channels)];
        float l = s0[0] + (s1[0] - s0[0]) * t;
        float r = c.channels > 1 ? s0[1] + (s1[1] - s0[1]) * t : l;
        out[i * 2] += l * d.gainL;
        out[i * 2 + 1] += r * d.gainR;
        v.pos += step;
      }
    }
    // Untouched up to a knee, then bent smoothly toward full scale: loud moments squash
    // instead of clipping hard (or wrapping around in the device's format).
    constexpr float kKnee = 0.75f;
    for (int i = 0; i < frames * 2; ++i) {
      float a = std::fabs(out[i]);
      if (a > kKnee) {
        float t = (a - kKnee) / (1.f - kKnee);  // t / (1 + t): slope 1 at the knee, never past 1
        out[i] = std::copysign(kKnee + (1.f - kKnee) * t / (1.f + t), out[i]);
      }
    }
  }

  // Lines live_ up with current_ (same order), keeping positions of voices already sounding.
  void Reconcile() {
    // live_ is small; a linear search per voice beats a map and allocates nothing.
    size_t keep = 0;
    for (size_t i = 0; i < current_.size() && i < kMaxDeviceVoices; ++i) {
      const VoiceDesc& d = current_[i];
      LiveVoice found{d.id, d.clip.get(), d.startFrame, false};
      for (size_t j = keep; j < live_.size(); ++j)
        if (live_[j].id == d.id) {
          found = live_[j];
          found.clip = d.clip.get();
          std::swap(live_[j], live_[keep]);
          break;
        }
      if (keep < live_.size()) {
        if (live_[keep].id != d.id) live_.push_back(live_[keep]);  // may still match a later voice
        live_[keep] = found;
      } else {
        live_.push_back(found);
      }
      ++keep;
    }
    live_.resize(keep);
  }

  std::vector<AudioSource*> sources_;
  uint32_t nextId_ = 1;
  SDL_AudioDeviceID device_ = 0;
  bool ownsSubsystem_ = false;
  std::string driver_;
  int frequency_ = 0;

  std::mutex handoff_;  // guards pending_ and hasPending_ only
  std::vector<VoiceDesc> pending_;
  bool hasPending_ = false;
  std::mutex mixMutex_;             // one mixer pass at a time (device thread or a test)
  std::vector<VoiceDesc> current_;  // audio thread: the list being mixed
  std::vector<LiveVoice> live_;     // audio thread: positions, parallel to current_
};

// ---- Audio ----------------------------------------------------------------------------------

void Audio::Start(bool deviceAllowed) {
  AudioMixer& m = AudioMixer::Get();
  if (deviceAllowed) m.OpenDevice();
}
void Audio::Shutdown() {
  AudioMixer::Get().CloseDevice();
}
bool Audio::deviceOpen() {
  return AudioMixer::Get().deviceOpen();
}
std::string Audio::driverName() {
  return AudioMixer::Get().driver();
}
int Audio::deviceFrequency() {
  return AudioMixer::Get().frequency();
}
void Audio::MixForTest(float* stereoOut, int frames) {
  AudioMixer& m = AudioMixer::Get();
  m.MixForTest(stereoOut, frames, m.frequency() > 0 ? m.frequency() : 48000);
}

// ---- AudioSource ----------------------------------------------------------------------------

void AudioSource::OnCreate() {
  AudioMixer::Get();
}

void AudioSource::OnEnable() {
  AudioMixer::Get().Add(this);
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  // A disabled source falls silent, one-shots included, as if stopped.
  playing_ = paused_ = false;
  playingClip_.reset();
  frame_ = 0;
  voiceId_ = 0;
  oneShots_.clear();
  AudioMixer::Get().Remove(this);
}

void AudioSource::OnDestroy() {
  AudioMixer::Get().Remove(this);
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    Log::Warning("AudioSource on " + (gameObject() ? gameObject()->name : std::string("?")) +
                 " cannot play while disabled or inactive");
    return;
  }
  if (!clip || clip->frames() == 0) {
    playing_ = paused_ = false;
    playingClip_.reset();
    return;
  }
  AudioMixer& m = AudioMixer::Get();
  m.Add(this);
  playingClip_ = clip;
  frame_ = 0;
  playing_ = true;
  paused_ = false;
  voiceId_ = m.NewVoiceId();
  startFrame_ = Time::frameCount;
}

void AudioSource::Stop() {
  playing_ = paused_ = false;
  playingClip_.reset();
  frame_ = 0;
  voiceId_ = 0;
}

void AudioSource::Pause() {
  if (playing_) paused_ = true;
}
void AudioSource::UnPause() {
  paused_ = false;
}

float AudioSource::time() const {
  const AudioClip* c = playingClip_ ? playingClip_.get() : clip.get();
  if (!c || !playing_) return 0.f;
  return float(frame_ / double(c->frequency));
}

void AudioSource::SetTime(float seconds) {
  if (!playing_ || !playingClip_) return;
  double f = std::max(0.0, double(seconds)) * playingClip_->frequency;
  frame_ = std::min(f, double(std::max(playingClip_->frames() - 1, 0)));
  voiceId_ = AudioMixer::Get().NewVoiceId();  // the device jumps to the new place
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
  if (!c) {
    Log::Warning("PlayOneShot was called without a clip");
    return;
  }
  if (!isActiveAndEnabled() || c->frames() == 0) return;
  AudioMixer& m = AudioMixer::Get();
  m.Add(this);
  if (oneShots_.size() >= kMaxOneShotsPerSource) oneShots_.erase(oneShots_.begin());
  oneShots_.push_back(
      OneShot{m.NewVoiceId(), std::move(c), 0.0, std::max(volumeScale, 0.f), Time::frameCount});
}

void AudioSource::Advance(float dt) {
  const double rate = double(std::max(pitch, 0.f)) * dt;
  if (playing_ && !paused_ && playingClip_ && startFrame_ != Time::frameCount) {
    const double n = playingClip_->frames();
    frame_ += rate * playingClip_->frequency;
    if (frame_ >= n) {
      if (loop && n > 0) {
        frame_ = std::fmod(frame_, n);
      } else {
        Stop();
      }
    }
  }
  for (auto& o : oneShots_)
    if (o.startFrame != Time::frameCount) o.frame += rate * o.clip->frequency;
  std::erase_if(oneShots_, [](const OneShot& o) { return o.frame >= o.clip->frames(); });
}

// ---- AudioListener --------------------------------------------------------------------------

namespace {
std::vector<Ref<AudioListener>>& Listeners() {
  static std::vector<Ref<AudioListener>> l;
  return l;
}
}  // namespace

AudioListener* AudioListener::current() {
  auto& l = Listeners();
  while (!l.empty() && !l.back()) l.pop_back();
  return l.empty() ? nullptr : l.back().get();
}
void AudioListener::OnEnable() {
  Listeners().push_back(Ref<AudioListener>(this));
}
void AudioListener::OnDisable() {
  std::erase_if(Listeners(), [this](const Ref<AudioListener>& r) { return !r || r.get() == this; });
}

}  // namespace pelangi
