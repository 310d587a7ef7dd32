// Synthesized sounds: the interface click, the menu music, the engine loop and footsteps.
//
// All are mono float clips made by code at start-up. Loops are seamless: the last sample leads
// back into the first, so AudioSource.loop plays them without a click.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi::content {

constexpr int kSoundFrequency = 44100;
constexpr int kFootstepVariants = 4;

std::shared_ptr<AudioClip> ButtonClick();  // a short soft tick, about 60 ms
// A cheerful loop in C major (32 s at 120 beats per minute: bass, chords, melody, drums).
std::shared_ptr<AudioClip> MusicLoop();
// One second of a four-stroke engine at idle; its pitch follows AudioSource.pitch, so a
// vehicle raises the source's pitch with its revs.
std::shared_ptr<AudioClip> EngineLoop();
std::shared_ptr<AudioClip> Footstep(
    int variant);  // 0..kFootstepVariants-1, each a little different

// Registers "Sounds/Click", "Sounds/Music", "Sounds/Engine", "Sounds/Footstep/0..3".
void RegisterSounds();

}  // namespace pelangi::content
