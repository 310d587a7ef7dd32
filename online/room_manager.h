// The room screen: title, player count and one row per player, shown while in a room; back to the
// lobby when the room is left or a join fails. Also the lobby's three labels.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/profanity.h"

namespace pelangi {

class RoomManager : public NetworkBehaviourCallbacks {
 public:
  Ref<ProfanityFilter> censor;  // taken from this object when it starts
  Ref<GameObject> RoomPanel, LobbyPanel;
  Ref<Text> TitleRoom, playerNumber, ChatText;
  Ref<GameObject> InsideRoomPanel;  // container of the player rows
  Template PlayerListEntryPrefab;   // carries a PlayerListEntry
  // Rows by actor number; none while outside a room.
  std::unique_ptr<std::map<int, Ref<GameObject>>> playerListEntries;
  Ref<GameObject> chatPanel, listPlayerPanel;

  void TombolChat();
  void TombolListPlayer();

  void OnStart() override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(int returnCode, const std::string& message) override;
  void OnPlayerEnteredRoom(NetworkPlayer* newPlayer) override;
  void OnPlayerLeftRoom(NetworkPlayer* otherPlayer) override;
  void OnLeftRoom() override;

 private:
  void AddRow(NetworkPlayer* player);
  void ShowCount();
};

class PlayerListEntry : public Behaviour {
 public:
  Ref<Text> playerNameText;
  std::string playerName;
  void Initialize(const std::string& name);
};

// Players on the service, at least two digits, refreshed every 2 seconds in the lobby.
class NumberPlayerOnline : public Behaviour {
 public:
  float time = 0.f;
  Ref<Text> numberPlayer;
  void OnStart() override;
  void OnFrame() override;
  static std::string TwoDigits(int n);  // 5 -> "05", 123 -> "123"
};

// The listed rooms (this object's children, the rows), refreshed every 3 seconds in the lobby.
class RoomNumber : public Behaviour {
 public:
  float time = 0.f;
  Ref<Text> JumlahRoom;
  void OnFrame() override;
};

// The client's connection state by name, every frame.
class ConnectionStatus : public Behaviour {
 public:
  Ref<Text> ConnectionStatusText;
  void OnFrame() override;
};

}  // namespace pelangi
