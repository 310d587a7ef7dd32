// The play scene's dance and card panels, and the fixed dance buttons.
//
// The panels offer exactly what the player owns: dance n when "Animation_v<n>" holds 3, card i
// when "Card_v<i>" holds 3. They build their buttons once, before their first frame, so an item
// unlocked while the play scene runs appears the next time the scene loads. The control panel
// (ButtonManager) hands both panels the student's CharacterManager when it wakes.
#pragma once

#include <memory>
#include <string>

#include "character/character_manager.h"
#include "platform/engine.h"

namespace pelangi {

class ButtonManager;

class AnimationPlayPanel : public Behaviour {
 public:
  std::shared_ptr<Template> buttonPrefab;  // one dance button
  Ref<Transform> contentParent;            // where the buttons go
  int totalAnimations = 30;                // highest dance number offered
  Ref<CharacterManager> characterManager;

  void GeneratePlayButtons();
  void OnStart() override { GeneratePlayButtons(); }

 private:
  void Play(int dance);  // a dance button
};

class CardPlayPanel : public Behaviour {
 public:
  std::shared_ptr<Template> buttonPrefab;  // one card button
  Ref<Transform> contentParent;
  Ref<CharacterManager> characterManager;

  void GenerateCardButtons();
  void OnStart() override { GenerateCardButtons(); }

 private:
  void Show(int card);  // a card button
};

// A dance button placed with the scene; its dance number is in its object's name, as in
// "Animation (12)".
class AnimButton : public Behaviour {
 public:
  Ref<ButtonManager> buttonManager;
  Ref<Text> AnimText;
  std::string parentName;
  int AnimID = 0;

  void OnStart() override;
  void TombolDancing();
};

// The dance number in a name like "Animation (12)": every "Animation", " ", "(" and ")"
// removed, the rest read as a decimal integer (0 when it is not one).
std::string StripAnimationName(std::string name);
int ParseDanceNumber(const std::string& digits);

}  // namespace pelangi
