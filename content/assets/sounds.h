// Synthesized sounds: the interface click, the menu music, the engine loop, footsteps, the
// vehicles' effects (impact, horn, doors, the side stand, tyre squeal), the interface cues (chat
// ping, a player arriving or leaving, the unlock jingle) and the town's ambience (sea, birds).
//
// All are mono float clips made by code at start-up. Loops are seamless: the last sample leads
// back into the first, so AudioSource.loop plays them without a click.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A crash: a low thud, a crunch and a metallic rattle, about half a second.
std::shared_ptr<AudioClip> Impact();
// A car's two-tone horn (about 0.6 s), or a motorbike's single, brighter beep.
std::shared_ptr<AudioClip> Horn(bool motorbike);
std::shared_ptr<AudioClip> DoorOpen();   // a latch and a light swing
std::shared_ptr<AudioClip> DoorClose();  // a thunk and the latch
std::shared_ptr<AudioClip> SideStand();  // a motorbike's stand going down or up: a metal clack
// One second of tyre squeal, seamless as a loop; its volume follows how hard the tyres slide.
std::shared_ptr<AudioClip> TyreSqueal();
std::shared_ptr<AudioClip> ChatPing();    // two soft bell notes
std::shared_ptr<AudioClip> RoomJoin();    // a rising arpeggio
std::shared_ptr<AudioClip> PlayerLeft();  // two falling notes
std::shared_ptr<AudioClip> UnlockJingle();  // a short fanfare, about 1.3 s
// Ambience loops, seamless: twelve seconds of surf, ten of birdsong.
std::shared_ptr<AudioClip> SeaLoop();
std::shared_ptr<AudioClip> BirdsLoop();

// Every sound above under its resource path, in the order RegisterSounds registers them; touches
// nothing shared, so it may run on a worker thread.
std::vector<std::pair<std::string, std::shared_ptr<AudioClip>>> MakeSounds();

// Registers "Sounds/Click", "Sounds/Music", "Sounds/Engine", "Sounds/Footstep/0..3",
// "Sounds/Impact", "Sounds/Horn", "Sounds/HornBike", "Sounds/DoorOpen", "Sounds/DoorClose",
// "Sounds/SideStand", "Sounds/TyreSqueal", "Sounds/ChatPing", "Sounds/RoomJoin",
// "Sounds/PlayerLeft", "Sounds/Unlock", "Sounds/Sea" and "Sounds/Birds".
void RegisterSounds();

}  // namespace pelangi::content
