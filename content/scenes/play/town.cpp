/*
 * Lays out the whole play town from fixed world coordinates and returns the start position, the
 * land limits and the street grid in a TownLayout. One Builder gathers the streets, blocks and
 * landmarks and is finished before the sounds and zones are made. The loop over the blocks skips
 * those that the landmark calls fill afterwards, so both must name the same coordinates. Park
 * centres noted in the loop later place the birdsong, and the point FuelStation returns places the
 * "POM" zone.
 */
#include "content/scenes/play/town.h"

#include <array>
#include <string>
#include <vector>

#include "content/scenes/play/town_kit.h"
#include "platform/engine.h"
#include "shell/ambient_sound.h"

namespace pelangi::content {

using namespace town;

TownLayout BuildTown() {
  GameObject* town = GameObject::Create("Town");
  Transform* root = town->transform();
  Builder b(town);
  Streets(b);
  StreetFurniture(b);

  // Blocks are centred between streets at these coordinates.
  constexpr std::array<float, 6> kBlocks = {-200.f, -120.f, -40.f, 40.f, 120.f, 200.f};
  // HouseBlock takes houses by reference and adds six, so the number that picks a house's colours,
  // size and roof runs on between blocks: 0 to 5 on the first, 6 to 11 on the next.
  int houses = 0, park = 0;
  // World x and z of each centre, so the y of an entry is a z.
  std::vector<glm::vec2> parks;
  for (float bz : kBlocks)
    for (float bx : kBlocks) {
      // Exact float comparison works here because both sides come from the same whole-number
      // literals. A block moved in kBlocks alone would stop matching and get houses instead.
      const bool taken = (bx == 40.f && bz == 40.f) ||    // school
                         (bx == -40.f && bz == 40.f) ||   // shops north of the main street
                         (bx == -40.f && bz == -40.f) ||  // shops south of it
                         (bx == -120.f && bz == 40.f) ||  // mosque
                         (bx == -120.f && bz == -40.f) || // market
                         (bx == 120.f && bz == -40.f);    // fuel station
      if (taken) continue;
      if (bx == 120.f && bz == 40.f) {  // beside the school
        Fairground(b, root, bx, bz);
        // The fairground gets birds too, but takes no park number.
        parks.emplace_back(bx, bz);
      } else if ((bx == 200.f && bz == -40.f) || (bx == -200.f && bz == 40.f) ||
                 (bx == 40.f && bz == -120.f)) {
        Parks(b, bx, bz, park++);
        parks.emplace_back(bx, bz);
      } else {
        HouseBlock(b, bx, bz, houses);
      }
    }
  School(b, root, 40.f, 40.f);
  // 180 turns the shop fronts towards +Z and 0 towards -Z, so the two rows stand back to back.
  Shops(b, root, -40.f, 40.f, 180.f);
  Shops(b, root, -40.f, -40.f, 0.f);
  Mosque(b, root, -120.f, 40.f);
  Market(b, root, -120.f, -40.f);
  const glm::vec3 pump = FuelStation(b, root, 120.f, -40.f);
  Beach(b, root);
  b.Finish();

  // The sea heard from the beach (the surf along the shore, fading out before the first street)
  // and birds in every park.
  GameObject* ambience = GameObject::Create("Ambience", root);
  auto area = [&](const std::string& name, const char* clip, glm::vec3 lo, glm::vec3 hi, float volume,
                  float minD, float maxD) {
    GameObject* go = GameObject::Create(name, ambience->transform());
    auto* src = go->AddComponent<AudioSource>();
    src->clip = Resources::Load<AudioClip>(clip);
    src->loop = true;
    // Loading the scene does not start the clip; the source is handed to AmbientSound below.
    src->playOnAwake = false;
    src->spatialBlend = 1.f;
    src->volume = volume;
    src->minDistance = minD;
    src->maxDistance = maxD;
    auto* a = go->AddComponent<AmbientSound>();
    a->areaMin = lo;
    a->areaMax = hi;
    a->source = src;
  };
  area("SeaSound", "Sounds/Sea", {-1200.f, 0.5f, kBeachEnd - 700.f}, {1200.f, 0.5f, kBeachEnd}, 0.85f,
       25.f, 115.f);
  // For the fairground at (120, 40) the box runs from x 92 to 148 and z 18 to 62.
  for (size_t i = 0; i < parks.size(); ++i)
    area("BirdsSound_" + std::to_string(i), "Sounds/Birds",
         {parks[i].x - 28.f, 4.f, parks[i].y - 22.f}, {parks[i].x + 28.f, 7.f, parks[i].y + 22.f}, 0.5f,
         10.f, 55.f);

  // Zones the student's sensor knows.
  GameObject* zones = GameObject::Create("Zones", root);
  Zone(zones->transform(), "POM", "POM", pump + glm::vec3(0.f, 2.f, 0.f), {20.f, 4.f, 12.f});
  Zone(zones->transform(), "Laut", "Laut", {0.f, 0.5f, kBeachEnd - 700.f + 6.f},
       {2400.f, 4.f, 1400.f});
  struct Place {
    const char* name;
    const char* tag;
    glm::vec3 at;
    Color color;
  };
  // The shelter below reads the passenger stop as places[2], so the order matters.
  const Place places[] = {
      {"Pickup", "Pickup", {-40.f, 0.f, 5.f}, Color(0.2f, 0.85f, 0.3f, 1.f)},
      {"Finish", "Finish", {200.f, 0.f, -245.f}, Color(1.f, 0.75f, 0.1f, 1.f)},
      {"Penumpang", "Penumpang", {56.f, 0.f, 6.5f}, Color(0.2f, 0.55f, 1.f, 1.f)},
  };
  for (const Place& p : places) {
    // The zone's parent holds the marker as its first child, then the trigger.
    GameObject* holder = GameObject::Create(std::string(p.name) + "Zone", zones->transform());
    // Moved while still empty, since a later move would carry its children along.
    holder->transform()->SetPosition(p.at);
    Marker(holder->transform(), std::string("Tanda") + p.name, p.at, p.color, 2.f);
    Zone(holder->transform(), p.name, p.tag, p.at + glm::vec3(0.f, 1.5f, 0.f), {4.f, 3.f, 4.f});
  }
  // A bus-stop shelter at the passenger zone.
  {
    // The town's builder is already finished, so the shelter needs its own.
    Builder shelter(zones);
    const glm::vec3 at = places[2].at + glm::vec3(0.f, 0.f, 0.6f);
    shelter.Block(at + glm::vec3(0.f, 2.6f, 0.f), {4.f, 0.15f, 1.8f}, Rgb(40, 100, 180));
    for (float x : {-1.8f, 1.8f})
      shelter.Block(at + glm::vec3(x, 0.f, 0.7f), {0.12f, 2.6f, 0.12f}, kMetal);
    shelter.Block(at + glm::vec3(0.f, 0.45f, 0.5f), {3.2f, 0.1f, 0.5f}, Rgb(150, 110, 70));
    shelter.Finish();
  }

  TownLayout layout;
  // Tied to the School call at (40, 40): yaw 0 looks along +Z to the hall at z 64.
  layout.spawnPosition = glm::vec3(40.f, 0.f, 24.f);  // school yard, before the flag pole
  layout.spawnYawDegrees = 0.f;                        // facing the school
  layout.landMin = glm::vec2(kLandMinX, kBeachEnd);
  layout.landMax = glm::vec2(kLandMaxX, kLandMaxZ);
  layout.streets.assign(kStreets.begin(), kStreets.end());
  layout.streetWidth = kStreetWidth;
  return layout;
}

}  // namespace pelangi::content
