/*
 * Takes the client from connection to lobby to room: OnStart enters at whatever stage the
 * connection has reached, and the service's callbacks carry it on from there. OnJoinedRoom spawns
 * the local student first, because the camera, the local player's tag object and the vehicle
 * spawner all take its transform. Arrivals, departures and a change of master each recount the
 * players, and only the master then opens or closes the room. Traffic totals are sampled while in
 * the room and logged as differences once the stay ends.
 */
#include "online/online_manager.h"

#include <algorithm>
#include <cstdio>

#include "camera_hud/camera_controller.h"
#include "online/character_network.h"
#include "online/player_culling.h"
#include "online/vehicle_network.h"
#include "online/rich_text.h"
#include "shell/build_settings.h"
#include "shell/loading_manager.h"
#include "shell/feedback_sounds.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

// Shifts the alpha and clamps it, so a repeated shift the same way stops at 0 or 1. The panel
// stays active even when fully transparent.
void Fade(const Ref<GameObject>& panel, float by) {
  if (!panel) return;
  if (auto* group = panel->GetComponent<CanvasGroup>())
    group->alpha = std::clamp(group->alpha + by, 0.f, 1.f);
}

}  // namespace

void OnlineManager::OnCreate() {
  CharacterID = StoredSettings::GetInt(keys::kCharacterID);
  censor = GetComponent<ProfanityFilter>();
  Show(PanelKontrol, false);
  // OnJoinedRoom instantiates the student by template name, so the names are registered here,
  // before any room can be joined.
  for (const Template& t : Character) Network::RegisterTemplate(t);
  // The shared vehicle may be made by the master before this client's spawner starts.
  for (const Template& t : sharedVehicles) Network::RegisterTemplate(t);
}

void OnlineManager::OnStart() {
  if (Network::IsConnected()) {
    Show(lobbyPanel, true);
    // A connection kept from the menu may already be in the lobby or a room; joining is only for
    // one that is in neither.
    if (!Network::InLobby() && !Network::InRoom()) Network::JoinLobby();
    return;
  }
  Show(lobbyPanel, false);
  Network::SetNickName(StoredSettings::GetString(keys::kUsername));
  Network::ConnectUsingSettings();  // refused while the menu's connection is still being made
  Show(LoadingPanel, true);
}

void OnlineManager::OnConnectedToMaster() {
  Show(LoadingPanel, false);
  Show(lobbyPanel, true);
  Network::JoinLobby();
}

void OnlineManager::OnJoinedLobby() { Show(LoadingPanel, false); }

void OnlineManager::OpenCreateRoomPanel() {
  Show(RoomNameWarning, false);
  Show(PasswordWarning, false);
  Show(CreateRoomPanel, true);
}

void OnlineManager::CloseCreateRoomPanel() { Show(CreateRoomPanel, false); }

void OnlineManager::ButtonCreateRoom() {
  const std::string raw = RoomNameInput ? RoomNameInput->text : std::string();
  // The length check below measures the censored name, which is also the one the room gets.
  const std::string name = censor ? censor->CensorText(raw) : ProfanityFilter::Censor(raw);
  if (CharacterCount(name) < kMinRoomNameLength) {
    Show(RoomNameWarning, true);
    return;
  }
  RoomOptions options;
  options.maxPlayers = kRoomCapacity;
  options.playerTtlMs = kPlayerTtlMs;
  const std::string password = PasswordInput ? PasswordInput->text : std::string();
  const int length = CharacterCount(password);
  // Empty makes an open room and exactly 6 characters a protected one; 1 to 5, or 7 and more, show
  // the warning and leave the dialog open with no room created.
  if (length == kPasswordLength) {
    options.password = password;  // to the service only; the lobby sees a lock
  } else if (length != 0) {
    Show(PasswordWarning, true);
    return;
  }
  Network::CreateRoom(name, options);
  Show(CreateRoomPanel, false);
}

namespace {

// A template because RoomTraffic is private to OnlineManager: this free function cannot name it,
// but a member can pass it in. The values are running totals, so only the difference of two
// snapshots says anything about a room.
template <class R>
R TrafficNow() {
  R r;
  r.time = Time::time;
  r.traffic = Network::TrafficStats();
  r.students = CharacterNetwork::recordsRead;
  r.vehicles = VehicleNetwork::recordsRead;
  return r;
}

}  // namespace

// Sampling stops with the room, so the end snapshot is the last frame spent inside and later time
// does not dilute the rates.
void OnlineManager::OnFrame() {
  if (measuring_ && Network::InRoom()) roomLast_ = TrafficNow<RoomTraffic>();
}

void OnlineManager::OnLeftRoom() { LogRoomTraffic(); }
void OnlineManager::OnDestroy() { LogRoomTraffic(); }

void OnlineManager::LogRoomTraffic() {
  if (!measuring_) return;
  // Cleared before anything else, so OnLeftRoom followed by OnDestroy logs a stay once.
  measuring_ = false;
  const double secs = roomLast_.time - roomStart_.time;
  // Keeps the divisions below away from zero and drops stays too short for a rate. For example,
  // 120000 bytes over 60 s log as 2000 B/s.
  if (secs < 1.0) return;
  const uint64_t bytes = roomLast_.traffic.bytesIn - roomStart_.traffic.bytesIn;
  const double messages = double(roomLast_.traffic.messagesIn - roomStart_.traffic.messagesIn);
  char line[256];
  std::snprintf(line, sizeof line,
                "[OnlineManager] Received %llu B in %.1f s = %.0f B/s; records/s: students %.1f "
                "vehicles %.1f messages %.1f",
                static_cast<unsigned long long>(bytes), secs, double(bytes) / secs,
                double(roomLast_.students - roomStart_.students) / secs,
                double(roomLast_.vehicles - roomStart_.vehicles) / secs, messages / secs);
  Log::Message(line);
}

void OnlineManager::OnJoinedRoom() {
  FeedbackSounds::Play(FeedbackSounds::Cue::RoomJoin);
  // Both snapshots start equal, so a stay that ends before the next frame counts as 0 s and is not
  // logged.
  roomStart_ = roomLast_ = TrafficNow<RoomTraffic>();
  measuring_ = true;
  // Read again because the stored choice may have changed since OnCreate.
  CharacterID = StoredSettings::GetInt(keys::kCharacterID);
  NetworkPlayer* me = Network::LocalPlayer();
  const int actor = me ? me->actorNumber() : 0;
  // The id indexes Character below. With a bad one the client stays in the room without a student,
  // controls or vehicle spawner.
  if (CharacterID < 0 || CharacterID >= int(Character.size())) {
    Log::Error(Format("[OnlineManager] No character {0} among {1}", CharacterID,
                      int(Character.size())));
    return;
  }
  glm::vec3 pos(0.f);
  glm::quat rot(1.f, 0.f, 0.f, 0.f);
  // Actor 13 with 10 points gets point 3, the same as actor 3; with 4 points, actor 16 gets 6 % 4
  // = 2. The second remainder keeps the index inside a short list, and an empty list or slot
  // leaves the origin.
  if (!spawn.empty())
    if (Transform* at = spawn[size_t(actor % 10) % spawn.size()].get()) {
      pos = at->position();
      rot = at->rotation();
    }
  Player_ = Network::Instantiate(Character[size_t(CharacterID)].name, pos, rot, 0);
  // The local player's slot names the student it plays, for those that measure from it.
  if (me && Player_) me->tagObject = Player_->transform();
  if (cameraController) cameraController->Player = Player_ ? Player_->transform() : nullptr;
  Show(PanelKontrol, true);
  StartRoutine(ScreenFadeOut(0.5f));

  // Its one check of master status must come after the join, so a fresh one starts per room.
  if (!sharedVehicles.empty() && Player_) {
    if (vehicleSpawner) Destroy(vehicleSpawner->gameObject());
    GameObject* go = GameObject::Create("VehicleSpawner", transform()->parent());
    auto* spawner = go->AddComponent<VehicleSpawner>();
    // The spawner checks its set-up only once, when it starts, so these fields must be filled by
    // then.
    spawner->vehiclePrefabs = sharedVehicles;
    spawner->playerTransform = Player_->transform();
    spawner->parentFolder = sharedVehicleFolder;
    vehicleSpawner = spawner;
  }
}

// Speed is alpha per second: 0.5 clears the screen in two seconds. The image is tested again after
// each wait because it may be destroyed between frames.
Routine OnlineManager::ScreenFadeOut(float speed) {
  if (!screenFade) co_return;
  Color c = screenFade->color;
  c.a = 1.f;
  screenFade->color = c;
  screenFade->gameObject()->SetActive(true);
  while (screenFade && screenFade->color.a > 0.f) {
    c = screenFade->color;
    c.a -= Time::deltaTime * speed;
    screenFade->color = c;
    co_await NextFrame{};
  }
  // Nothing left to cover: let touches through to the controls under it.
  if (screenFade) screenFade->gameObject()->SetActive(false);
}

void OnlineManager::SetCustomProperties(NetworkPlayer* player, int characterId) {
  if (player) player->SetCustomProperties({{"CharacterID", int32_t(characterId)}});
}

void OnlineManager::OnPlayerEnteredRoom(NetworkPlayer*) {
  FeedbackSounds::Play(FeedbackSounds::Cue::RoomJoin);  // another student arrives
  // Publishes this client's own character id again at each arrival, not the newcomer's.
  SetCustomProperties(Network::LocalPlayer(), CharacterID);
  NetworkRoom* room = Network::CurrentRoom();
  if (!room) return;
  playerCounter = room->playerCount();
  // Opening and closing the room is the master's (the room service refuses the others).
  if (playerCounter > 15 && Network::IsMasterClient()) {
    room->SetIsVisible(false);
    room->SetIsOpen(false);
  }
}

void OnlineManager::OnPlayerLeftRoom(NetworkPlayer* player) {
  // A dropped connection is not a leave: the room keeps the seat and the student stays, so
  // there is no cue until the seat runs out.
  if (!player || !player->isInactive()) FeedbackSounds::Play(FeedbackSounds::Cue::PlayerLeft);
  NetworkRoom* room = Network::CurrentRoom();
  if (!room) return;
  playerCounter = room->playerCount();
  if (playerCounter < 16 && Network::IsMasterClient()) {
    room->SetIsVisible(true);
    room->SetIsOpen(true);
  }
}

void OnlineManager::OnMasterClientSwitched(NetworkPlayer*) {
  NetworkRoom* room = Network::CurrentRoom();
  if (!room || !Network::IsMasterClient()) return;
  playerCounter = room->playerCount();
  // Both flags are set whichever way the count falls, since the former master may have gone before
  // applying the last change.
  const bool open = playerCounter < 16;
  room->SetIsVisible(open);
  room->SetIsOpen(open);
}

void OnlineManager::OnDisconnected(DisconnectCause) { Show(PanelKontrol, false); }

void OnlineManager::ButtonLeaveRoom() {
  Show(PanelKontrol, false);
  // Leaving on purpose is for good: a seat kept for the room's time-to-live would leave the
  // student standing in the others' town, and is for a dropped connection only.
  Network::LeaveRoom(false);
}

void OnlineManager::ButtonRefresh() {
  Network::LeaveLobby();
  Network::JoinLobby();
}

void OnlineManager::TombolMenu() {
  // The menu loads without waiting for OnLeftRoom; if this object goes first, OnDestroy writes the
  // traffic log.
  if (Network::InRoom()) Network::LeaveRoom(false);
  SceneLoading::LoadMenu();
}

void OnlineManager::ButtonHideControl() {
  const bool old = isKontrol;
  isKontrol = !isKontrol;
  // isKontrol is true while the controls are hidden: the first press turns it from false to true
  // and shifts alpha by -1, the next by +1.
  const float by = old ? 1.f : -1.f;
  Fade(PanelKontrol, by);
  Fade(RoomPanel, by);
}

void OnlineManager::TombolTiktok() {
  App::OpenURL(build::kTiktokUrl);
  SoundManager::playClick();
}
void OnlineManager::TombolYoutube() {
  App::OpenURL(build::kYoutubeUrl);
  SoundManager::playClick();
}
void OnlineManager::TombolInstagram() {
  App::OpenURL(build::kInstagramUrl);
  SoundManager::playClick();
}
void OnlineManager::TombolMore() {
  App::OpenURL(std::string("https://play.google.com/store/apps/developer?id=") +
               build::kStoreDeveloperId);
  SoundManager::playClick();
}
void OnlineManager::TombolRate() {
  // The market scheme is for the store app on the device, unlike the web address TombolMore opens.
  App::OpenURL(std::string("market://details?id=") + build::kApplicationId);
  SoundManager::playClick();
}

}  // namespace pelangi
