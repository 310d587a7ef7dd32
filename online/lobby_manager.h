// The lobby's room list: one row per room the room service lists, rebuilt on every update, and
// the reconnect offer after a disconnect.
//
// A protected room's password never reaches the list: the room service only says that a room is
// protected, the typed password travels with the join request and the service checks it. The one
// password dialog that all rows share belongs to the room whose lock was pressed last, and keeps
// belonging to it while the rows are rebuilt; one press of its confirm button sends exactly one
// join, for that room, and a refusal shows PasswordWrong with the dialog still open.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class RoomListEntry;

// The password dialog's owner: the room it was opened for, as it was at that moment.
struct PasswordDialogOwner {
  std::string roomName;
  bool protectedRoom = false;
  bool joinPending = false;  // a join was sent and has not been answered yet
};

class LobbyManager : public NetworkBehaviourCallbacks {
 public:
  Ref<GameObject> ReconnectPanel;
  Ref<GameObject> RoomList;        // container of the rows
  Template RoomListPrefab;         // one row; carries a RoomListEntry
  Ref<GameObject> PasswordPanel;
  Ref<InputField> PasswordInput;
  Ref<GameObject> ButtonValidation;
  Ref<GameObject> PasswordWrong;
  std::map<std::string, RoomInfo> cachedRoomList;
  std::map<std::string, Ref<GameObject>> roomListEntries;
  static constexpr size_t kMaxListedRooms = 200;  // rows of the list at most

  void TombolJoinLobby();  // reconnect
  void OnBackButtonClicked();
  void OnRoomListButtonClicked();
  void ClearRoomListView();
  void UpdateCachedRoomList(const std::vector<RoomInfo>& roomList);
  void UpdateRoomListView();

  // The dialog's confirm button: validates the owning room once per press.
  void ValidatePassword();
  const PasswordDialogOwner& dialogOwner() const { return dialog_; }

  void OnCreate() override;
  void OnRoomListUpdate(const std::vector<RoomInfo>& roomList) override;
  void OnJoinedLobby() override;
  void OnLeftLobby() override;
  void OnDisconnected(DisconnectCause cause) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(int returnCode, const std::string& message) override;

 private:
  friend class RoomListEntry;
  void OpenPasswordDialog(const std::string& roomName, bool protectedRoom);
  PasswordDialogOwner dialog_;
  bool warnedFull_ = false;  // the list is full and that was logged
};

// One row of the room list.
class RoomListEntry : public Behaviour {
 public:
  Ref<Text> RoomNameText, RoomPlayersText;
  Ref<GameObject> JoinRoomButton, JoinRoomPasswordButton, LockIcon;
  bool protectedRoom = false;  // the room service asks this room's joiners for a password
  Ref<GameObject> PasswordPanel;
  Ref<InputField> PasswordInput;
  Ref<GameObject> PasswordWrong;
  Ref<GameObject> ButtonValidation;
  Ref<LobbyManager> lobby;  // the dialog's keeper
  std::string roomName;

  // Counts as bytes: a room holds at most 16.
  void Initialize(const std::string& name, bool passwordProtected, uint8_t currentPlayers,
                  uint8_t maxPlayers);
  void TombolJointRoom();
  void TombolJointRoomPassword();
  void TombolValidasiJointRoomPassword();
};

}  // namespace pelangi
