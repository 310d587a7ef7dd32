/*
 * Turns room callbacks into the room screen. Joining swaps the panels, creates the row map and
 * fills it from the player list; later arrivals and departures edit that map and refresh the
 * count. Leaving destroys the rows, drops the map and asks for the lobby again. The lobby labels
 * work apart from this, each polling in its own frame update.
 */
#include "online/room_manager.h"

#include <cstdio>

#include "online/rich_text.h"

namespace pelangi {
namespace {

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

void RoomManager::OnStart() { censor = GetComponent<ProfanityFilter>(); }

void RoomManager::ShowCount() {
  NetworkRoom* room = Network::CurrentRoom();
  if (playerNumber && room) playerNumber->text = std::to_string(room->playerCount());
}

void RoomManager::AddRow(NetworkPlayer* player) {
  // Without the row map, which exists from joining until leaving, no row is made.
  if (!player || !playerListEntries || !PlayerListEntryPrefab.build) return;
  Transform* parent = InsideRoomPanel ? InsideRoomPanel->transform() : nullptr;
  GameObject* row = Instantiate(PlayerListEntryPrefab, parent);
  row->transform()->SetLocalScale(glm::vec3(1.f));
  row->name = "PlayerListEntry_" + std::to_string(player->actorNumber());
  if (auto* entry = row->GetComponent<PlayerListEntry>()) entry->Initialize(player->DisplayName());
  // A player who comes back (inactive, then active again) keeps one row.
  auto& rows = *playerListEntries;
  if (auto it = rows.find(player->actorNumber()); it != rows.end() && it->second)
    Destroy(it->second.get());
  // Replaces the reference to the row just destroyed, so a later departure removes the new one.
  rows[player->actorNumber()] = row;
}

void RoomManager::OnJoinedRoom() {
  Show(LobbyPanel, false);
  Show(RoomPanel, true);
  ShowCount();
  // Must come before the loop, since AddRow does nothing while the map is null.
  if (!playerListEntries) playerListEntries = std::make_unique<std::map<int, Ref<GameObject>>>();
  for (NetworkPlayer* p : Network::PlayerList()) AddRow(p);
  if (TitleRoom)
    if (NetworkRoom* room = Network::CurrentRoom()) {
      // Censored first and escaped last, so the filter sees the name as typed and its result still
      // cannot open a tag.
      const std::string name =
          censor ? censor->CensorText(room->name()) : ProfanityFilter::Censor(room->name());
      TitleRoom->text = EscapeRichText(name);
    }
}

void RoomManager::OnJoinRoomFailed(int, const std::string&) {
  Log::Message("gagal joint room");
  Network::JoinLobby();
}

void RoomManager::OnPlayerEnteredRoom(NetworkPlayer* newPlayer) {
  AddRow(newPlayer);
  ShowCount();
}

void RoomManager::OnPlayerLeftRoom(NetworkPlayer* otherPlayer) {
  // One whose connection dropped keeps its seat, and its row, until the seat runs out.
  if (otherPlayer && !otherPlayer->isInactive() && playerListEntries) {
    auto& rows = *playerListEntries;
    if (auto it = rows.find(otherPlayer->actorNumber()); it != rows.end()) {
      if (it->second) Destroy(it->second.get());
      rows.erase(it);
    }
  }
  // Runs even when the row stays, because the count comes from the room and not from the rows.
  ShowCount();
}

void RoomManager::OnLeftRoom() {
  Show(RoomPanel, false);
  Show(LobbyPanel, true);
  if (playerListEntries)
    for (auto& [actor, row] : *playerListEntries)
      if (row) Destroy(row.get());
  playerListEntries.reset();
  if (ChatText) ChatText->text = "Leave";
  Network::JoinLobby();
}

void RoomManager::TombolChat() {
  Show(chatPanel, true);
  Show(listPlayerPanel, false);
}

void RoomManager::TombolListPlayer() {
  Show(chatPanel, false);
  Show(listPlayerPanel, true);
}

void PlayerListEntry::Initialize(const std::string& name) {
  playerName = name;
  if (playerNameText) playerNameText->text = EscapeRichText(name);
}

std::string NumberPlayerOnline::TwoDigits(int n) {
  char buf[16];
  // A 32-bit int takes at most 11 characters and the terminator, so 16 bytes hold it.
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

void NumberPlayerOnline::OnStart() {
  if (numberPlayer) numberPlayer->text = TwoDigits(Network::CountOfPlayers());
}

void NumberPlayerOnline::OnFrame() {
  if (!Network::InLobby()) return;
  // Starting at 0, the timer falls below zero on the first lobby frame and refreshes at once; it
  // stands still outside the lobby.
  time -= Time::deltaTime;
  if (time > 0.f) return;
  time = 2.f;
  if (numberPlayer) numberPlayer->text = TwoDigits(Network::CountOfPlayers());
}

void RoomNumber::OnFrame() {
  if (!Network::InLobby()) return;
  time -= Time::deltaTime;
  if (time > 0.f) return;
  time = 3.f;
  // Counts direct children, so anything else parented here would be counted as a room.
  if (JumlahRoom) JumlahRoom->text = std::to_string(transform()->childCount());
}

void ConnectionStatus::OnFrame() {
  if (ConnectionStatusText) ConnectionStatusText->text = ToString(Network::NetworkClientState());
}

}  // namespace pelangi
