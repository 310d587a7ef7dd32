#include "platform/engine/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using testing::EngineTest;

// A constant-level clip: easy to see in the mix and exact in length.
std::shared_ptr<AudioClip> Tone(float seconds, float level = 0.5f, int frequency = 1000) {
  auto c = AudioClip::Create("tone", int(seconds * frequency), 1, frequency);
  for (auto& s : c->samples) s = level;
  return c;
}

AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, bool loop) {
  auto* go = GameObject::Create("Speaker");
  auto* src = go->AddComponent<AudioSource>();
  src->playOnAwake = false;
  src->clip = std::move(clip);
  src->loop = loop;
  return src;
}

class AudioTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Audio::Start(false);  // as --headless: no device, state still advances
  }
};

TEST_F(AudioTest, HeadlessHasNoDeviceAndStillAdvances) {
  EXPECT_FALSE(Audio::deviceOpen());
  EXPECT_EQ(Audio::driverName(), "");
  auto* src = MakeSource(Tone(1.f), false);
  src->Play();
  Frames(30, 1.f / 60.f);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_NEAR(src->time(), 0.5f, 1e-3f);
  Frames(31, 1.f / 60.f);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(src->time(), 0.f);
}

TEST_F(AudioTest, OneShotLayersOverLoopAndEndsAfterItsLength) {
  auto* src = MakeSource(Tone(0.25f), true);
  src->Play();
  Frames(5);
  src->PlayOneShot(Tone(0.5f), 0.5f);
  src->PlayOneShot(Tone(0.5f));  // a second quick one does not cut the first
  EXPECT_EQ(src->oneShotCount(), 2);
  RunFor(0.5f - 0.05f);
  EXPECT_EQ(src->oneShotCount(), 2);
  EXPECT_TRUE(src->isPlaying());
  RunFor(0.1f);
  EXPECT_EQ(src->oneShotCount(), 0);
  EXPECT_TRUE(src->isPlaying()) << "the loop keeps going under the one-shots";
  RunFor(2.f);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_LT(src->time(), 0.25f);
}

TEST_F(AudioTest, PitchResamplesPlayTime) {
  struct Case {
    float pitch, expectedSeconds;
  };
  for (Case c : {Case{1.f, 1.f}, Case{2.f, 0.5f}, Case{0.5f, 2.f}}) {
    auto* src = MakeSource(Tone(1.f), false);
    src->pitch = c.pitch;
    src->Play();
    int frames = 0;
    while (src->isPlaying() && frames < 1000) {
      Engine::StepFrame(0.01f);
      ++frames;
    }
    EXPECT_NEAR(frames * 0.01f, c.expectedSeconds, 0.011f) << "pitch " << c.pitch;
  }
}

TEST_F(AudioTest, PauseHoldsStopRewindsAndDisableSilences) {
  auto* src = MakeSource(Tone(1.f), false);
  src->Play();
  RunFor(0.2f);
  src->Pause();
  float held = src->time();
  RunFor(0.5f);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_FLOAT_EQ(src->time(), held);
  src->UnPause();
  RunFor(0.1f);
  EXPECT_GT(src->time(), held);
  src->PlayOneShot(Tone(1.f));
  src->gameObject()->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(src->oneShotCount(), 0);
  src->gameObject()->SetActive(true);
  src->playOnAwake = true;
  src->SetEnabled(false);
  src->SetEnabled(true);
  EXPECT_TRUE(src->isPlaying()) << "play on awake when enabled again";
}

// The device side mixes what the game side says: pitch 2 empties a 1 s clip in 0.5 s of output.
TEST_F(AudioTest, MixerFollowsPitchAndStops) {
  auto* src = MakeSource(Tone(1.f, 0.5f), false);
  src->pitch = 2.f;
  src->Play();
  Engine::StepFrame(1.f / 60.f);  // publishes the voice
  const int rate = 48000;
  std::vector<float> out(size_t(rate) * 2);
  Audio::MixForTest(out.data(), rate);
  int sounding = 0;
  for (int i = 0; i < rate; ++i)
    if (std::fabs(out[size_t(i) * 2]) > 0.1f) ++sounding;
  // The device picks the voice up where game time has it and plays the rest at double speed.
  const float remaining = (1.f - src->time()) / 2.f;
  EXPECT_NEAR(sounding, remaining * rate, rate / 200);
  EXPECT_NEAR(out[2 * 100], 0.5f, 1e-4f) << "moderate levels pass unchanged";
  EXPECT_FLOAT_EQ(out[2 * 100], out[2 * 100 + 1]) << "a flat source is centred";

  src->mute = true;
  src->Play();
  Engine::StepFrame(1.f / 60.f);
  Audio::MixForTest(out.data(), 256);
  EXPECT_EQ(out[10], 0.f);
  EXPECT_TRUE(src->isPlaying()) << "muted still plays";
}

// World sounds pan toward their side of the listener and fade out with distance.
TEST_F(AudioTest, WorldSoundsPanAndFade) {
  auto* ears = GameObject::Create("Ears");
  ears->AddComponent<AudioListener>();
  ears->transform()->SetEulerAngles({0, 90, 0});  // facing +X: its right is -Z
  struct Case {
    glm::vec3 pos;
    bool louderRight, silent;
  };
  for (Case c : {Case{{0, 0, -5}, true, false}, Case{{0, 0, 5}, false, false},
                 Case{{0, 0, -80}, false, true}}) {
    auto* src = MakeSource(Tone(1.f), true);
    src->spatialBlend = 1.f;
    src->transform()->SetPosition(c.pos);
    src->Play();
    Engine::StepFrame(1.f / 60.f);
    float out[2 * 64];
    Audio::MixForTest(out, 64);
    if (c.silent) {
      EXPECT_EQ(out[20], 0.f);
      EXPECT_EQ(out[21], 0.f);
    } else {
      EXPECT_EQ(out[21] > out[20], c.louderRight) << c.pos.z;
    }
    Destroy(src->gameObject());
    Engine::StepFrame(1.f / 60.f);
  }
}

TEST_F(AudioTest, BadCallsAreHarmless) {
  LogCapture log;
  auto* src = MakeSource(nullptr, false);
  src->Play();
  EXPECT_FALSE(src->isPlaying());
  src->PlayOneShot(nullptr);
  EXPECT_TRUE(log.ContainsSubstring("without a clip"));
  src->clip = AudioClip::Create("empty", 0, 1, 44100);
  src->Play();
  EXPECT_FALSE(src->isPlaying());
  for (int i = 0; i < 100; ++i) src->PlayOneShot(Tone(5.f));
  EXPECT_LE(src->oneShotCount(), 32);
}

}  // namespace
}  // namespace pelangi

namespace pelangi {
namespace {

// With a device allowed, the mixer opens whatever this machine has (the dummy driver when there
// is no sound card) and the game side behaves exactly as without one.
TEST_F(AudioTest, DeviceFallsBackAndGameTimeStillRules) {
  LogCapture log(false);  // the driver line is worth seeing in the test output
  Audio::Start(true);
  if (Audio::deviceOpen()) {
    EXPECT_GT(Audio::deviceFrequency(), 0);
    EXPECT_TRUE(log.ContainsSubstring("Audio: " + Audio::driverName() + " driver"));
  } else {
    EXPECT_TRUE(log.ContainsSubstring("stays silent"));
  }
  auto* src = MakeSource(Tone(0.5f), false);
  src->Play();
  src->PlayOneShot(Tone(0.1f));
  // Frames paced near real time, so the device thread mixes while the game hands voices over.
  for (int i = 0; i < 15; ++i) {
    Engine::StepFrame(1.f / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  EXPECT_TRUE(src->isPlaying());
  RunFor(0.3f);
  EXPECT_FALSE(src->isPlaying());
  Audio::Shutdown();
  EXPECT_FALSE(Audio::deviceOpen());
}

}  // namespace
}  // namespace pelangi
