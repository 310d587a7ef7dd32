/*
 * Builds the dance and card buttons for owned items and passes a press on to the CharacterManager,
 * which plays the item and shares it. Each generated button is bound to its own number, while a
 * button placed in the scene reads its number from its object name at start.
 */
#include "character/expression_panels.h"

#include <charconv>

#include "camera_hud/button_manager.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

void EraseAll(std::string& s, const std::string& what) {
  // The search resumes where the text was cut, so neighbouring repeats are caught too.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

bool Owned(const std::string& key) { return StoredSettings::GetInt(key, 0) == 3; }

}  // namespace

std::string StripAnimationName(std::string name) {
  // "Animation (12)" becomes " (12)", "(12)", "12)" and finally "12".
  for (const char* part : {"Animation", " ", "(", ")"}) EraseAll(name, part);
  return name;
}

// The whole text has to be a number that fits an int: "12" gives 12, while "12a", an empty text or
// an overflow gives 0.
int ParseDanceNumber(const std::string& digits) {
  int n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return n;
}

void AnimationPlayPanel::GeneratePlayButtons() {
  if (!buttonPrefab || !contentParent) return;
  // Dances count from 1, whereas the cards below count from 0 and show i + 1 on their label.
  for (int i = 1; i <= totalAnimations; ++i) {
    if (!Owned(keys::Dance(i))) continue;
    GameObject* copy = Instantiate(*buttonPrefab, contentParent.get());
    copy->name = "PlayDancing_" + std::to_string(i);
    if (Text* label = copy->GetComponentInChildren<Text>(true)) label->text = Format("{0}", i);
    if (Button* button = copy->GetComponent<Button>()) Bind(button->onClick, this, &AnimationPlayPanel::Play, i);
  }
}

void AnimationPlayPanel::Play(int dance) {
  if (characterManager) characterManager->PlayDancing(dance);
  Log::Message(Format("[PlayScene] Play anim {0}", dance));
}

void CardPlayPanel::GenerateCardButtons() {
  if (!buttonPrefab || !contentParent) return;
  const auto cards = Resources::LoadAll<Sprite>("Card");
  // i stays the index in the full "Card" list even when cards are skipped, because PlayCard uses
  // it on the manager's list from the same folder.
  for (int i = 0; i < int(cards.size()); ++i) {
    if (!Owned(keys::Card(i))) continue;
    GameObject* copy = Instantiate(*buttonPrefab, contentParent.get());
    copy->name = "PlayCard_" + std::to_string(i);
    if (Image* picture = copy->GetComponentInChildren<Image>(true)) picture->sprite = cards[size_t(i)];
    if (Text* label = copy->GetComponentInChildren<Text>(true)) label->text = std::to_string(i + 1);
    if (Button* button = copy->GetComponent<Button>()) {
      // Drops listeners already on the copy, so a press runs just Show.
      button->onClick.RemoveAllListeners();
      Bind(button->onClick, this, &CardPlayPanel::Show, i);
    }
  }
}

void CardPlayPanel::Show(int card) {
  CharacterManager* manager = characterManager.get();
  // Without a card image the press ends here, before PlayCard could send it to other clients.
  if (!manager || !manager->Card) return;
  manager->PlayCard(card);
  SoundManager::playClick();
  Log::Message(Format("[PlayScene] Set Card {0}", card));
}

void AnimButton::OnStart() {
  parentName = StripAnimationName(gameObject()->name);
  AnimID = ParseDanceNumber(parentName);
  if (AnimText) AnimText->text = "Animation " + parentName;
}

void AnimButton::TombolDancing() {
  if (buttonManager && buttonManager->characterManager)
    buttonManager->characterManager->PlayDancing(AnimID);
  SoundManager::playClick();
}

}  // namespace pelangi
