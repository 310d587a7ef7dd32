// The online set of the play scene and its screens, on CanvasOnline:
//
//   OnlineManager (tag "GameController")  OnlineManager, LobbyManager, RoomManager, the filter
//   SpawnOnline_0 .. SpawnOnline_9         spawn points around the town's spawn
//   LoadingPanel                           "Connecting..." while the service answers
//   lobbyPanel                             the lobby: players online, rooms, connection state,
//     RoomList                             one RoomListEntry_<room> row per room, with
//                                          TombolJointRoom_<room> or TombolJointRoomPassword_<room>
//     OpenCreateRoomPanel, ButtonRefresh, TombolMenuLobby, TombolTiktok ... TombolRate
//   CreateRoomPanel                        RoomNameInput, PasswordInput, RoomNameWarning,
//                                          PasswordWarning, ButtonCreateRoom, CloseCreateRoomPanel
//   PasswordPanel                          PasswordInput (the dialog's), PasswordWrong,
//                                          ButtonValidation, ClosePasswordPanel
//   ReconnectPanel                         TombolJoinLobby
//   RoomPanel                              TitleRoom, playerNumber, TombolChat, TombolListPlayer,
//                                          ButtonLeaveRoom; chatPanel (the room's history ChatText;
//                                          its TextSend, ShowSmileys and sendChatOfMasterViaBtn are
//                                          built hidden) and listPlayerPanel (InsideRoomPanel rows,
//                                          TextPlayer)
//   ScreenFade                             the fade-in once the student stands in the room
// and on the control panel (PanelKontrol) the chat of play: chatNotification along the top, and
// ChatOnline (hidden while driving) with chatInputField and TombolKirimChat beside it and the
// see-through ChatHistory (chatList) under the room panel.
#pragma once
#include <glm/glm.hpp>

namespace pelangi {
class GameObject;
class OnlineManager;
}  // namespace pelangi

namespace pelangi::content {

struct PlayHud;

// The manager and its spawn points, in the online set; the screens come later (BuildOnlineScreens)
// so they draw over the control panel.
OnlineManager* BuildOnlineManager(PlayHud& hud, GameObject* cameraRig, const glm::vec3& spawnPos,
                                  float spawnYawDegrees);
void BuildOnlineScreens(PlayHud& hud, OnlineManager* manager);

}  // namespace pelangi::content
