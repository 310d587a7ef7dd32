#include "content/assets/sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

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

// Fades the last n samples to zero, so a one-shot never ends on a step.
void FadeTail(std::vector<float>& b, size_t n) {
  n = std::min(n, b.size());
  for (size_t k = 0; k < n; ++k) b[b.size() - 1 - k] *= float(k) / float(n);
}

// Makes a loop seamless by blending its last `n` samples into a copy of what would follow them
// (the first n samples), then dropping those first n: the end now leads into the new start.
void CloseLoop(std::vector<float>& b, size_t n) {
  n = std::min(n, b.size() / 2);
  const size_t len = b.size() - n;
  for (size_t k = 0; k < n; ++k) {
    const float t = float(k) / float(n);
    b[len - n + k] = b[len - n + k] * (1.f - t) + b[k] * t;
  }
  // The blended tail continues into b[n], which becomes the loop's first sample.
  b.erase(b.begin(), b.begin() + long(n));
}

// A bell-like note: a sine with a quieter inharmonic partial, a quick attack and a decay.
void Bell(Track& tr, double startSec, float durSec, float hz, float gain, float decayPerSec) {
  const long start = long(startSec * kRate), len = long(durSec * kRate);
  const uint32_t step = PhaseStep(hz), step2 = PhaseStep(hz * 2.76), step3 = PhaseStep(hz * 4.07);
  const float decay = DecayPerSample(decayPerSec), decay2 = DecayPerSample(decayPerSec * 2.5f);
  uint32_t p = 0, p2 = 0, p3 = 0;
  float env = 1.f, env2 = 1.f;
  for (long k = 0; k < len; ++k) {
    const float attack = std::min(float(k) / (0.004f * kRate), 1.f);
    const float release = std::min(float(len - k) / (0.02f * kRate), 1.f);
    const float v = Sin()(p) * env + (0.3f * Sin()(p2) + 0.12f * Sin()(p3)) * env2;
    tr.Add(start + k, v * attack * release * gain);
    p += step;
    p2 += step2;
    p3 += step3;
    env *= decay;
    env2 *= decay2;
  }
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

std::shared_ptr<AudioClip> Impact() {
  std::vector<float> b(size_t(0.55f * kRate), 0.f);
  Noise n(4242);
  float lp = 0.f, lp2 = 0.f;
  double thud = 0;
  const float rattleHz[] = {420.f, 1130.f, 1790.f, 2630.f};
  for (size_t k = 0; k < b.size(); ++k) {
    const float t = float(k) / kRate;
    thud += (55.0 + 70.0 * std::exp(-t * 25.f)) / kRate;  // the body's thump, dropping in pitch
    const float body = Sin()(thud) * std::exp(-t * 9.f);
    const float w = n();
    lp += 0.35f * (w - lp);
    lp2 += 0.05f * (w - lp2);
    const float crunch = (lp - lp2) * 2.4f * std::exp(-t * 14.f);  // band-passed: the crumple
    float rattle = 0.f;
    for (int i = 0; i < 4; ++i)
      rattle += Sin()(double(rattleHz[i]) * t) * std::exp(-t * (18.f + 6.f * float(i)));
    // A second knock a moment later, as loose parts settle.
    const float t2 = t - 0.09f;
    const float knock = t2 > 0.f ? 0.5f * Sin()(90.0 * t2) * std::exp(-t2 * 30.f) : 0.f;
    b[k] = 0.9f * body + crunch + 0.18f * rattle + knock;
  }
  FadeTail(b, 200);
  Normalize(b, 0.9f);
  return Clip("Impact", std::move(b));
}

std::shared_ptr<AudioClip> Horn(bool motorbike) {
  const float dur = motorbike ? 0.42f : 0.6f;
  std::vector<float> b(size_t(dur * kRate), 0.f);
  // A car's horn pair sounds about a major third apart; a scooter's is one higher beep.
  const double hz1 = motorbike ? 620.0 : 415.0, hz2 = motorbike ? 0.0 : 520.0;
  double p1 = 0, p2 = 0;
  for (size_t k = 0; k < b.size(); ++k) {
    const float t = float(k) / kRate;
    const float env = std::min(t / 0.012f, 1.f) * std::min((dur - t) / 0.05f, 1.f);
    p1 += hz1 / kRate;
    p2 += hz2 / kRate;
    // A buzzy, slightly clipped tone: odd harmonics through a soft saturation.
    auto buzz = [](double ph) {
      return Sin()(ph) + 0.45f * Sin()(3.0 * ph) + 0.25f * Sin()(5.0 * ph) + 0.12f * Sin()(7.0 * ph);
    };
    float v = buzz(p1) + (hz2 > 0.0 ? buzz(p2) : 0.f);
    v = std::tanh(1.6f * v);
    b[k] = v * env;
  }
  Normalize(b, 0.8f);
  return Clip(motorbike ? "HornBike" : "Horn", std::move(b));
}

std::shared_ptr<AudioClip> DoorOpen() {
  std::vector<float> b(size_t(0.32f * kRate), 0.f);
  Noise n(311);
  float prev = 0.f, lp = 0.f;
  for (size_t k = 0; k < b.size(); ++k) {
    const float t = float(k) / kRate;
    const float w = n();
    const float click = (w - prev) * std::exp(-t * 260.f);  // the latch lets go
    prev = w;
    lp += 0.04f * (w - lp);
    const float swing = lp * 3.f * std::exp(-std::pow((t - 0.14f) / 0.07f, 2.f));  // air, hinge
    const float clunk = Sin()(140.0 * t) * std::exp(-t * 45.f);
    b[k] = click + swing + 0.5f * clunk;
  }
  FadeTail(b, 200);
  Normalize(b, 0.6f);
  return Clip("DoorOpen", std::move(b));
}

std::shared_ptr<AudioClip> DoorClose() {
  std::vector<float> b(size_t(0.4f * kRate), 0.f);
  Noise n(977);
  float lp = 0.f, prev = 0.f;
  double ph = 0;
  for (size_t k = 0; k < b.size(); ++k) {
    const float t = float(k) / kRate;
    ph += (70.0 + 60.0 * std::exp(-t * 40.f)) / kRate;
    const float thunk = Sin()(ph) * std::exp(-t * 16.f);
    const float w = n();
    lp += 0.12f * (w - lp);
    const float slam = lp * 2.f * std::exp(-t * 40.f);
    const float t2 = t - 0.025f;  // the latch catches just after the panel lands
    const float latch = t2 > 0.f ? (w - prev) * 0.7f * std::exp(-t2 * 300.f) : 0.f;
    prev = w;
    b[k] = thunk + slam + latch;
  }
  FadeTail(b, 200);
  Normalize(b, 0.75f);
  return Clip("DoorClose", std::move(b));
}

std::shared_ptr<AudioClip> SideStand() {
  std::vector<float> b(size_t(0.3f * kRate), 0.f);
  Noise n(5150);
  float prev = 0.f;
  for (size_t k = 0; k < b.size(); ++k) {
    const float t = float(k) / kRate;
    float v = 0.f;
    for (float at : {0.f, 0.06f}) {  // the stand swings, then meets its stop
      const float ts = t - at;
      if (ts < 0.f) continue;
      const float ring = Sin()(1870.0 * ts) + 0.6f * Sin()(2740.0 * ts) + 0.3f * Sin()(4110.0 * ts);
      v += (at > 0.f ? 1.f : 0.55f) * ring * std::exp(-ts * 38.f);
    }
    const float w = n();
    v += (w - prev) * 0.6f * std::exp(-t * 200.f);
    prev = w;
    b[k] = v;
  }
  FadeTail(b, 200);
  Normalize(b, 0.5f);
  return Clip("SideStand", std::move(b));
}

std::shared_ptr<AudioClip> TyreSqueal() {
  // Whole cycles per second for every tone, so the second closes on itself; the noise is
  // blended over the seam.
  std::vector<float> b(size_t(kRate) + size_t(0.05f * kRate), 0.f);
  Noise n(8080);
  float lp = 0.f, lp2 = 0.f;
  for (size_t k = 0; k < b.size(); ++k) {
    const double t = double(k) / kRate;
    // The squeal wavers as the rubber grips and lets go.
    const double wobble = 0.02 * Sin()(7.0 * t) + 0.012 * Sin()(13.0 * t);
    const double ph = 1040.0 * t + 1040.0 * wobble / (2.0 * kPi);
    const float tone = Sin()(ph) + 0.35f * Sin()(2.0 * ph) + 0.15f * Sin()(3.0 * ph);
    const float w = n();
    lp += 0.5f * (w - lp);
    lp2 += 0.15f * (w - lp2);
    const float hiss = (lp - lp2);
    const float level = 0.8f + 0.2f * Sin()(3.0 * t);
    b[k] = (0.7f * tone + 0.9f * hiss) * level;
  }
  CloseLoop(b, size_t(0.05f * kRate));
  Normalize(b, 0.6f);
  return Clip("TyreSqueal", std::move(b));
}

namespace {

// A one-shot cue of `seconds`, its notes laid down by `play`, faded out over its last `fade`
// samples and brought to `peak`.
std::shared_ptr<AudioClip> Cue(const char* name, float seconds, size_t fade, float peak,
                               const std::function<void(Track&)>& play) {
  std::vector<float> b(size_t(seconds * kRate), 0.f);
  Track tr{b, false};
  play(tr);
  FadeTail(b, fade);
  Normalize(b, peak);
  return Clip(name, std::move(b));
}

}  // namespace

std::shared_ptr<AudioClip> ChatPing() {
  return Cue("ChatPing", 0.45f, 300, 0.55f, [](Track& tr) {
    Bell(tr, 0.0, 0.3f, NoteHz(88), 0.6f, 12.f);   // E6
    Bell(tr, 0.09, 0.36f, NoteHz(93), 0.7f, 9.f);  // A6
  });
}

std::shared_ptr<AudioClip> RoomJoin() {
  return Cue("RoomJoin", 0.7f, 400, 0.55f, [](Track& tr) {
    const int notes[] = {72, 76, 79, 84};  // C5 E5 G5 C6
    for (int i = 0; i < 4; ++i) Bell(tr, 0.07 * i, 0.5f - 0.07f * float(i), NoteHz(notes[i]), 0.5f, 6.f);
  });
}

std::shared_ptr<AudioClip> PlayerLeft() {
  return Cue("PlayerLeft", 0.6f, 400, 0.45f, [](Track& tr) {
    Bell(tr, 0.0, 0.3f, NoteHz(79), 0.5f, 7.f);    // G5
    Bell(tr, 0.14, 0.45f, NoteHz(72), 0.55f, 6.f);  // C5
  });
}

std::shared_ptr<AudioClip> UnlockJingle() {
  return Cue("Unlock", 1.4f, 800, 0.75f, [](Track& tr) {
    // A quick run up the C major chord, then the chord held with a sparkle on top.
    const int run[] = {67, 72, 76, 79};
    for (int i = 0; i < 4; ++i) Note(tr, 0.09 * i, 0.08f, run[i], 0.35f, Voice::Lead);
    for (int nt : {72, 76, 79, 84}) Note(tr, 0.38, 0.6f, nt, 0.16f, Voice::Pad);
    Note(tr, 0.38, 0.55f, 84, 0.3f, Voice::Lead);
    Note(tr, 0.38, 0.4f, 48, 0.35f, Voice::Bass);
    for (int i = 0; i < 5; ++i) Bell(tr, 0.42 + 0.08 * i, 0.3f, NoteHz(96 + (i % 2) * 3), 0.12f, 14.f);
  });
}

std::shared_ptr<AudioClip> SeaLoop() {
  const float seconds = 12.f;
  std::vector<float> b(size_t(seconds * kRate) + size_t(0.5f * kRate), 0.f);
  Noise n(1701);
  float lp = 0.f, lp2 = 0.f, hp = 0.f;
  for (size_t k = 0; k < b.size(); ++k) {
    const double t = double(k) / kRate;
    // Waves break every four seconds and every six (whole cycles in the twelve), so the swell
    // comes round with the loop.
    const float w1 = 0.5f + 0.5f * Sin()(t / 4.0), w2 = 0.5f + 0.5f * Sin()(t / 6.0 + 0.3);
    const float swell = 0.25f + 0.75f * std::pow(0.55f * w1 + 0.45f * w2, 2.f);
    const float w = n();
    lp += 0.02f * (w - lp);           // the deep roar
    lp2 += (0.08f + 0.2f * swell) * (w - lp2);  // the hiss of a breaking wave opens it up
    hp = lp2 - lp;
    b[k] = (3.f * lp + 1.2f * hp * swell) * swell;
  }
  CloseLoop(b, size_t(0.5f * kRate));
  Normalize(b, 0.6f);
  return Clip("Sea", std::move(b));
}

std::shared_ptr<AudioClip> BirdsLoop() {
  std::vector<float> b(size_t(10.f * kRate), 0.f);
  Track tr{b, true};
  Noise pick(2024);
  auto uniform = [&pick](float lo, float hi) { return lo + (hi - lo) * (pick() * 0.5f + 0.5f); };
  // Calls of a few chirps each, from birds of different voices, scattered over the loop.
  double t0 = 0.2;
  int bird = 0;
  while (t0 < 9.6) {
    const float base = bird % 3 == 0 ? 3200.f : bird % 3 == 1 ? 4300.f : 2600.f;
    const int chirps = 2 + int(uniform(0.f, 3.99f));
    const float gain = uniform(0.35f, 1.f);
    for (int c = 0; c < chirps; ++c) {
      const double start = t0 + c * uniform(0.09f, 0.14f);
      const float len = uniform(0.05f, 0.09f);
      const float sweep = uniform(-0.35f, 0.5f);  // up or down a little
      double ph = 0;
      const long s0 = long(start * kRate), n = long(len * kRate);
      for (long k = 0; k < n; ++k) {
        const float u = float(k) / float(n);
        const float hz = base * (1.f + sweep * u) * (1.f + 0.06f * Sin()(double(u) * 3.0));
        ph += hz / kRate;
        const float env = std::sin(kPi * u);
        tr.Add(s0 + k, (Sin()(ph) + 0.2f * Sin()(2.0 * ph)) * env * env * gain);
      }
    }
    t0 += uniform(0.5f, 1.6f);
    ++bird;
  }
  Normalize(b, 0.45f);
  return Clip("Birds", std::move(b));
}

std::vector<std::pair<std::string, std::shared_ptr<AudioClip>>> MakeSounds() {
  std::vector<std::pair<std::string, std::shared_ptr<AudioClip>>> out = {
      {"Sounds/Click", ButtonClick()}, {"Sounds/Music", MusicLoop()}, {"Sounds/Engine", EngineLoop()}};
  for (int i = 0; i < kFootstepVariants; ++i) out.emplace_back("Sounds/Footstep/" + std::to_string(i), Footstep(i));
  out.emplace_back("Sounds/Impact", Impact());
  out.emplace_back("Sounds/Horn", Horn(false));
  out.emplace_back("Sounds/HornBike", Horn(true));
  out.emplace_back("Sounds/DoorOpen", DoorOpen());
  out.emplace_back("Sounds/DoorClose", DoorClose());
  out.emplace_back("Sounds/SideStand", SideStand());
  out.emplace_back("Sounds/TyreSqueal", TyreSqueal());
  out.emplace_back("Sounds/ChatPing", ChatPing());
  out.emplace_back("Sounds/RoomJoin", RoomJoin());
  out.emplace_back("Sounds/PlayerLeft", PlayerLeft());
  out.emplace_back("Sounds/Unlock", UnlockJingle());
  out.emplace_back("Sounds/Sea", SeaLoop());
  out.emplace_back("Sounds/Birds", BirdsLoop());
  return out;
}

void RegisterSounds() {
  for (auto& [path, clip] : MakeSounds()) Resources::Register<AudioClip>(path, clip);
}

}  // namespace pelangi::content
