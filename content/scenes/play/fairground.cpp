// The fairground in the park beside the school: a Ferris wheel whose rainbow cabins hang level
// as it turns, food stalls with striped awnings round a paved square, strings of coloured bulbs,
// and a message board where a student can write a line (the filter masks rude words while Return
// is held). The wheel and its cabins move, so they are objects of their own; the rest is batched
// with the town's tile.
#include "content/scenes/play/fairground.h"

#include <cmath>
#include <string>
#include <vector>

#include "content/assets/meshes.h"
#include "content/scenes/play/play_scene.h"
#include "content/scenes/play/town_kit.h"
#include "content/templates/ui_helpers.h"
#include "shell/scene_props.h"

namespace pelangi::content {

namespace town {

namespace {

constexpr float kHubHeight = 13.5f;
constexpr float kRadius = 10.5f;
constexpr float kRingGap = 0.9f;  // each ring's distance from the wheel's middle, along the axle
constexpr int kCabins = 12;

// The rainbow the town is named after, one colour a cabin.
const Color kRainbow[] = {Rgb(230, 60, 60), Rgb(245, 140, 40), Rgb(245, 210, 50),
                          Rgb(90, 190, 80), Rgb(60, 150, 230), Rgb(150, 90, 210)};

std::shared_ptr<Material> PaintMaterial(const std::string& name, bool unlit) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->unlit = unlit;
  m->castShadows = !unlit;
  return m;
}

MeshRenderer* Draw(GameObject* go, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                   bool shadows = true) {
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = std::move(mesh);
  mr->sharedMaterial = std::move(mat);
  mr->castShadows = shadows;
  return mr;
}

// The turning part in the wheel's own frame, the axle along X: two rings, their spokes, the
// cross bars the cabins hang from, and a bulb at every spoke's end.
void WheelMeshes(std::vector<MeshPart>& frame, std::vector<MeshPart>& bulbs) {
  auto box = Box(glm::vec3(1.f));
  auto bulb = Sphere(0.16f, 8, 5);
  const Color white = Rgb(245, 245, 240), red = Rgb(220, 50, 60);
  constexpr int kSegments = 36;
  const float seg = 2.f * kRadius * std::sin(glm::pi<float>() / kSegments) + 0.05f;
  for (float side : {-kRingGap, kRingGap}) {
    for (int i = 0; i < kSegments; ++i) {
      const float a = (float(i) + 0.5f) * 360.f / kSegments;
      const float r = glm::radians(a);
      const glm::vec3 at(side, kRadius * std::cos(r), kRadius * std::sin(r));
      frame.push_back({box, TRS(at, glm::vec3(a, 0.f, 0.f), {0.22f, 0.22f, seg}), white});
    }
    // The spokes, from the hub to the rim, in pairs that cross like a bicycle's.
    for (int i = 0; i < kCabins * 2; ++i) {
      const float a = float(i) * 360.f / float(kCabins * 2);
      const float r = glm::radians(a);
      const glm::vec3 mid(side, 0.5f * kRadius * std::cos(r), 0.5f * kRadius * std::sin(r));
      frame.push_back(
          {box, TRS(mid, glm::vec3(a, 0.f, 0.f), {0.1f, kRadius, 0.1f}), i % 2 ? red : white});
      bulbs.push_back({bulb,
                       TRS(glm::vec3(side * 1.12f, kRadius * std::cos(r), kRadius * std::sin(r))),
                       kRainbow[i % 6]});
    }
  }
  for (int i = 0; i < kCabins; ++i) {
    const float r = glm::radians(float(i) * 360.f / kCabins);
    frame.push_back({box,
                     TRS(glm::vec3(0.f, kRadius * std::cos(r), kRadius * std::sin(r)),
                         glm::vec3(0.f), glm::vec3(2.f * kRingGap + 0.2f, 0.12f, 0.12f)),
                     white});
  }
  // The hub: a drum round the axle.
  frame.push_back({Cylinder(0.9f, 2.2f, 20), TRS(glm::vec3(0.f), glm::vec3(0.f, 0.f, 90.f)), red});
}

// One cabin in its own frame (+Z along the axle, +Y up), hanging from its pivot on the cross bar.
std::shared_ptr<Mesh> CabinMesh(const Color& paint) {
  auto box = Box(glm::vec3(1.f));
  const Color metal = Rgb(90, 94, 102), roof = Rgb(250, 250, 245);
  std::vector<MeshPart> parts;
  parts.push_back({box, TRS({0.f, -0.45f, 0.f}, glm::vec3(0.f), {0.08f, 0.9f, 0.08f}), metal});
  parts.push_back({box, TRS({0.f, -0.95f, 0.f}, glm::vec3(0.f), {1.7f, 0.14f, 1.4f}), roof});
  for (float x : {-0.75f, 0.75f})
    for (float z : {-0.6f, 0.6f})
      parts.push_back({box, TRS({x, -1.5f, z}, glm::vec3(0.f), {0.07f, 1.0f, 0.07f}), metal});
  // Walls to waist height on every side, the floor under them.
  parts.push_back({box, TRS({0.f, -2.3f, 0.f}, glm::vec3(0.f), {1.6f, 0.7f, 1.3f}), paint});
  parts.push_back({box, TRS({0.f, -2.68f, 0.f}, glm::vec3(0.f), {1.7f, 0.08f, 1.4f}), metal});
  return Merge(parts, "FerrisCabin");
}

// A food stall facing along yaw: a counter, a back wall, posts and a striped awning.
void Stall(Builder& b, const glm::vec3& at, float yaw, const Color& stripe, int n) {
  const float c = std::cos(glm::radians(yaw)), s = std::sin(glm::radians(yaw));
  auto local = [&](float x, float y, float z) {
    return at + glm::vec3(x * c + z * s, y, -x * s + z * c);
  };
  const Color wood = Rgb(170, 120, 74), white = Rgb(248, 246, 240);
  b.Block(local(0.f, 0.f, 0.6f), {3.6f, 1.0f, 0.7f}, wood, yaw, true);     // the counter
  b.Block(local(0.f, 0.f, -1.0f), {3.6f, 2.5f, 0.15f}, white, yaw, true);  // the back
  for (float x : {-1.75f, 1.75f})
    for (float z : {-1.0f, 0.9f}) b.Block(local(x, 0.f, z), {0.1f, 2.6f, 0.1f}, white, yaw);
  for (int i = 0; i < 6; ++i)  // the awning, in stripes
    b.Part(b.shapes().box, local(-1.5f + 0.6f * float(i), 2.75f, 0.1f), {0.6f, 0.08f, 2.4f},
           i % 2 ? white : stripe, yaw, glm::vec3(-8.f, 0.f, 0.f));
  // Something on the counter: pots, fruit or sweets, by stall.
  for (int i = 0; i < 3; ++i)
    b.Part(n % 2 ? b.shapes().sphere : b.shapes().cylinder,
           local(-1.1f + 1.1f * float(i), 1.2f, 0.6f), glm::vec3(0.4f), kRainbow[(n + i) % 6], yaw);
}

}  // namespace

void Fairground(Builder& b, Transform* root, float bx, float bz) {
  GameObject* fair = GameObject::Create("Fairground", root);
  // The square, paved, with a low platform where the cabins are boarded.
  b.Flat({bx, 0.02f, bz}, {60.f, 0.04f, 60.f}, Rgb(236, 222, 200), Surface::Paving);
  b.Block({bx, 0.f, bz}, {6.f, 0.5f, 4.f}, Rgb(160, 70, 70), 0.f, true);

  // The wheel faces the school's street: its axle runs north and south. The stand is built in
  // the wheel's frame (x along the axle) and turned with it.
  constexpr float kWheelYaw = 90.f;
  const float cy = std::cos(glm::radians(kWheelYaw)), sy = std::sin(glm::radians(kWheelYaw));
  auto local = [&](float x, float y, float z) {
    return glm::vec3(bx + x * cy + z * sy, y, bz - x * sy + z * cy);
  };
  const float lean = glm::degrees(std::atan2(7.f, kHubHeight));
  const float legLength = std::sqrt(49.f + kHubHeight * kHubHeight);
  for (float x : {-2.1f, 2.1f}) {
    for (float dir : {-1.f, 1.f}) {
      b.Part(b.shapes().box, local(x, kHubHeight * 0.5f, -dir * 3.5f), {0.35f, legLength, 0.35f},
             Rgb(235, 235, 230), kWheelYaw, glm::vec3(dir * lean, 0.f, 0.f));
      b.Solid(local(x, 1.f, -dir * 7.f), {0.6f, 2.f, 0.6f}, kWheelYaw);
    }
    b.Block(local(x, 0.f, 0.f), {0.5f, 0.3f, 15.f}, Rgb(120, 124, 132), kWheelYaw);
  }
  b.Part(b.shapes().cylinder, local(0.f, kHubHeight, 0.f), {0.35f, 4.6f, 0.35f}, Rgb(120, 124, 132),
         kWheelYaw, glm::vec3(0.f, 0.f, 90.f));

  GameObject* wheel = GameObject::Create("FerrisWheel", fair->transform());
  wheel->transform()->SetPosition({bx, kHubHeight, bz});
  wheel->transform()->SetEulerAngles({0.f, kWheelYaw, 0.f});
  wheel->AddComponent<FerrisWheelRotator>()->rotationSpeed = 6.f;
  std::vector<MeshPart> frame, bulbs;
  WheelMeshes(frame, bulbs);
  Draw(wheel, Merge(frame, "FerrisWheel"), PaintMaterial("FerrisWheel", false));
  GameObject* lights = GameObject::Create("FerrisWheelLights", wheel->transform());
  // The bulbs are a pixel or less from 100 m: the wheel is seen from across the town without them.
  Draw(lights, Merge(bulbs, "FerrisWheelLights"), PaintMaterial("FairLights", true), false)->visibleTo = 100.f;

  auto cabinMaterial = PaintMaterial("FerrisCabin", false);
  std::vector<std::shared_ptr<Mesh>> cabinMeshes;
  for (const Color& c : kRainbow) cabinMeshes.push_back(CabinMesh(c));
  for (int i = 0; i < kCabins; ++i) {
    const float r = glm::radians(float(i) * 360.f / kCabins);
    GameObject* cabin = GameObject::Create("Cabin_" + std::to_string(i), wheel->transform());
    cabin->transform()->SetLocalPosition({0.f, kRadius * std::cos(r), kRadius * std::sin(r)});
    cabin->AddComponent<CabinBalancer>()->ferrisWheel = wheel->transform();
    Draw(cabin, cabinMeshes[size_t(i) % cabinMeshes.size()], cabinMaterial);
  }

  // Stalls round the square, facing in.
  const Color stripes[] = {Rgb(220, 60, 60), Rgb(60, 140, 220), Rgb(90, 180, 80),
                           Rgb(240, 170, 40)};
  Stall(b, {bx - 20.f, 0.f, bz - 14.f}, 90.f, stripes[0], 0);
  Stall(b, {bx - 20.f, 0.f, bz + 14.f}, 90.f, stripes[1], 1);
  Stall(b, {bx + 20.f, 0.f, bz - 14.f}, -90.f, stripes[2], 2);
  Stall(b, {bx + 20.f, 0.f, bz + 14.f}, -90.f, stripes[3], 3);

  // Strings of bulbs between poles round the square.
  std::vector<MeshPart> strings;
  auto bulb = Sphere(0.12f, 6, 4);
  const glm::vec2 corners[] = {{-26.f, -26.f}, {26.f, -26.f}, {26.f, 26.f}, {-26.f, 26.f}};
  for (int k = 0; k < 4; ++k) {
    const glm::vec2 p = corners[k], q = corners[(k + 1) % 4];
    b.Block({bx + p.x, 0.f, bz + p.y}, {0.18f, 5.f, 0.18f}, Rgb(90, 94, 102));
    // The bulbs hang from a sagging wire, drawn as short dark pieces between them.
    auto point = [&](float t) {
      const glm::vec2 at = p + (q - p) * t;
      return glm::vec3(bx + at.x, 4.9f - 1.2f * 4.f * t * (1.f - t), bz + at.y);
    };
    for (int i = 0; i < 20; ++i) {
      const glm::vec3 a = point(float(i) / 20.f), c = point(float(i + 1) / 20.f);
      const glm::vec3 d = c - a;
      const float yaw = glm::degrees(std::atan2(d.x, d.z));
      const float pitch = -glm::degrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
      b.Part(b.shapes().box, (a + c) * 0.5f, {0.03f, 0.03f, glm::length(d)}, Rgb(40, 40, 44), yaw,
             glm::vec3(pitch, 0.f, 0.f));
      if (i > 0)
        strings.push_back({bulb, TRS(a - glm::vec3(0.f, 0.12f, 0.f)), kRainbow[(i + k) % 6]});
    }
  }
  GameObject* fairLights = GameObject::Create("FairLights", fair->transform());
  Draw(fairLights, Merge(strings, "FairLights"), PaintMaterial("FairLights", true), false)->visibleTo = 100.f;

  // The gate's sign toward the school, and the message board inside it.
  Sign(fair->transform(), "FairgroundSign", "TAMAN PELANGI", {bx - 28.f, 5.4f, bz}, 9.f, -90.f,
       Rgb(255, 255, 255), Rgb(200, 50, 90));
  for (float z : {-4.8f, 4.8f})
    b.Block({bx - 28.f, 0.f, bz + z}, {0.3f, 6.f, 0.3f}, Rgb(200, 50, 90));
  const glm::vec3 board{bx - 20.f, 0.f, bz};
  b.Block(board + glm::vec3(0.f, 0.f, 0.f), {0.2f, 2.4f, 3.2f}, Rgb(120, 84, 52), 0.f, true);
  Sign(fair->transform(), "MessageBoard", "PAPAN PESAN", board + glm::vec3(-0.12f, 2.0f, 0.f), 2.8f,
       -90.f, Rgb(40, 40, 40), Rgb(250, 240, 210));

  for (int i = 0; i < 6; ++i)
    Tree(b, {bx + (i % 2 ? 24.f : -24.f), 0.f, bz - 22.f + 9.f * float(i)}, 1.f, false, i + 7);
}

}  // namespace town

namespace {

// Shows the board's writing field while the student stands at the board.
class MessageBoardNearby : public Behaviour {
 public:
  Ref<Transform> board;
  Ref<GameObject> field;
  float reach = 4.f;

  void OnFrame() override {
    if (!board || !field) return;
    // The student is looked up again only when gone (a new scene, a new character), and then at
    // most twice a second: a look-up walks the whole scene.
    if (!student && Time::time >= nextLookup) {
      student = GameObject::FindWithTag("Player");
      nextLookup = Time::time + 0.5;
    }
    const bool near = student && student->activeInHierarchy() &&
                      glm::distance(student->transform()->position(), board->position()) < reach;
    if (field->activeSelf() != near) field->SetActive(near);
  }
 private:
  Ref<GameObject> student;
  double nextLookup = 0.0;
};

void BuildMessageBoard(PlayHud& hud) {
  if (!hud.panelKontrol) return;
  GameObject* sign = GameObject::Find("MessageBoard");
  if (!sign) return;
  GameObject* panel = Widgets::CreateImage("MessageBoardPanel", hud.panelKontrol->transform(),
                                           Color(1.f, 1.f, 1.f, 0.92f))
                          ->gameObject();
  // Low in the middle, between the stick and the jump button, clear of the panels above.
  Place(RT(panel), {0.5f, 0.f}, {0, 96}, {600, 124});
  Text* title = Widgets::CreateText("MessageBoardTitle", panel->transform(),
                                    "Write on the board (hold Return to check it)", 22,
                                    TextAnchor::MiddleCenter, kInk);
  title->raycastTarget = false;
  Place(RT(title), {0.5f, 1.f}, {0, -8}, {580, 30});
  InputField* input =
      Widgets::CreateInputField("MessageBoardField", panel->transform(), "Your message", 24);
  input->characterLimit = 80;
  Place(RT(input), {0.5f, 0.f}, {0, 12}, {560, 64});
  auto* filter = panel->AddComponent<Example_FilterAnInputField>();
  filter->textToFilter = input;
  filter->censor = panel->AddComponent<ProfanityFilter>();
  panel->SetActive(false);
  auto* nearby = hud.panelKontrol->AddComponent<MessageBoardNearby>();
  nearby->board = sign->transform();
  nearby->field = panel;
}

}  // namespace

void RegisterMessageBoard() {
  static bool added = false;
  if (added) return;
  added = true;
  AddPlayHudBuilder(BuildMessageBoard);
}

}  // namespace pelangi::content
