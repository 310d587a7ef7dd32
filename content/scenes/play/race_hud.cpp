#include "content/scenes/play/race_hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "camera_hud/button_manager.h"
#include "character/town_jobs.h"
#include "character/town_race.h"
#include "content/assets/meshes.h"
#include "content/scenes/play/minimap.h"
#include "content/scenes/play/play_scene.h"
#include "content/scenes/play/town_kit.h"
#include "content/templates/ui_helpers.h"
#include "online/race_room.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

const Color kRaceGold(1.f, 0.72f, 0.08f, 1.f);

// From the school's gate east along the main street, round the fuel station's corner and the
// fairground, west along the north street past the mosque, south down the market's street,
// east along the park's street and north back to the school: 13 rings, about 1.1 km.
const std::vector<TownRace::Ring>& Route() {
  static const std::vector<TownRace::Ring> route = {
      {{70.f, 0.f, 0.f}, 90.f},      {{140.f, 0.f, 0.f}, 90.f},     {{160.f, 0.f, 45.f}, 0.f},
      {{160.f, 0.f, 120.f}, 0.f},    {{120.f, 0.f, 160.f}, 270.f},  {{40.f, 0.f, 160.f}, 270.f},
      {{-40.f, 0.f, 160.f}, 270.f},  {{-80.f, 0.f, 115.f}, 180.f},  {{-80.f, 0.f, 40.f}, 180.f},
      {{-80.f, 0.f, -40.f}, 180.f},  {{-40.f, 0.f, -80.f}, 90.f},   {{40.f, 0.f, -80.f}, 90.f},
      {{80.f, 0.f, -40.f}, 0.f},     {{50.f, 0.f, 0.f}, 270.f},
  };
  return route;
}

// The minimap's badge for the next ring: a gold disc with a chequered flag.
std::shared_ptr<Sprite> RaceIcon() {
  return MinimapBadge("Race", kRaceGold, [](glm::vec2 p, Color c) {
    // The flag: a 4 x 3 chequer on a pole.
    if (p.x > -0.17f && p.x < 0.19f && p.y > -0.04f && p.y < 0.2f) {
      const int cx = int((p.x + 0.17f) / 0.09f), cy = int((p.y + 0.04f) / 0.08f);
      c = (cx + cy) % 2 ? Color(0.1f, 0.1f, 0.12f, 1.f) : Color(1.f);
    }
    if (p.x > -0.2f && p.x < -0.16f && p.y > -0.24f && p.y < 0.2f) c = Color(0.1f, 0.1f, 0.12f, 1.f);
    return c;
  });
}

std::shared_ptr<Material> Unlit(const std::string& name, const Color& c) {
  auto mat = std::make_shared<Material>();
  mat->name = name;
  mat->color = c;
  mat->unlit = true;
  mat->castShadows = false;
  return mat;
}

// A ring standing in the street, sunk a little into it so that the chase camera sees its top
// from afar (an arch over the road 7 m wide at the kerbs' height), with a band across the road
// under it: gold and thick when it is the next one, thin and pale for the one after.
GameObject* RingObject(Transform* parent, int index, const TownRace::Ring& ring, float radius) {
  static std::shared_ptr<Mesh> bold, thin;
  static std::shared_ptr<Material> gold, pale;
  if (!bold) {
    const float h = radius * 0.55f;  // the centre's height
    auto ringMesh = [&](float tube, float band, const char* name) {
      std::vector<MeshPart> parts;
      // The torus lies in XZ; stood up about X it faces the way through (+Z).
      parts.push_back({Torus(radius, tube, 56, 10), TRS({0.f, h, 0.f}, {90.f, 0.f, 0.f}), Color(1.f)});
      parts.push_back({Box({2.f * radius, 0.04f, band}), TRS({0.f, 0.04f, 0.f}), Color(1.f)});
      return Merge(parts, name);
    };
    bold = ringMesh(0.45f, 0.8f, "RaceRingNext");
    thin = ringMesh(0.18f, 0.3f, "RaceRingLater");
    gold = Unlit("RaceRingNext", kRaceGold);
    pale = Unlit("RaceRingLater", Color(0.92f, 0.92f, 0.92f, 1.f));
  }
  GameObject* go = GameObject::Create("RaceRing_" + std::to_string(index), parent);
  go->transform()->SetPosition(ring.at);
  go->transform()->SetRotation(glm::angleAxis(glm::radians(ring.yaw), glm::vec3(0, 1, 0)));
  auto part = [&](const char* name, const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& mat) {
    GameObject* g = GameObject::Create(name, go->transform());
    auto* mr = g->AddComponent<MeshRenderer>();
    mr->mesh = mesh;
    mr->sharedMaterial = mat;
    mr->castShadows = false;
    return g;
  };
  part("Next", bold, gold);
  part("Later", thin, pale)->SetActive(false);
  go->SetActive(false);
  return go;
}

void BuildCard(PlayHud& hud, TownRace* race, RaceRoom* room) {
  Transform* panel = hud.panelKontrol->transform();
  // Offline in the job card's place (it steps aside meanwhile); on the room screen below the
  // chat field, right of the room panel, above the driving buttons.
  Image* card = Widgets::CreateImage("RaceCard", panel, Color(0.08f, 0.1f, 0.16f, 0.8f),
                                     Resources::Load<Sprite>("UI/Panel"));
  if (card->sprite) card->type = ImageType::Sliced;
  card->raycastTarget = false;
  if (hud.online)
    Place(RT(card), {0.5f, 1.f}, {96, -110}, {340, 88});
  else
    Place(RT(card), {0.f, 1.f}, {268, -16}, {340, 112});
  Transform* c = card->transform();
  const float titleH = hud.online ? 26.f : 48.f;
  race->title = HudLabel("raceTitle", c, 19, {0.f, 1.f}, {12, -8}, {218, titleH}, TextAnchor::UpperLeft, true);
  race->detail = HudLabel("raceDetail", c, 16, {0.f, 1.f}, {12, -10 - titleH}, {208, 22}, TextAnchor::MiddleLeft);
  race->detail->color = Color(0.85f, 0.88f, 0.95f, 1.f);
  race->timer = HudLabel("raceTimer", c, 24, {1.f, 1.f}, {-8, -8}, {108, 30}, TextAnchor::MiddleRight, true);
  race->timer->color = kRaceGold;
  Text* outcome = HudLabel("raceResults", c, 15, {0.f, 0.f}, {12, 8}, {214, 24}, TextAnchor::MiddleLeft, true);
  outcome->color = kRaceGold;
  outcome->gameObject()->SetActive(false);
  race->outcomeText = outcome;
  if (room) {
    Text* pos = HudLabel("racePosition", c, 20, {0.f, 0.f}, {12, 3}, {110, 24}, TextAnchor::MiddleLeft, true);
    pos->color = kRaceGold;
    room->positionText = pos;
  }

  Ref<TownRace> ref = race;
  auto button = [&](const char* name, const char* label, const Color& color, void (TownRace::*op)()) {
    Button* b = MakeButton(
        name, c, label, {1.f, 0.f}, {-8, 8}, {104, 34}, color,
        [ref, op] {
          SoundManager::playClick();
          if (ref) (ref.get()->*op)();
        },
        17);
    b->gameObject()->SetActive(false);
    return b->gameObject();
  };
  race->startButton = button("TombolRaceStart", "START", kGrass, &TownRace::TombolRaceStart);
  race->joinButton = button("TombolRaceJoin", "JOIN", kGrass, &TownRace::TombolRaceJoin);
  race->cancelButton = button("TombolRaceCancel", "CANCEL", kRose, &TownRace::TombolRaceCancel);
  race->card = card->gameObject();
  card->gameObject()->SetActive(false);

  // The count in the middle of the screen, above the car.
  Text* count = Widgets::CreateText("RaceCountdown", panel, "", 150, TextAnchor::MiddleCenter, kRaceGold);
  count->fontStyle = FontStyle::Bold;
  count->raycastTarget = false;
  count->effect = TextEffect::Outline;
  Place(RT(count), {0.5f, 0.5f}, {0, 20}, {300, 190});
  race->countdownText = count;
}

}  // namespace

void BuildRaceHud(PlayHud& hud) {
  GameObject* set = hud.online ? hud.onlineSet : hud.offlineSet;
  if (!hud.panelKontrol || !set) return;
  GameObject* obj = GameObject::Create("TownRace", set->transform());
  auto* race = obj->AddComponent<TownRace>();
  race->buttons = hud.buttons;
  race->route = Route();
  race->startAt = {22.f, 0.f, 0.f};
  race->startYaw = 90.f;
  race->startHalf = {8.f, 5.f};
  race->findJobs = true;  // the jobs are built beside it (both modes); found once the scene runs

  for (size_t i = 0; i < race->route.size(); ++i)
    race->rings.push_back(RingObject(obj->transform(), int(i) + 1, race->route[i], race->ringRadius + 0.2f));
  race->startMarker = town::Marker(obj->transform(), "RaceStartMarker", race->startAt, kRaceGold, 4.f);
  GameObject* badge = GameObject::Create("RaceBadge", obj->transform());
  AddMapMarker(badge, "Job", 34.f);
  if (auto* m = badge->GetComponent<MapMarker>()) m->markerSprite = RaceIcon();
  badge->SetActive(false);
  race->mapBadge = badge;

  auto* src = obj->AddComponent<AudioSource>();
  src->clip = Resources::Load<AudioClip>("Sounds/ChatPing");
  src->playOnAwake = false;
  src->spatialBlend = 0.f;
  race->sound = src;

  RaceRoom* room = nullptr;
  if (hud.online) {
    obj->AddComponent<NetworkView>()->SetViewId(kRaceViewId);
    room = obj->AddComponent<RaceRoom>();
    room->race = race;
    race->room = room;
  }
  BuildCard(hud, race, room);
}

void RegisterRaceHud() {
  static bool added = false;
  if (added) return;
  added = true;
  RaceIcon();
  AddPlayHudBuilder(BuildRaceHud);
}

}  // namespace pelangi::content
