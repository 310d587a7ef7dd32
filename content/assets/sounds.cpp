#include "content/assets/sounds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine.h"

namespace pelangi::content {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRate = kSoundFrequency;

// A sine table read with 32-bit phase accumulators: the music alone needs millions of
// oscillator samples, and std::sin per sample would cost most of the start-up budget. A phase
// of 2^32 is one cycle, so harmonics are plain multiples that wrap for free.
struct SineTable {
  static constexpr int kBits = 13, kSize = 1 << kBits;
  std::array<float, kSize + 1> v{};
  SineTable() {
    for (int i = 0; i <= kSize; ++i) v[size_t(i)] = std::sin(2.f * kPi * float(i) / float(kSize));
  }
  float operator()(uint32_t phase) const {
    uint32_t i = phase >> (32 - kBits);
    float t = float(phase & ((1u << (32 - kBits)) - 1)) * (1.f / float(1u << (32 - kBits)));
    return v[i] + (v[i + 1] - v[i]) * t;
  }
  float operator()(double cycles) const {  // for the short, one-off sounds
    return (*this)(
        uint32_t(int64_t(std::llround((cycles - std::floor(cycles)) * 4294967296.0)) & 0xFFFFFFFF));
  }
};
const SineTable& Sin() {
  static const SineTable t;
  return t;
}
uint32_t PhaseStep(double hz) {
  return uint32_t(int64_t(std::llround(hz / kRate * 4294967296.0)) & 0xFFFFFFFF);
}
float DecayPerSample(float perSecond) {
  return std::exp(-perSecond / float(kRate));
}

struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  float operator()() {  // -1..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s) / 2147483648.f - 1.f;
  }
};

float NoteHz(int midi) {
  return 440.f * std::pow(2.f, float(midi - 69) / 12.f);
}

// Adds into a mono buffer; with wrap, writes past the end continue at the start (seamless loops).
struct Track {
  std::vector<float>& buf;
  bool wrap;
  void Add(long i, float v) {
    long n = long(buf.size());
    if (i < 0) return;
    if (i >= n) {
      if (!wrap) return;
      i %= n;
    }
    buf[size_t(i)] += v;
  }
};

enum class Voice { Pluck, Bass, Lead, Pad };

void Note(Track& tr, double startSec, float durSec, int midi, float gain, Voice voice) {
  const SineTable& S = Sin();
  const long start = long(startSec * kRate);
  const float tail = voice == Voice::Pad ? 0.25f : 0.12f;
  const long held = long(durSec * kRate), len = long((durSec + tail) * kRate);
  const float attackStep = 1.f / (float(kRate) * (voice == Voice::Pad ? 0.06f : 0.006f));
  const float releaseStep = 1.f / (float(kRate) * tail);
  const float decay = DecayPerSample(voice == Voice::Pluck  ? 9.f
                                     : voice == Voice::Bass ? 3.5f
                                                            : 6.f);
  const uint32_t step = PhaseStep(NoteHz(midi));
  const uint32_t detune = PhaseStep(NoteHz(midi) * 1.003),
                 octave = PhaseStep(NoteHz(midi) * 2 * 0.998);
  const uint32_t vibStep = PhaseStep(5.5);
  uint32_t ph = 0, ph2 = 0, ph3 = 0, vib = 0;
  float env = 1.f, attack = 0.f, release = 1.f;
  for (long k = 0; k < len; ++k) {
    attack = std::min(attack + attackStep, 1.f);
    if (k > held) release = std::max(release - releaseStep, 0.f);
    float s = 0.f, level = 1.f;
    switch (voice) {
      case Voice::Pluck:  // bright and short: the off-beat chords
        level = env;
        s = S(ph) + 0.5f * S(2 * ph) + 0.28f * S(3 * ph) + 0.12f * S(4 * ph);
        ph += step;
        break;
      case Voice::Bass:
        level = env;
        s = S(ph) + 0.35f * S(2 * ph) + 0.1f * S(3 * ph);
        ph += step;
        break;
      case Voice::Lead: {  // a soft square with a little vibrato once the note settles
        level = 0.75f + 0.25f * env;
        s = S(ph) + 0.3f * S(3 * ph) + 0.12f * S(5 * ph);
        float depth = 0.004f * std::min(float(k) / (0.25f * float(kRate)), 1.f);
        ph += uint32_t(double(step) * (1.0 + depth * S(vib)));
        vib += vibStep;
        break;
      }
      case Voice::Pad:
        s = S(ph) + 0.5f * S(ph2) + 0.25f * S(ph3);
        ph += step;
        ph2 += detune;
        ph3 += octave;
        break;
    }
    env *= decay;
    tr.Add(start + k, s * level * attack * release * gain);
  }
}

void Kick(Track& tr, double startSec, float gain) {
  const long start = long(startSec * kRate);
  const float sweepDecay = DecayPerSample(30.f), ampDecay = DecayPerSample(14.f);
  float sweep = 1.f, amp = 1.f;
  uint32_t phase = 0;
  for (long k = 0; k < long(0.25f * kRate); ++k) {
    phase += PhaseStep(48.0 + 90.0 * sweep);
    tr.Add(start + k, Sin()(phase) * amp * gain);
    sweep *= sweepDecay;
    amp *= ampDecay;
  }
}

void Snare(Track& tr, double startSec, float gain, uint32_t seed) {
  Noise n(seed);
  const long start = long(startSec * kRate);
  const float noiseDecay = DecayPerSample(18.f), bodyDecay = DecayPerSample(30.f);
  const uint32_t step = PhaseStep(190.0);
  float lp = 0.f, ne = 1.f, be = 1.f;
  uint32_t phase = 0;
  for (long k = 0; k < long(0.18f * kRate); ++k) {
    lp += 0.45f * (n() - lp);
    tr.Add(start + k, (0.8f * lp * ne + 0.5f * Sin()(phase) * be) * gain);
    phase += step;
    ne *= noiseDecay;
    be *= bodyDecay;
  }
}

void Hat(Track& tr, double startSec, float gain, uint32_t seed) {
  Noise n(seed);
  const long start = long(startSec * kRate);
  const float decay = DecayPerSample(70.f);
  float prev = 0.f, env = 1.f;
  for (long k = 0; k < long(0.05f * kRate); ++k) {
    float w = n();
    tr.Add(start + k, (w - prev) * env * gain);  // a crude high-pass: the hiss without the rumble
    prev = w;
    env *= decay;
  }
}

void Normalize(std::vector<float>& buf, float peak) {
  float m = 0.f;
  for (float v : buf) m = std::max(m, std::fabs(v));
  if (m > 1e-6f)
    for (float& v : buf) v *= peak / m;
}

std::shared_ptr<AudioClip> Clip(const char* name, std::vector<float> samples) {
  auto c = AudioClip::Create(name, 0, 1, kRate);
  c->samples = std::move(samples);
  return c;
}

}  // namespace

std::shared_ptr<AudioClip> ButtonClick() {
  std::vector<float> b(size_t(0.06f * kRate), 0.f);
  Noise n(7);
  double phase = 0;
  for (size_t k = 0; k < b.size(); ++k) {
    float t = float(k) / kRate;
    float hz = 1500.f + 900.f * std::exp(-t * 120.f);
    phase += hz / kRate;
    float tone = Sin()(phase) * std::exp(-t * 75.f);
    float tick = n() * std::exp(-t * 900.f) * 0.5f;
    b[k] = tone + tick;
  }
  for (size_t k = 0; k < 40; ++k) b[b.size() - 1 - k] *= float(k) / 40.f;  // no step at the end
  Normalize(b, 0.7f);
  return Clip("Click", std::move(b));
}

std::shared_ptr<AudioClip> MusicLoop() {
  // 16 bars of 4/4 at 120 beats per minute: 32 seconds, C - G - Am - F with a two-part melody.
  const double beat = 0.5;
  const int bars = 16;
  std::vector<float> b(size_t(bars * 4 * beat * kRate), 0.f);
  Track tr{b, true};
  struct Chord {
    int root, third, fifth;
  };
  const Chord chords[4] = {{48, 52, 55}, {43, 47, 50}, {45, 48, 52}, {41, 45, 48}};  // C G Am F
  // Melody degrees over each chord (scale steps of C major from C5), two phrases of 8 eighths;
  // -1 rests, the next value holds the note one more eighth.
  const int phraseA[4][8] = {{4, -1, 2, 4, 5, 4, 2, 0},
                             {1, -1, 4, 3, 1, -1, 0, 1},
                             {2, -1, 0, 2, 4, 5, 4, 2},
                             {3, 2, 0, -1, 1, 2, 1, -1}};
  const int phraseB[4][8] = {{7, -1, 6, 4, 7, 8, 7, 4},
                             {6, -1, 4, 6, 8, -1, 7, 6},
                             {5, 4, 2, 4, 5, -1, 7, 5},
                             {5, 4, 3, 1, 0, -1, -1, -1}};
  const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17};
  // One bar of bass and off-beat chord plucks, and one of pad, per chord (with room for tails).
  std::vector<float> comp[4], pad[4];
  const size_t barLen = size_t((4 * beat + 0.5) * kRate);
  for (int c = 0; c < 4; ++c) {
    const Chord& ch = chords[c];
    comp[c].assign(barLen, 0.f);
    pad[c].assign(barLen, 0.f);
    Track ct{comp[c], false}, pt{pad[c], false};
    const int bassPattern[8] = {0, -1, 12, 0, 7, -1, 12, 7};  // root and octave, bouncing eighths
    for (int e = 0; e < 8; ++e)
      if (bassPattern[e] >= 0)
        Note(ct, e * beat * 0.5, 0.2f, ch.root - 12 + bassPattern[e], 0.34f, Voice::Bass);
    for (int q = 0; q < 4; ++q)
      for (int nt : {ch.root + 12, ch.third + 12, ch.fifth + 12})
        Note(ct, q * beat + beat * 0.5, 0.16f, nt, 0.09f, Voice::Pluck);
    for (int nt : {ch.root + 12, ch.third + 12, ch.fifth + 12})
      Note(pt, 0, float(4 * beat) - 0.05f, nt, 0.035f, Voice::Pad);
  }
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * 4 * beat;
    const bool intro = bar < 2;
    // The accompaniment repeats with its chord, so each chord's bar is rendered once.
    for (size_t i = 0; i < comp[bar % 4].size(); ++i)
      tr.Add(long(t0 * kRate) + long(i), comp[bar % 4][i]);
    if (bar >= 8)
      for (size_t i = 0; i < pad[bar % 4].size(); ++i)
        tr.Add(long(t0 * kRate) + long(i), pad[bar % 4][i]);
    // Melody after a two-bar intro: phrase A, then B, then A again with B to close.
    if (!intro) {
      const int(&phrase)[8] = ((bar / 4) % 2 == 1) ? phraseB[bar % 4] : phraseA[bar % 4];
      for (int e = 0; e < 8; ++e) {
        if (phrase[e] < 0) continue;
        int hold = 1;
        while (e + hold < 8 && phrase[e + hold] < 0) ++hold;
        Note(tr, t0 + e * beat * 0.5, float(hold * beat * 0.5) - 0.04f, 72 + scale[phrase[e]], 0.2f,
             Voice::Lead);
      }
    }
    // Drums: kick on 1 and 3 (plus a push before 3), snare on 2 and 4, eighth hats.
    for (int q : {0, 2}) Kick(tr, t0 + q * beat, 0.8f);
    if (!intro) Kick(tr, t0 + 1.75 * beat, 0.45f);
    for (int q : {1, 3})
      Snare(tr, t0 + q * beat, intro ? 0.25f : 0.45f, uint32_t(bar * 4 + q + 11));
    for (int e = 0; e < 8; ++e)
      Hat(tr, t0 + e * beat * 0.5, e % 2 ? 0.09f : 0.14f, uint32_t(bar * 8 + e + 101));
  }
  Normalize(b, 0.8f);
  return Clip("Music", std::move(b));
}

std::shared_ptr<AudioClip> EngineLoop() {
  // 900 rpm, four cylinders: 30 firings a second, so one second holds a whole number of them and
  // the loop closes without a seam.
  const int firings = 30;
  std::vector<float> b(size_t(kRate), 0.f);
  Track tr{b, true};
  Noise n(1234);
  const double period = 1.0 / firings;
  for (int f = 0; f < firings; ++f) {
    // Cylinders are not identical: a fixed pattern of small level differences gives the lope.
    const float level = 0.8f + 0.2f * float((f * 7) % 4) / 3.f;
    const long start = long(f * period * kRate);
    float lp = 0.f;
    for (long k = 0; k < long(0.05f * kRate); ++k) {
      float t = float(k) / kRate;
      lp += 0.08f * (n() - lp);
      float thump = Sin()(70.0 * t) + 0.5f * Sin()(140.0 * t + 0.1) + 0.25f * Sin()(210.0 * t);
      tr.Add(start + k, (thump * 0.8f + lp * 2.5f) * std::exp(-t * 70.f) * level);
    }
  }
  for (size_t k = 0; k < b.size(); ++k) {  // a steady hum of whole cycles per second
    double t = double(k) / kRate;
    b[k] += 0.18f * Sin()(30.0 * t) + 0.1f * Sin()(60.0 * t);
  }
  Normalize(b, 0.75f);
  return Clip("Engine", std::move(b));
}

std::shared_ptr<AudioClip> Footstep(int variant) {
  variant = std::clamp(variant, 0, kFootstepVariants - 1);
  const float cutoff[kFootstepVariants] = {0.18f, 0.24f, 0.14f, 0.3f};
  const float thumpHz[kFootstepVariants] = {95.f, 110.f, 85.f, 120.f};
  const float scuffAt[kFootstepVariants] = {0.035f, 0.028f, 0.045f, 0.03f};
  std::vector<float> b(size_t(0.16f * kRate), 0.f);
  Noise n(uint32_t(977 + variant * 131));
  float lp = 0.f;
  for (size_t k = 0; k < b.size(); ++k) {
    float t = float(k) / kRate;
    lp += cutoff[variant] * (n() - lp);
    float heel = std::exp(-t * 60.f);
    float ts = t - scuffAt[variant];
    float toe =
        ts > 0.f ? 0.6f * std::exp(-ts * 45.f) : 0.f;  // the toe lands a moment after the heel
    float thump = Sin()(double(thumpHz[variant]) * t) * std::exp(-t * 40.f);
    b[k] = lp * 2.2f * (heel + toe) + 0.6f * thump;
  }
  for (size_t k = 0; k < 64; ++k) b[b.size() - 1 - k] *= float(k) / 64.f;
  Normalize(b, 0.6f);
  return Clip(("Footstep" + std::to_string(variant)).c_str(), std::move(b));
}

void RegisterSounds() {
  Resources::Register<AudioClip>("Sounds/Click", ButtonClick());
  Resources::Register<AudioClip>("Sounds/Music", MusicLoop());
  Resources::Register<AudioClip>("Sounds/Engine", EngineLoop());
  for (int i = 0; i < kFootstepVariants; ++i)
    Resources::Register<AudioClip>("Sounds/Footstep/" + std::to_string(i), Footstep(i));
}

}  // namespace pelangi::content
