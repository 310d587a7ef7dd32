// Dances and greeting cards: the showroom's dance rows and card collection in the real menu
// scene (unlocks through the rewarded gateways or at once with setupAds), and the play scene's
// panels, which offer exactly the owned items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/rewarded_gateways.h"
#include "camera_hud/button_manager.h"
#include "character/card_collection.h"
#include "character/character_manager.h"
#include "character/expression_panels.h"
#include "content/scenes.h"
#include "content/scenes/menu/expression_tabs.h"
#include "customization/mod_multi_controller.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"
#include "tests/support/menu_fixture.h"

namespace pelangi {
namespace {

class ExpressionsTest : public testing::GameScreensTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAll(); }

  // The menu with the showroom page and one of its tabs open.
  MenuManager* Menu(bool setupAds, bool dances) {
    EXPECT_TRUE(SceneManager::LoadScene("Menu"));
    Frames(2);
    MenuManager* menu = MenuManager::Find();
    menu->setupAds = setupAds;
    menu->TombolGarage();
    auto* tabs = FindObjectOfType<content::ShowroomTabs>();
    if (dances)
      tabs->TombolDances();
    else
      tabs->TombolCards();
    Frames(2);
    return menu;
  }
  static ModMultiController* Row(int n) {
    GameObject* go = GameObject::Find("Animation (" + std::to_string(n) + ")");
    return go ? go->GetComponent<ModMultiController>() : nullptr;
  }
  static CardUI* Item(int i) {
    GameObject* go = GameObject::Find("CardUI_" + std::to_string(i));
    return go ? go->GetComponent<CardUI>() : nullptr;
  }
  static bool Shown(const Ref<Button>& b) { return b && b->gameObject()->activeSelf(); }
  static std::string State(CharacterManager* c) { return c->animator->GetCurrentStateName(); }
  static std::vector<std::string> Children(const std::string& gridName) {
    std::vector<std::string> names;
    if (GameObject* grid = GameObject::Find(gridName))
      if (Transform* content = grid->transform()->Find("Viewport/Content"))
        for (int i = 0; i < content->childCount(); ++i) names.push_back(content->GetChild(i)->gameObject()->name);
    return names;
  }
};

TEST_F(ExpressionsTest, DanceRowsPreviewUnlockAndRemoveWithoutTouchingOtherUnlocks) {
  StoredSettings::SetInt(keys::Dance(5), 3);
  LogCapture log;
  Menu(/*setupAds=*/true, /*dances=*/true);
  CharacterManager* student = FindObjectOfType<CharacterManager>();
  ASSERT_TRUE(student && student->animator);
  ModMultiController *two = Row(2), *five = Row(5);
  ASSERT_TRUE(two && five && Row(30));
  // The number is the row's name; the label says it; a locked row offers try and watch together.
  EXPECT_EQ(two->variantIndex, 2);
  EXPECT_EQ(Row(30)->variantIndex, 30);
  EXPECT_EQ(two->tryButtonText->text, "Animasi 2");
  EXPECT_TRUE(Shown(two->tryButton) && Shown(two->watchAdButton) && !Shown(two->removeButton));
  EXPECT_TRUE(Shown(five->tryButton) && !Shown(five->watchAdButton) && Shown(five->removeButton));

  // Try on a locked row, then cancel: the buttons stay, the student stands idle.
  student->transform()->SetPosition({3.f, 0.f, 1.f});
  two->TryVariant();
  EXPECT_EQ(State(student), "Dance 2");
  EXPECT_TRUE(two->isPreviewing);
  EXPECT_LT(glm::length(student->transform()->position() - two->originalPosition), 1e-4f)
      << "a preview starts from the stand";
  two->CancelPreview();
  EXPECT_FALSE(two->isPreviewing);
  EXPECT_EQ(State(student), "Idle");
  EXPECT_TRUE(Shown(two->tryButton) && Shown(two->watchAdButton) && Shown(two->cancelButton));
  EXPECT_TRUE(log.Contains("[TryVariant] Preview Dance 2"));
  EXPECT_TRUE(log.Contains("[CancelPreview] Cancel preview Dance 2"));

  // Unlocking 2 keeps 5; after the refresh one of the two unlocked dances plays.
  two->WatchAdToUnlock();
  EXPECT_EQ(StoredSettings::GetInt(keys::Dance(2)), 3);
  EXPECT_EQ(StoredSettings::GetInt(keys::Dance(5)), 3);
  EXPECT_TRUE(!Shown(two->watchAdButton) && Shown(two->removeButton));
  EXPECT_TRUE(State(student) == "Dance 2" || State(student) == "Dance 5") << State(student);
  EXPECT_TRUE(log.Contains("[UnlockVariant] Unlocked Dance 2"));

  // Removing deletes the key; the other unlocked dance takes over; the last one leaves idle.
  two->RemoveVariant();
  EXPECT_FALSE(StoredSettings::HasKey(keys::Dance(2)));
  EXPECT_EQ(State(student), "Dance 5");
  EXPECT_TRUE(Shown(two->watchAdButton) && !Shown(two->removeButton));
  five->RemoveVariant();
  EXPECT_FALSE(StoredSettings::HasKey(keys::Dance(5)));
  EXPECT_EQ(State(student), "Idle");
  EXPECT_TRUE(log.Contains("[RemoveVariant] Removed Dance 5"));
}

// Without setupAds a row and a card unlock only through their gateways: nothing on an ad closed
// early, the unlock once the reward is earned.
TEST_F(ExpressionsTest, UnlocksWaitForTheRewardOfTheirGateway) {
  Menu(/*setupAds=*/false, /*dances=*/true);
  RunFor(9.f);  // past the start-up ring and its app-open ad; the gateways' first ads load
  ASSERT_TRUE(Press("AdClose"));
  ASSERT_TRUE(RewardedAnimation::Instance() && RewardedCard::Instance());
  ModMultiController* three = Row(3);
  three->WatchAdToUnlock();
  RunFor(3.f);
  ASSERT_TRUE(Press("AdClose"));
  RunFor(ads::kRewardDelay + 1.f);
  EXPECT_FALSE(StoredSettings::HasKey(keys::Dance(3))) << "closed before the reward";
  three->WatchAdToUnlock();
  RunFor(ads::kRewardDelay + 1.f);
  ASSERT_TRUE(Press("AdClose"));
  EXPECT_EQ(StoredSettings::GetInt(keys::Dance(3)), 3);
  EXPECT_TRUE(Shown(three->removeButton));

  FindObjectOfType<content::ShowroomTabs>()->TombolCards();
  Frames(2);
  CardUI* card = Item(4);
  ASSERT_TRUE(card);
  card->WatchAdToUnlock();
  RunFor(2.f);
  ASSERT_TRUE(Press("AdClose"));
  RunFor(ads::kRewardDelay);
  EXPECT_FALSE(card->IsUnlocked());
  EXPECT_TRUE(Shown(card->watchAdButton));
  card->WatchAdToUnlock();
  RunFor(ads::kRewardDelay + 1.f);
  ASSERT_TRUE(Press("AdClose"));
  EXPECT_EQ(StoredSettings::GetInt(keys::Card(4)), 3);
  EXPECT_TRUE(Shown(card->removeButton) && !Shown(card->watchAdButton));
}

TEST_F(ExpressionsTest, CardItemsAreNumberedFromOneAndKeyedFromZero) {
  Menu(/*setupAds=*/true, /*dances=*/false);
  const auto cards = Resources::LoadAll<Sprite>("Card");
  CardUI* first = Item(0);
  ASSERT_TRUE(first && Item(int(cards.size()) - 1));
  EXPECT_FALSE(Item(int(cards.size())));
  EXPECT_EQ(first->variantIndex, 0);
  EXPECT_EQ(first->tryButtonText->text, "1");
  EXPECT_EQ(first->thumbnail->sprite, cards[0]);
  EXPECT_EQ(Item(7)->thumbnail->sprite, cards[7]);

  // A preview shows the card on the showroom student and stores nothing.
  CharacterManager* student = FindObjectOfType<CharacterManager>();
  ASSERT_TRUE(student && student->Card);
  Item(7)->TryPreview();
  EXPECT_EQ(student->Card->sprite, cards[7]);
  EXPECT_FALSE(StoredSettings::HasKey(keys::Card(7)));

  first->WatchAdToUnlock();
  EXPECT_EQ(StoredSettings::GetInt("Card_v0"), 3);
  EXPECT_TRUE(first->IsUnlocked());
  first->RemoveUnlock();
  EXPECT_FALSE(StoredSettings::HasKey("Card_v0")) << "removal deletes the key";
  EXPECT_FALSE(first->IsUnlocked());
  EXPECT_TRUE(Shown(first->watchAdButton) && !Shown(first->removeButton));
}

// The panels list exactly the owned items, in order, with their numbers; their buttons dance
// and show cards on the student.
TEST_F(ExpressionsTest, PlayPanelsOfferExactlyTheOwnedItems) {
  struct Case {
    std::vector<int> dances, cards;
    std::vector<std::string> danceButtons, cardButtons;
  };
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{30, 1}, {0, 12}, {"PlayDancing_1", "PlayDancing_30"}, {"PlayCard_0", "PlayCard_12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.danceButtons.size());
    StoredSettings::DeleteAll();
    StoredSettings::SetString(keys::kGameType, keys::kOffline);
    for (int d : c.dances) StoredSettings::SetInt(keys::Dance(d), 3);
    for (int i : c.cards) StoredSettings::SetInt(keys::Card(i), 3);
    StoredSettings::SetInt(keys::Dance(4), 2);  // anything but 3 is locked
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    Frames(3);
    auto* buttons = FindObjectOfType<ButtonManager>();
    ASSERT_TRUE(buttons && buttons->characterManager);
    ASSERT_TRUE(buttons->animationPlayPanel && buttons->cardPlayPanel);
    EXPECT_EQ(buttons->animationPlayPanel->characterManager.get(), buttons->characterManager.get());
    buttons->TombolToggleAnimation();
    Frames(2);
    EXPECT_EQ(Children("DanceGrid"), c.danceButtons);
    buttons->TombolToggleCard();
    Frames(2);
    EXPECT_EQ(Children("CardGrid"), c.cardButtons);
    EXPECT_EQ(GameObject::Find("EmptyHint") != nullptr, c.dances.empty());
    // The fixed dance buttons follow the owned dances too.
    EXPECT_EQ(GameObject::Find("Animation (1)") != nullptr, !c.dances.empty());
  }

  // The last case's buttons: labels and what a press does.
  LogCapture log;
  CharacterManager* student = FindObjectOfType<ButtonManager>()->characterManager;
  GameObject* card12 = GameObject::Find("PlayCard_12");
  EXPECT_EQ(card12->GetComponentInChildren<Text>()->text, "13");
  EXPECT_FALSE(student->Card->enabled()) << "no empty white card before one is chosen";
  ASSERT_TRUE(Press("PlayCard_12"));
  EXPECT_EQ(student->Card->sprite, Resources::LoadAll<Sprite>("Card")[12]);
  EXPECT_TRUE(student->Card->enabled()) << "the card shows once one is chosen";
  EXPECT_TRUE(log.Contains("[PlayScene] Set Card 12"));
  FindObjectOfType<ButtonManager>()->TombolToggleAnimation();
  Frames(2);
  EXPECT_EQ(GameObject::Find("PlayDancing_30")->GetComponentInChildren<Text>()->text, "30");
  ASSERT_TRUE(Press("PlayDancing_30"));
  EXPECT_EQ(State(student), "Dance 30");
  EXPECT_TRUE(log.Contains("[PlayScene] Play anim 30"));
  auto* fixed = GameObject::Find("Animation (1)")->GetComponent<AnimButton>();
  EXPECT_EQ(fixed->AnimID, 1);
  EXPECT_EQ(fixed->AnimText->text, "Animation 1");
  fixed->TombolDancing();
  EXPECT_EQ(State(student), "Dance 1");
}

TEST_F(ExpressionsTest, ACardButtonWithoutAStudentDoesNothing) {
  StoredSettings::SetInt(keys::Card(2), 3);
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  auto* panel = canvas->AddComponent<CardPlayPanel>();
  panel->contentParent = canvas->transform();
  panel->buttonPrefab = std::make_shared<Template>(Template{"B", [](GameObject& root) {
    root.AddComponent<RectTransform>();
    root.AddComponent<Image>();
    root.AddComponent<Button>();
  }});
  Frames(1);
  GameObject* b = GameObject::Find("PlayCard_2");
  ASSERT_TRUE(b);
  LogCapture log;
  b->GetComponent<Button>()->Press();
  EXPECT_TRUE(log.lines().empty());
}

TEST(DanceNames, NumbersComeFromTheObjectName) {
  struct Case {
    const char* name;
    int number;
  };
  for (const Case& c : {Case{"Animation (12)", 12}, Case{"Animation (3)", 3}, Case{"Animation(7)", 7},
                        Case{"Animation", 0}, Case{"Animation (x)", 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseDanceNumber(StripAnimationName(c.name)), c.number);
  }
}

}  // namespace
}  // namespace pelangi
