// Sound: clips, sources on scene objects, one listener, and the mixer.
//
// How it fits together
//   - An AudioClip is float PCM made by code (interleaved when stereo). Do not edit the samples
//     of a clip while it plays; build a new clip instead.
//   - An AudioSource plays its clip as its main voice (Play/Stop/Pause) and any number of
//     one-shots layered over it (PlayOneShot). Pitch resamples: pitch 2 plays an octave up in
//     half the time.
//   - Playback state (isPlaying, time, one-shots ending) advances with game time at the end of
//     each frame, whether or not a sound device is open, so game code and tests behave the same
//     with --headless. A voice started during a frame begins advancing with the next frame.
//   - The mixer is an engine system, installed by the first AudioSource (or Audio::Start). Only
//     Audio::Start(true) opens a device: SDL's default driver first, then its "dummy" driver,
//     then silence. The device thread mixes from a copy of the voices handed over once per
//     frame under a short lock; it never touches scene objects.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core.h"

namespace pelangi {

class AudioClip {
 public:
  // A silent clip of `frames` sample frames; channels is clamped to 1..2, frequency to >= 1.
  static std::shared_ptr<AudioClip> Create(std::string name, int frames, int channels,
                                           int frequency);

  std::string name;
  std::vector<float> samples;  // interleaved, -1..1
  int channels = 1;            // 1 or 2
  int frequency = 44100;       // sample frames per second

  int frames() const { return channels > 0 ? int(samples.size() / size_t(channels)) : 0; }
  float lengthSeconds() const { return frequency > 0 ? float(frames()) / float(frequency) : 0.f; }
  // Sample of channel ch at frame i (channel 0 repeated for mono).
  float Sample(int frame, int ch) const;
};

class AudioSource : public Behaviour {
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1.f;  // 0..1
  float pitch = 1.f;   // playback rate; <= 0 holds the voice where it is
  bool loop = false;
  bool playOnAwake = true;   // play the clip when the source becomes enabled
  bool mute = false;         // keeps playing, silently
  float spatialBlend = 0.f;  // 0: flat 2D sound, 1: placed in the world around the listener
  float minDistance = 1.f;   // full volume up to here (metres)
  float maxDistance = 50.f;  // linear fade to silence at this distance

  void Play();   // starts the clip from the beginning (also when playing or paused)
  void Stop();   // the clip stops and rewinds; one-shots keep playing
  void Pause();  // holds the clip where it is
  void UnPause();
  // Plays c once over whatever plays here, at volume * volumeScale; pitch applies too.
  void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1.f);

  bool isPlaying() const { return playing_ && !paused_; }  // the main voice (not one-shots)
  bool isPaused() const { return paused_; }
  float time() const;           // seconds into the clip of the main voice
  void SetTime(float seconds);  // seek the main voice
  int oneShotCount() const { return int(oneShots_.size()); }  // one-shots still sounding

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AudioMixer;
  struct OneShot {
    uint32_t id;
    std::shared_ptr<AudioClip> clip;
    double frame = 0;  // position in clip frames
    float volumeScale = 1.f;
    int64_t startFrame = 0;  // engine frame it began in
  };
  void Advance(float dt);
  uint32_t voiceId_ = 0;  // the main voice's id in the mixer, 0 when none
  std::shared_ptr<AudioClip> playingClip_;
  double frame_ = 0;  // position of the main voice in clip frames
  bool playing_ = false, paused_ = false;
  int64_t startFrame_ = -1;
  std::vector<OneShot> oneShots_;
};

// The ears of the scene (usually on the main camera). Without one, world sounds play flat.
class AudioListener : public Behaviour {
 public:
  static AudioListener* current();  // the listener enabled last
  void OnEnable() override;
  void OnDisable() override;
};

class Audio {
 public:
  // Installs the mixer. deviceAllowed false (--headless): no device at all, state still
  // advances. Otherwise opens SDL's default driver, then "dummy", then stays silent. Idempotent;
  // a later call with true opens the device if none is open. Logs which driver it got.
  static void Start(bool deviceAllowed);
  static void Shutdown();  // closes the device (the app calls this on exit)
  static bool deviceOpen();
  static std::string driverName();  // "" when no device
  static int deviceFrequency();     // 0 when no device
  static float masterVolume;        // 0..1, applied in the mixer
  // Mixes frames of stereo output from the voices as the device would (tests, benchmarks).
  static void MixForTest(float* stereoOut, int frames);
};

}  // namespace pelangi
