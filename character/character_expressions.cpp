// Dances and greeting cards of a character, and the two remote calls that show them on the other
// clients. The dance is the animator state "Dance <n>"; the card is entry <index> of allCards.
#include "character/character_manager.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

std::string DanceState(int gerakan) { return "Dance " + std::to_string(gerakan); }

}  // namespace

bool CharacterManager::SharesExpressions() const {
  return scene == "Play" && StoredSettings::GetString(keys::kGameType) == keys::kOnline;
}

// Expressions belong to the player whose character it is: a call about someone else's
// character from a third client is dropped.
bool CharacterManager::SentByOwner(const NetworkMessageInfo& info) const {
  return photonView && info.senderActor != 0 && info.senderActor == photonView->ownerActorNr();
}

void CharacterManager::PlayDancing(int gerakan) {
  if (animator) animator->Play(DanceState(gerakan));
  if (SharesExpressions() && photonView)
    photonView->RPC("RPC_Dancing", RpcTarget::OthersBuffered, int32_t(gerakan));
}

void CharacterManager::StopDancing() {
  if (animator) animator->Play("Idle");
}

void CharacterManager::PlayCard(int index) {
  // A number outside the card folder shows nothing and is not passed on.
  if (index < 0 || index >= int(allCards.size())) {
    Log::Warning(Format("[PlayCard] No card {0}", index));
    return;
  }
  if (Card) Card->sprite = allCards[size_t(index)];
  if (SharesExpressions() && photonView)
    photonView->RPC("RPC_Card", RpcTarget::OthersBuffered, int32_t(index));
}

void CharacterManager::RPC_Dancing(int32_t gerakan, const NetworkMessageInfo& info) {
  if (!SentByOwner(info)) return;
  if (animator) animator->Play(DanceState(gerakan));
}

void CharacterManager::RPC_Card(int32_t index, const NetworkMessageInfo& info) {
  if (!SentByOwner(info)) return;
  if (index < 0 || index >= int(allCards.size())) return;  // a peer's bad number changes nothing
  if (Card) Card->sprite = allCards[size_t(index)];
}

}  // namespace pelangi
