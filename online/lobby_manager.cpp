/*
 * Lists the open rooms and runs the password dialog for joining one. Room updates are merged into
 * cachedRoomList, from which all the rows are then rebuilt. A row joins an open room directly, but
 * hands a protected one to LobbyManager, whose single dialog_ remembers the room and whether a
 * join is awaiting its answer. ValidatePassword sets joinPending, and OnJoinedRoom,
 * OnJoinRoomFailed or a disconnect clears it. Entering or leaving the lobby, like losing the
 * connection, empties both the cache and the rows.
 */
#include "online/lobby_manager.h"

#include "online/rich_text.h"
#include "platform/profanity.h"

namespace pelangi {
namespace {

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

// ---- LobbyManager ----------------------------------------------------------------------------

void LobbyManager::OnCreate() {
  Network::SetAutomaticallySyncScene(true);
  cachedRoomList.clear();
  roomListEntries.clear();
}

// The old rows go first, because UpdateRoomListView only adds rows and would otherwise show each
// room twice. Rooms the update does not mention keep their cached entry and get a new row from it.
void LobbyManager::OnRoomListUpdate(const std::vector<RoomInfo>& roomList) {
  ClearRoomListView();
  UpdateCachedRoomList(roomList);
  UpdateRoomListView();
}

void LobbyManager::UpdateCachedRoomList(const std::vector<RoomInfo>& roomList) {
  // A room closed or hidden while it still has players stays listed: a full room reads "full".
  // Past kMaxListedRooms, rooms not listed yet wait until others go (every row is rebuilt on
  // each update, so a server announcing thousands would stall the lobby).
  size_t refused = 0;
  // Entries are handled in order, so a room emptied early in the update frees a place for a new
  // one later in it. A room already listed is refreshed even when the list is full.
  for (const RoomInfo& info : roomList) {
    if (info.playerCount == 0)
      cachedRoomList.erase(info.name);
    else if (cachedRoomList.size() < kMaxListedRooms || cachedRoomList.count(info.name))
      cachedRoomList[info.name] = info;
    else
      ++refused;
  }
  if (refused && !warnedFull_)
    Log::Warning("[LobbyManager] " + std::to_string(kMaxListedRooms) + " rooms are listed; " +
                 std::to_string(refused) + " more are not shown");
  // Warns once per full spell: the flag stays set while updates are refusing rooms and is reset by
  // the first update that refuses none.
  warnedFull_ = refused > 0;
}

void LobbyManager::ClearRoomListView() {
  for (auto& [name, row] : roomListEntries)
    if (row) Destroy(row.get());
  roomListEntries.clear();
}

void LobbyManager::UpdateRoomListView() {
  // Without a list object or a row prefab nothing is drawn, but the cache stays up to date.
  if (!RoomList || !RoomListPrefab.build) return;
  for (const auto& [name, info] : cachedRoomList) {
    GameObject* row = Instantiate(RoomListPrefab, RoomList->transform());
    row->transform()->SetLocalScale(glm::vec3(1.f));
    auto* entry = row->GetComponent<RoomListEntry>();
    if (entry) {
      entry->lobby = this;
      entry->PasswordPanel = PasswordPanel;
      entry->PasswordInput = PasswordInput;
      entry->PasswordWrong = PasswordWrong;
      entry->ButtonValidation = ButtonValidation;
      // Clamped before narrowing: a count of 300 becomes 255, where a bare cast to uint8_t would
      // wrap it to 44.
      entry->Initialize(info.name, info.passwordProtected, uint8_t(std::clamp(info.playerCount, 0, 255)),
                        uint8_t(std::clamp(info.maxPlayers, 0, 255)));
    }
    roomListEntries[name] = row;
  }
}

void LobbyManager::OnJoinedLobby() {
  cachedRoomList.clear();
  ClearRoomListView();
}

void LobbyManager::OnLeftLobby() {
  cachedRoomList.clear();
  ClearRoomListView();
}

void LobbyManager::OnDisconnected(DisconnectCause) {
  Log::Message("Player disconnected");
  Show(ReconnectPanel, true);
  cachedRoomList.clear();
  ClearRoomListView();
  // No answer to a running join can be expected after this; left set, the flag would make
  // ValidatePassword ignore further tries in the open dialog.
  dialog_.joinPending = false;
}

void LobbyManager::TombolJoinLobby() {
  Network::ConnectUsingSettings();
  Show(ReconnectPanel, false);
  // Still connecting: the lobby is joined once the service answers (OnlineManager).
  if (!Network::InLobby() && Network::NetworkClientState() == ClientState::ConnectedToMasterServer)
    Network::JoinLobby();
}

void LobbyManager::OnBackButtonClicked() {
  if (Network::InLobby()) Network::LeaveLobby();
}

void LobbyManager::OnRoomListButtonClicked() {
  if (!Network::InLobby()) Network::JoinLobby();
}

void LobbyManager::OpenPasswordDialog(const std::string& roomName, bool protectedRoom) {
  dialog_.roomName = roomName;
  dialog_.protectedRoom = protectedRoom;
  // Forgets a join begun for an earlier room, so the new dialog accepts an answer at once.
  dialog_.joinPending = false;
  if (PasswordInput) PasswordInput->text.clear();
  Show(PasswordPanel, true);
  Show(PasswordWrong, false);
}

void LobbyManager::ValidatePassword() {
  if (dialog_.roomName.empty() || dialog_.joinPending) return;  // one join per answer
  const std::string typed = PasswordInput ? PasswordInput->text : std::string();
  if (typed.empty()) {
    Show(PasswordWrong, true);
    return;
  }
  // The service compares the password; the answer comes as a joined room or a refusal.
  if (Network::InLobby()) Network::LeaveLobby();
  // The flag is set only when the request was accepted for sending; after a false return the
  // player can press the button again.
  if (Network::JoinRoom(dialog_.roomName, typed)) dialog_.joinPending = true;
}

void LobbyManager::OnJoinedRoom() {
  // A join started from an open room's row never sets joinPending, so its result leaves the
  // password panels untouched. The same test guards OnJoinRoomFailed.
  if (!dialog_.joinPending) return;
  dialog_.joinPending = false;
  Show(PasswordPanel, false);
  Show(PasswordWrong, false);
}

void LobbyManager::OnJoinRoomFailed(int returnCode, const std::string&) {
  if (!dialog_.joinPending) return;
  dialog_.joinPending = false;
  // The dialog stays open for another try; any other refusal (full, closed, gone) closes it.
  if (returnCode == ErrorCode::WrongPassword) {
    Show(PasswordWrong, true);
  } else {
    Show(PasswordPanel, false);
  }
}

// ---- RoomListEntry ---------------------------------------------------------------------------

void RoomListEntry::Initialize(const std::string& name, bool passwordProtected,
                               uint8_t currentPlayers, uint8_t maxPlayers) {
  roomName = name;
  protectedRoom = passwordProtected;
  gameObject()->name = "RoomListEntry_" + name;
  if (JoinRoomButton) JoinRoomButton->name = "TombolJointRoom_" + name;
  if (JoinRoomPasswordButton) JoinRoomPasswordButton->name = "TombolJointRoomPassword_" + name;
  // Only the displayed text is filtered and escaped. roomName keeps the exact name, which JoinRoom
  // needs to find the room.
  if (RoomNameText) RoomNameText->text = EscapeRichText(ProfanityFilter::Censor(name));
  if (currentPlayers == 16) {
    Show(JoinRoomButton, false);
    Show(JoinRoomPasswordButton, false);
    if (RoomPlayersText) RoomPlayersText->text = "full";
    return;
  }
  if (RoomPlayersText)
    RoomPlayersText->text = std::to_string(currentPlayers) + " / " + std::to_string(maxPlayers);
  Show(JoinRoomButton, !protectedRoom);
  Show(JoinRoomPasswordButton, protectedRoom);
  Show(LockIcon, protectedRoom);
}

// Bypasses the dialog and sends no password; a refusal is therefore not shown by LobbyManager's
// panels.
void RoomListEntry::TombolJointRoom() {
  if (Network::InLobby()) Network::LeaveLobby();
  Network::JoinRoom(roomName);
}

void RoomListEntry::TombolJointRoomPassword() {
  // The lobby's dialog records which room is meant. Without a lobby the panel merely opens, and
  // TombolValidasiJointRoomPassword then does nothing.
  if (lobby) {
    lobby->OpenPasswordDialog(roomName, protectedRoom);
    return;
  }
  Show(PasswordPanel, true);
  Show(PasswordWrong, false);
}

void RoomListEntry::TombolValidasiJointRoomPassword() {
  if (lobby) lobby->ValidatePassword();
}

}  // namespace pelangi
