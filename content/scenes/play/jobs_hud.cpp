#include "content/scenes/play/jobs_hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "camera_hud/button_manager.h"
#include "character/job_ride.h"
#include "character/town_jobs.h"
#include "content/assets/meshes.h"
#include "content/scenes/play/minimap.h"
#include "content/scenes/play/play_scene.h"
#include "content/scenes/play/town_kit.h"
#include "content/templates/characters.h"
#include "content/templates/coin_widgets.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

const Color kJobPink(0.92f, 0.2f, 0.62f, 1.f);

// The minimap's badge for the job's target: a pink disc with a white diamond.
std::shared_ptr<Sprite> JobIcon() {
  return MinimapBadge("Job", kJobPink, [](glm::vec2 p, Color c) {
    const float edge = 0.17f - (std::fabs(p.x) + std::fabs(p.y));
    const float diamond = std::clamp(edge * kMinimapBadgePixels + 0.5f, 0.f, 1.f);
    if (diamond > 0.f) c = glm::mix(glm::vec4(c), glm::vec4(1.f), diamond);
    return c;
  });
}

std::shared_ptr<Template> ParcelTemplate() {
  static std::shared_ptr<Template> t = [] {
    auto mat = std::make_shared<Material>();
    mat->name = "JobParcel";
    mat->color = Color(0.74f, 0.54f, 0.32f, 1.f);
    auto tape = std::make_shared<Material>();
    tape->name = "JobParcelTape";
    tape->color = Color(0.93f, 0.86f, 0.62f, 1.f);
    std::shared_ptr<Mesh> box = Box({0.6f, 0.4f, 0.5f}), strip = Box({0.62f, 0.41f, 0.1f});
    return std::make_shared<Template>(Template{"JobParcel", [=](GameObject& root) {
                                                 auto* mr = root.AddComponent<MeshRenderer>();
                                                 mr->mesh = box;
                                                 mr->sharedMaterial = mat;
                                                 GameObject* band =
                                                     GameObject::Create("Tape", root.transform());
                                                 auto* br = band->AddComponent<MeshRenderer>();
                                                 br->mesh = strip;
                                                 br->sharedMaterial = tape;
                                               }});
  }();
  return t;
}

// The card, full size (340 x 112) or compact (300 x 96, the room screen's column).
void BuildCard(Transform* panel, TownJobs* jobs, glm::vec2 topLeft, bool compact) {
  const float width = compact ? 300.f : 340.f, height = compact ? 96.f : 112.f;
  const float textW = width - 122.f;  // left of the coins, the timer and the button
  Image* card = Widgets::CreateImage("JobCard", panel, Color(0.08f, 0.1f, 0.16f, 0.78f),
                                     Resources::Load<Sprite>("UI/Panel"));
  if (card->sprite) card->type = ImageType::Sliced;
  card->raycastTarget = false;
  Place(RT(card), {0.f, 1.f}, topLeft, {width, height});
  Transform* c = card->transform();
  jobs->title =
      HudLabel("jobTitle", c, compact ? 15 : 19, {0.f, 1.f}, {12, compact ? -6.f : -8.f}, {textW, compact ? 44.f : 48.f},
            TextAnchor::UpperLeft, true);
  jobs->detail = HudLabel("jobDetail", c, compact ? 15 : 16, {0.f, 1.f}, {12, compact ? -50.f : -56.f},
                       {textW, compact ? 18.f : 22.f}, TextAnchor::MiddleLeft);
  jobs->detail->color = Color(0.85f, 0.88f, 0.95f, 1.f);

  // The purse's own label: it follows every change of the coins, whoever pays them.
  GameObject* pill = CoinsPill("CoinsPill", c, {1.f, 1.f}, {-8, -8}, {100, 30}, 18);
  if (Transform* t = pill->transform()->Find("CoinsPillText")) {
    t->gameObject()->name = "coinsText";
    jobs->coinsText = t->gameObject()->GetComponent<Text>();
  }

  jobs->timer = HudLabel("jobTimer", c, compact ? 20 : 24, {1.f, 1.f}, {-8, compact ? -38.f : -42.f},
                      {100, compact ? 22.f : 30.f}, TextAnchor::MiddleRight, true);

  // The tank along the bottom.
  Image* gauge = Widgets::CreateImage("FuelGauge", c, Color(1.f, 1.f, 1.f, 0.18f));
  gauge->raycastTarget = false;
  Place(RT(gauge), {0.f, 0.f}, {12, compact ? 6.f : 10.f}, {textW, compact ? 18.f : 22.f});
  Image* fill =
      Widgets::CreateImage("FuelFill", gauge->transform(), Color(0.95f, 0.45f, 0.15f, 0.9f));
  fill->raycastTarget = false;
  fill->type = ImageType::Filled;
  fill->fillMethod = FillMethod::Horizontal;
  fill->fillOrigin = FillOrigin::Bottom;  // horizontal: from the left
  RT(fill)->SetFullStretch();
  jobs->fuelFill = fill;
  // On the fill, which it reads over (the fill spans the whole gauge).
  jobs->fuelText = HudLabel("fuelText", fill->transform(), compact ? 13 : 15, {0.f, 0.5f}, {8, 0},
                         {textW - 18.f, compact ? 16.f : 20.f},
                         TextAnchor::MiddleLeft, true);

  Ref<TownJobs> ref = jobs;
  Button* cancel = MakeButton(
      "TombolCancelJob", c, "SKIP", {1.f, 0.f}, {-8, compact ? 6.f : 8.f}, {100, compact ? 28.f : 34.f}, kRose,
      [ref] {
        SoundManager::playClick();
        if (ref) ref->TombolCancelJob();
      },
      17);
  jobs->cancelButton = cancel->gameObject();
}

void BuildRefuelPanel(Transform* panel, TownJobs* jobs, glm::vec2 centreOffset) {
  // Left of the pop-up panels, over the road ahead.
  Image* box = Widgets::CreateImage("RefuelPanel", panel, Color(0.08f, 0.1f, 0.16f, 0.82f),
                                    Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  box->raycastTarget = false;
  Place(RT(box), {0.5f, 0.5f}, centreOffset, {280, 84});
  Transform* b = box->transform();
  // A pump: the body, its nozzle, and a drop falling from it over and over.
  Image* pump = Widgets::CreateImage("RefuelPump", b, Color(0.86f, 0.16f, 0.16f, 1.f));
  pump->raycastTarget = false;
  Place(RT(pump), {0.f, 0.5f}, {16, -4}, {34, 50});
  Image* nozzle = Widgets::CreateImage("RefuelNozzle", b, Color(0.86f, 0.16f, 0.16f, 1.f));
  nozzle->raycastTarget = false;
  Place(RT(nozzle), {0.f, 0.5f}, {50, 14}, {16, 8});
  Image* drop = Widgets::CreateImage("RefuelDrop", b, kSun, Resources::Load<Sprite>("UI/Circle"));
  drop->raycastTarget = false;
  Place(RT(drop), {0.f, 0.5f}, {56, 10}, {10, 10});
  jobs->refuelDrop = RT(drop);
  HudLabel("RefuelLabel", b, 20, {0.f, 1.f}, {80, -10}, {190, 28}, TextAnchor::MiddleLeft, true)
      ->text = "Refuelling...";
  Image* bar = Widgets::CreateImage("RefuelBar", b, Color(1.f, 1.f, 1.f, 0.2f));
  bar->raycastTarget = false;
  Place(RT(bar), {0.f, 0.f}, {80, 16}, {180, 18});
  Image* fill = Widgets::CreateImage("RefuelFill", bar->transform(), kSun);
  fill->raycastTarget = false;
  fill->type = ImageType::Filled;
  fill->fillMethod = FillMethod::Horizontal;
  fill->fillOrigin = FillOrigin::Bottom;
  RT(fill)->SetFullStretch();
  jobs->refuelFill = fill;
  jobs->refuelPanel = box->gameObject();
  box->gameObject()->SetActive(false);
}

}  // namespace

void BuildJobsHud(PlayHud& hud) {
  // Each mode has its own jobs under its own object set. Online they stay the player's own: the
  // passenger and the parcel are local objects, and only coins change.
  GameObject* set = hud.online ? hud.onlineSet : hud.offlineSet;
  if (!hud.panelKontrol || !set) return;
  GameObject* obj = GameObject::Create("TownJobs", set->transform());
  auto* jobs = obj->AddComponent<TownJobs>();
  jobs->buttons = hud.buttons;
  auto zone = [](const char* name) -> Transform* {
    GameObject* go = GameObject::Find(name);
    return go ? go->transform() : nullptr;
  };
  jobs->passengerZone = zone("Penumpang");
  jobs->pickupZone = zone("Pickup");
  jobs->fuelZone = zone("POM");
  // In front of houses, on the street beside each block, the nearest first.
  jobs->houses = {
      {"Jalan Mawar 12", {120.f, 0.f, -80.f}},  {"Jalan Kenanga 4", {-120.f, 0.f, -80.f}},
      {"Jalan Melati 7", {200.f, 0.f, 80.f}},   {"Jalan Cempaka 9", {40.f, 0.f, 160.f}},
      {"Jalan Dahlia 5", {-40.f, 0.f, -160.f}}, {"Jalan Anggrek 21", {-200.f, 0.f, -160.f}}};
  if (Transform* f = zone("Finish"))
    jobs->finish = {"Finish", {f->position().x, 0.f, f->position().z}};
  for (int i = 0; i < StudentCount(); ++i) jobs->passengers.push_back(StudentTemplate(i));
  jobs->parcelTemplate = ParcelTemplate();

  GameObject* marker = town::Marker(obj->transform(), "JobMarker", glm::vec3(0.f), kJobPink, 3.f);
  AddMapMarker(marker, "Job", 34.f);
  if (auto* m = marker->GetComponent<MapMarker>()) m->markerSprite = JobIcon();
  marker->SetActive(false);
  jobs->marker = marker;

  // Offline: top left, beside the pause button, clear of the speedometer and the pop-up panels.
  // Online the room panel is there: the card goes just under it, as wide, and the chat history
  // (see online_screens.cpp) starts below the card.
  if (hud.online)
    BuildCard(hud.panelKontrol->transform(), jobs, {256, -232}, true);
  else
    BuildCard(hud.panelKontrol->transform(), jobs, {268, -16}, false);
  BuildRefuelPanel(hud.panelKontrol->transform(), jobs,
                   hud.online ? glm::vec2(-60, 40) : glm::vec2(-170, 150));
}

void RegisterJobsHud() {
  static bool added = false;
  if (added) return;
  added = true;
  JobIcon();
  JobRide::studentTemplate = [](int i) { return StudentTemplate(i); };
  JobRide::studentCount = StudentCount();
  AddPlayHudBuilder(BuildJobsHud);
}

}  // namespace pelangi::content
