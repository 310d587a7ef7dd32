// Online play's manager: reuses or opens the room-service connection, joins the lobby, creates
// rooms (name through the profanity filter, at least 6 characters; a password empty or of
// exactly 6), spawns the chosen student when a room is joined, keeps the room open below 16
// players, and carries the in-room buttons (leave, menu, hide controls, the maker's links).
//
// The room's password is checked by the room service on every join: it goes to the service with
// the creation and is never put in the room's properties, so the lobby only learns that a room
// is protected.
#pragma once
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/profanity.h"

namespace pelangi {

class CameraController;
class VehicleSpawner;

class OnlineManager : public NetworkBehaviourCallbacks {
 public:
  Ref<Text> chatNotification, chatList;
  Ref<InputField> chatInputField;
  Ref<ProfanityFilter> censor;  // taken from this object at creation
  Ref<GameObject> Player_;      // the local student, once spawned
  Ref<GameObject> LoadingPanel, lobbyPanel, CreateRoomPanel;
  Ref<InputField> RoomNameInput;
  Ref<GameObject> RoomNameWarning;
  int Maxplayer = 16;
  Ref<InputField> PasswordInput;
  Ref<GameObject> PasswordWarning;
  int CharacterID = 0;
  std::vector<Ref<Transform>> spawn;  // at least 10
  std::vector<Template> Character;    // by character id; registered as network templates
  int playerCounter = 0;
  Ref<CameraController> cameraController;
  Ref<Image> screenFade;
  bool isKontrol = false;
  Ref<GameObject> PanelKontrol;  // carries a CanvasGroup
  Ref<GameObject> RoomPanel;     // carries a CanvasGroup
  // The room's shared vehicle: a VehicleSpawner with these starts once a room is joined.
  std::vector<Template> sharedVehicles;
  Ref<Transform> sharedVehicleFolder;
  Ref<VehicleSpawner> vehicleSpawner;

  static constexpr int kRoomCapacity = 16;
  static constexpr int kMinRoomNameLength = 6;
  // How long a room keeps the seat of a player whose connection dropped (a phone changing
  // networks): the game gets back into it on its own meanwhile, as the same student.
  static constexpr int kPlayerTtlMs = 20000;
  static constexpr int kPasswordLength = 6;

  void OpenCreateRoomPanel();   // the lobby's button: the create-room dialog, warnings hidden
  void CloseCreateRoomPanel();
  void ButtonCreateRoom();
  void ButtonRefresh();
  void ButtonLeaveRoom();
  void ButtonHideControl();
  void TombolMenu();
  void TombolTiktok();
  void TombolYoutube();
  void TombolInstagram();
  void TombolMore();
  void TombolRate();

  void OnCreate() override;
  void OnStart() override;
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnJoinedRoom() override;
  void OnPlayerEnteredRoom(NetworkPlayer* player) override;
  void OnPlayerLeftRoom(NetworkPlayer* player) override;
  // A new master takes over the rule of opening and closing the room at 16 players.
  void OnMasterClientSwitched(NetworkPlayer* newMaster) override;
  void OnDisconnected(DisconnectCause cause) override;

  void SetCustomProperties(NetworkPlayer* player, int characterId);
  Routine ScreenFadeOut(float speed);

  void OnFrame() override;
  void OnLeftRoom() override;
  void OnDestroy() override;

 private:
  // What arrived while in the room, logged when the stay ends ("[OnlineManager] Received ...").
  struct RoomTraffic {
    double time = 0;
    Network::Traffic traffic;
    int64_t students = 0, vehicles = 0;
  };
  void LogRoomTraffic();
  bool measuring_ = false;
  RoomTraffic roomStart_, roomLast_;
};

}  // namespace pelangi
