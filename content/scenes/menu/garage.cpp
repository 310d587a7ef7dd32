/*
 * Builds the garage screen, where the player changes a vehicle's parts, paint and rims and picks a
 * picture frame, and the turntable the vehicle stands on. BuildGarage first makes the view, the
 * tab switcher, the part menu and the livery manager and links them, then passes them to the panel
 * builders, which hand back their inputs, rings and panels through the view's fields. Buttons
 * reach these components through a Ref that is tested at each press. The vehicle is not made here:
 * the view gets a callback to SpawnShowroomVehicle, which also hangs a button on each part mount.
 * Panels are built first and hidden afterwards.
 */
#include "content/scenes/menu/garage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "content/assets/frames.h"
#include "content/assets/rims.h"
#include "content/templates/coin_widgets.h"
#include "content/templates/ui_helpers.h"
#include "content/templates/vehicle_mods.h"
#include "content/templates/vehicles.h"
#include "customization/garage_view.h"
#include "customization/image_mod.h"
#include "customization/livery_ready.h"
#include "customization/mod_controller.h"
#include "shell/coins.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

// Where the showroom vehicle stands: to the student's left, out of the character page's view.
const glm::vec3 kTurntable{11.f, 0.f, 4.f};
constexpr int kModButtonLayer = 5;
const Color kPanelTint{1.f, 1.f, 1.f, 0.92f};
const Color kMint{0.55f, 0.86f, 0.78f, 1.f};

// The backing of every panel here. If the sprite is not found the image stays a plain tinted
// rectangle, as slicing needs a sprite.
Image* Panel(const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
  Image* img = Widgets::CreateImage(name, parent, kPanelTint, Resources::Load<Sprite>("UI/Panel"));
  if (img->sprite) img->type = ImageType::Sliced;
  Place(RT(img), anchor, pos, size);
  return img;
}

Text* Label(const std::string& name, Transform* parent, const std::string& text, int size, glm::vec2 anchor,
            glm::vec2 pos, glm::vec2 box, TextAnchor align = TextAnchor::MiddleCenter) {
  Text* t = Widgets::CreateText(name, parent, text, size, align, kInk);
  // Labels often lie on buttons, so they let the press through.
  t->raycastTarget = false;
  Place(RT(t), anchor, pos, box);
  return t;
}

// A part key as the player reads it: "FrontBumper" is "Front Bumper".
std::string PartLabel(const std::string& key) {
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    // The test on i keeps a space from going in front of the first letter. Each later capital gets
    // one, so a run of capitals is split up: "ABS" would read "A B S". The cast is needed because
    // isupper is undefined for a negative char.
    if (i > 0 && std::isupper(static_cast<unsigned char>(key[i]))) out += ' ';
    out += key[i];
  }
  return out;
}

// ---- the showroom ---------------------------------------------------------------------------------

// A small round button on a part of the showroom vehicle. Its part is the object two levels up.
void AddModButton(Transform* buttonsRoot, const std::string& part, const glm::vec3& localPos,
                  ModMenuManager* menu) {
  GameObject* holder = GameObject::Create(part, buttonsRoot);
  // Out from the body a little, so a fitted part does not swallow its own button; parts on
  // the roof get theirs just above them.
  glm::vec3 out(localPos.x, 0.f, localPos.z);
  // Pushes the button 0.25 outwards in the horizontal plane. A part within 0.4 of the vertical
  // axis gets no push, which also avoids normalizing a vector of length zero. For a mount at (0.9,
  // 0.5, 1.2) the direction is (0.6, 0, 0.8), so the button ends up at (1.05, 0.62, 1.4).
  out = glm::length(out) < 0.4f ? glm::vec3(0.f) : glm::normalize(out) * 0.25f;
  holder->transform()->SetLocalPosition(localPos + out + glm::vec3(0.f, 0.12f, 0.f));
  // This level is part of the contract: canvas, pivot, holder puts the part's name exactly two
  // levels above the button. Taking the pivot out would break that lookup.
  GameObject* pivot = GameObject::Create("Pivot", holder->transform());
  constexpr float kUnitsPerMetre = 400.f;
  GameObject* canvas = Widgets::CreateCanvas("ModButton_" + part, 5, RenderMode::WorldSpace);
  canvas->transform()->SetParent(pivot->transform(), false);
  // The canvas is laid out at 400 units to the metre and scaled back by the same factor, so the
  // sizes below can be given in metres: the 0.27 dot is 108 units wide.
  canvas->transform()->SetLocalScale(glm::vec3(1.f / kUnitsPerMetre));
  RT(canvas)->sizeDelta = glm::vec2(0.27f * kUnitsPerMetre);
  canvas->layer = kModButtonLayer;
  Image* ring = Widgets::CreateImage("Dot", canvas->transform(), kSun, Resources::Load<Sprite>("UI/Circle"));
  RT(ring)->SetFullStretch();
  Image* inner = Widgets::CreateImage("Inner", canvas->transform(), kWhite, Resources::Load<Sprite>("UI/Circle"));
  Place(RT(inner), {0.5f, 0.5f}, {0, 0}, glm::vec2(0.19f * kUnitsPerMetre));
  Text* plus = Widgets::CreateText("Plus", canvas->transform(), "+", int(0.21f * kUnitsPerMetre),
                                   TextAnchor::MiddleCenter, kInk);
  plus->fontStyle = FontStyle::Bold;
  RT(plus)->SetFullStretch();
  canvas->AddComponent<Button>();
  auto* collider = canvas->AddComponent<SphereCollider>();
  // A trigger can be hit by a ray without pushing other bodies. Its radius of 0.17 compares with
  // 0.135 for the dot, which makes the button easier to tap.
  collider->SetTrigger(true);
  collider->SetRadius(0.17f * kUnitsPerMetre);  // scaled down with the canvas; a little over the dot
  auto* b = canvas->AddComponent<ModButton>();
  b->menuManager = menu;
}

GameObject* SpawnShowroomVehicle(int id, Transform* turntable, ModMenuManager* menu) {
  // An id out of range falls back to the nearest vehicle, so -1 gives vehicle 0. There must be at
  // least one vehicle, because std::clamp needs an upper bound that is not below the lower one.
  id = std::clamp(id, 0, VehicleCount() - 1);
  GameObject* car = Instantiate(VehicleTemplate(id), turntable);
  car->transform()->SetLocalPosition(glm::vec3(0.f));
  // A motorbike is turned further, so the garage sees it from the side rather than nose on.
  car->transform()->SetLocalRotation(EulerToQuat({0.f, VehicleLookAt(id).motorbike ? 55.f : 0.f, 0.f}));
  // It only stands on the turntable here: no physics, no name over it, no idling engine heard
  // through the menu's music, no door to get in by.
  if (auto* body = car->GetComponent<Rigidbody>()) {
    body->SetKinematic(true);
    body->SetUseGravity(false);
  }
  for (const char* part : {"NameLabel", "Audio", "DoorSensor"})
    if (Transform* t = car->transform()->Find(part)) t->gameObject()->SetActive(false);
  Transform* mods = car->transform()->Find("Mods");
  // The buttons get a root of their own next to Mods, so adding them does not alter the child list
  // being walked. Mount positions are relative to Mods but are reused under this root, so the two
  // line up only while Mods is not moved, turned or scaled within the vehicle.
  GameObject* buttons = GameObject::Create("ModButtons", car->transform());
  if (mods)
    for (Transform* child : mods->children()) {
      const std::string& n = child->gameObject()->name;
      // A mount's part is its name without the ending: "RoofMount" gives "Roof". The size test
      // leaves out a child called just "Mount", whose part name would be empty.
      if (n.size() > 5 && n.compare(n.size() - 5, 5, "Mount") == 0)
        AddModButton(buttons->transform(), n.substr(0, n.size() - 5), child->localPosition(), menu);
    }
  return car;
}

// ---- rows -----------------------------------------------------------------------------------------

struct RowButtons {
  Button *tryB, *watch, *cancel, *remove, *coins;
};

// The four buttons of a variant row, named after their operations and the row's keys.
// A wide row puts the coin price between watch ad and cancel; a narrow cell puts it above them,
// beside the cell's picture (which its builder keeps on the left).
template <class Row>
RowButtons MakeRowButtons(Row* row, Transform* parent, const std::string& keyName, glm::vec2 at, float width,
                          CoinItem item) {
  // Row can be any controller with these five operations and the matching button fields;
  // ModController and ImageModController are the two used here.
  Ref<Row> r = row;
  RowButtons b;
  // A row 346 wide gives watch ad 134.4, coins 99.8 starting at 138.4, and cancel 103.8 starting
  // at 242.2. A cell 162 wide gives watch ad 93.2 and cancel 64.8 starting at 97.2, with the coin
  // price 78 wide above them.
  const bool narrow = width < 200.f;
  const int small = narrow ? 14 : 20;  // the two half buttons of a narrow cell
  const float watchW = narrow ? width * 0.6f - 4.f : width * 0.4f - 4.f;
  const float coinW = narrow ? width - 84.f : width * 0.3f - 4.f;
  const float cancelX = narrow ? width * 0.6f : width * 0.7f;
  // Try and remove fill the whole row and start at the same point as watch ad, so the buttons
  // overlap and rely on the controller to show just those that suit the row's state.
  b.tryB = MakeButton("TryVariant_" + keyName, parent, "", {0.f, 1.f}, at, {width, 56}, kWhite,
                      [r] { if (r) r->TryVariant(); }, 22);
  b.watch = MakeButton("WatchAdToUnlock_" + keyName, parent, "WATCH AD", {0.f, 1.f}, at,
                       {watchW, 56}, kSun, [r] { if (r) r->WatchAdToUnlock(); }, small);
  // In a frame cell the row is at (0, -70), so the coin price goes to (84, -16). With a height of
  // 40 it ends at -56, above the row, and 84 keeps it clear of the picture, which takes 8 to 74.
  b.coins = CoinPriceButton("BuyWithCoins_" + keyName, parent, CoinPrice(item), {0.f, 1.f},
                            narrow ? at + glm::vec2(84.f, 54.f) : at + glm::vec2(width * 0.4f, 0),
                            {coinW, narrow ? 40.f : 56.f}, [r] { if (r) r->BuyWithCoins(); }, narrow ? 16 : 20);
  b.cancel = MakeButton("CancelPreview_" + keyName, parent, "CANCEL", {0.f, 1.f}, at + glm::vec2(cancelX, 0),
                        {width - cancelX, 56}, kWhite, [r] { if (r) r->CancelPreview(); }, small);
  b.remove = MakeButton("RemoveVariant_" + keyName, parent, "REMOVE", {0.f, 1.f}, at, {width, 56}, kRose,
                        [r] { if (r) r->RemoveVariant(); }, 22);
  row->tryButton = b.tryB;
  row->watchAdButton = b.watch;
  row->cancelButton = b.cancel;
  row->removeButton = b.remove;
  row->coinButton = b.coins;
  // The caption is looked up by the child name "Text"; if there is none the field is left as it
  // was.
  if (Transform* t = b.tryB->transform()->Find("Text")) row->tryButtonText = t->gameObject()->GetComponent<Text>();
  // Comes last, once the controller holds all its buttons, and puts the row into its locked state
  // to begin with.
  row->ShowLocked();
  return b;
}

void BuildPartPanels(Transform* root) {
  for (std::string_view k : keys::kPartKeys) {
    const std::string key(k);
    // All the part panels share one place on the right and are hidden when finished, so they are
    // meant to be shown one at a time. The part key in the name tells them apart.
    Image* panel = Panel("Panel_" + key, root, {1.f, 0.5f}, {-20, -10}, {400, 470});
    Text* title = Label("Title", panel->transform(), PartLabel(key), 30, {0.5f, 1.f}, {0, -16}, {380, 44});
    title->fontStyle = FontStyle::Bold;
    for (int i = 0; i < 3; ++i) {
      GameObject* rowGo = Widgets::CreateRect("ModController_" + key + "_" + std::to_string(i), panel->transform());
      // Rows begin at -76, -204 and -332. Each is 116 high, so the last one ends at -448, inside
      // the panel's 470.
      Place(RT(rowGo), {0.5f, 1.f}, {0, -76.f - float(i) * 128.f}, {370, 116});
      Image* bg = rowGo->AddComponent<Image>();
      bg->color = Color(0.93f, 0.95f, 0.98f, 1.f);
      bg->sprite = Resources::Load<Sprite>("UI/Panel");
      if (bg->sprite) bg->type = ImageType::Sliced;
      bg->raycastTarget = false;
      // The row is off while its controller is added and filled in, and goes on again once key,
      // index and buttons are set. That way the controller is never active half filled. The frame
      // cells follow the same order.
      rowGo->SetActive(false);
      auto* row = rowGo->AddComponent<ModController>();
      row->modKey = key;
      row->variantIndex = i;
      Label("Variant", rowGo->transform(), "Style " + std::to_string(i + 1), 22, {0.f, 1.f}, {14, -8}, {200, 34},
            TextAnchor::MiddleLeft);
      MakeRowButtons(row, rowGo->transform(), key + "_" + std::to_string(i), {12, -48}, 346, CoinItem::Part);
      rowGo->SetActive(true);
    }
    panel->gameObject()->SetActive(false);
  }
}

void BuildPartChips(Transform* parent, ModMenuManager* menu) {
  int i = 0;
  for (std::string_view k : keys::kPartKeys) {
    const std::string key(k);
    Ref<ModMenuManager> m = menu;
    // Laid out by the view for the parts the shown body takes.
    MakeButton("ShowOnly_" + key, parent, PartLabel(key), {0.5f, 0.f}, {float(i) * 104.f, 0}, {100, 52}, kMint,
               [m, key] {
                 SoundManager::playClick();
                 if (m) m->ShowOnly(key);
               },
               15);
    ++i;
  }
}

// A rounded outline, drawn sliced so it fits a cell of any shape.
std::shared_ptr<Sprite> OutlineSprite() {
  // Drawn at the first call and then shared by all the rings.
  static std::shared_ptr<Sprite> sprite = [] {
    constexpr int kSize = 64;
    constexpr float kRadius = 18.f, kStroke = 6.f;
    auto tex = std::make_shared<Texture2D>(kSize, kSize, Color(0.f));
    const glm::vec2 half(kSize * 0.5f);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Signed distance from the pixel's centre to the rounded outline: negative inside, zero on
        // the edge, positive outside. The left middle pixel (0, 32) has q = (17.5, -13.5), so d =
        // 17.5 - 18 = -0.5, just inside. The corner pixel (0, 0) gets about 6.75 and lies outside.
        const glm::vec2 q = glm::abs(glm::vec2(float(x) + 0.5f, float(y) + 0.5f) - half) - (half - kRadius);
        const float d = glm::length(glm::max(q, glm::vec2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - kRadius;
        // The first factor fades the outer edge over one pixel, the second clears what is more
        // than the stroke's 6 pixels inside. At d = -0.5 both are 1, so the pixel is solid; at the
        // centre, where d is -31.5, the second is 0.
        const float a = std::clamp(0.5f - d, 0.f, 1.f) * std::clamp(0.5f + d + kStroke, 0.f, 1.f);
        tex->SetPixel(x, y, Color(1.f, 1.f, 1.f, a));
      }
    tex->Apply();
    auto s = Sprite::FromTexture(tex, "GarageOutline");
    // A border of 20 holds the whole corner curve of radius 18, so stretching a cell affects the
    // straight sides only and the corners keep their shape.
    s->border = glm::vec4(kRadius + 2.f);
    return s;
  }();
  return sprite;
}

// An outline shown on the chosen cell of a picker.
void AddChosenRing(Transform* cell) {
  Image* ring = Widgets::CreateImage("Chosen", cell, Color(0.96f, 0.62f, 0.05f, 1.f), OutlineSprite());
  ring->type = ImageType::Sliced;
  ring->raycastTarget = false;
  RT(ring)->SetFullStretch();
  // Starts hidden. BuildLiveryPanel finds the ring again by the name "Chosen" and uses the result
  // without a test, so the name must match there.
  ring->gameObject()->SetActive(false);
}

// ---- livery -------------------------------------------------------------------------------------

void BuildLiveryPanel(Transform* panelRoot, LiveryReadyManager* manager, GarageView* view, Transform* screen) {
  Image* panel = Panel("LiveryGrid", panelRoot, {1.f, 0.5f}, {-20, -10}, {440, 560});
  Label("Title", panel->transform(), "PAINT", 30, {0.5f, 1.f}, {0, -14}, {400, 44})->fontStyle = FontStyle::Bold;
  // BuildGarage loads the same folder into the manager's DesignLivery. The index in a button's
  // name matches that list only as long as both loads give the same order.
  auto designs = Resources::LoadAll<Texture2D>("Livery/");
  for (size_t i = 0; i < designs.size(); ++i) {
    // Three columns, filled row by row: design 4 goes to column 1, row 1, at (154, -144). Five
    // rows end 450 units down, and the file title begins 466 down, so there is room for fifteen
    // designs.
    const int col = int(i % 3), row = int(i / 3);
    // The cell carries the design's number in its name, which the design button reads.
    GameObject* cell = Widgets::CreateRect("Animation (" + std::to_string(i + 1) + ")", panel->transform());
    Place(RT(cell), {0.f, 1.f}, {18.f + float(col) * 136.f, -66.f - float(row) * 78.f}, {130, 72});
    auto* change = cell->AddComponent<ChangeLivery>();
    change->liveryReadyManager = manager;
    Ref<ChangeLivery> c = change;
    // The button is named by the design's index, as it is stored; its label counts from 1.
    Button* b = MakeButton("TombolChangeLivery_" + std::to_string(i), cell->transform(), "", {0.f, 1.f}, {0, 0},
                           {130, 72}, kWhite, [c] { if (c) c->TombolChangeLivery(); });
    auto* swatch = Widgets::CreateRect("Design", b->transform())->AddComponent<RawImage>();
    swatch->texture = designs[i];
    swatch->uvRect = {0.f, 0.2f, 1.f, 0.4f};  // the right side of the body
    swatch->raycastTarget = false;
    Place(RT(swatch), {0.5f, 0.5f}, {0, 4}, {118, 52});
    Text* number = Label("Number", b->transform(), "", 16, {1.f, 0.f}, {-4, 2}, {40, 20}, TextAnchor::MiddleRight);
    change->LiveryIDText = number;
    AddChosenRing(b->transform());
    // Rings are added in design order, so entry i marks design i.
    view->designRings.push_back(b->transform()->Find("Chosen")->gameObject());
  }
  // A picture of the player's own, from a file.
  Label("FileTitle", panel->transform(), "Your own picture (PNG or JPEG)", 18, {0.f, 0.f}, {20, 66}, {400, 28},
        TextAnchor::MiddleLeft);
  InputField* file = Widgets::CreateInputField("LiveryFileInput", panel->transform(), "/path/to/picture.png", 18);
  Place(RT(file), {0.f, 0.f}, {18, 16}, {290, 48});
  Ref<GarageView> v = view;
  MakeButton("TombolLiveryFile", panel->transform(), "USE", {1.f, 0.f}, {-18, 16}, {110, 48}, kMint,
             [v] { if (v) v->TombolLiveryFile(); }, 20);
  view->LiveryFileInput = file;

  // The dialog a design opens: low on the screen and barely dimmed, so the repainted vehicle
  // stays in full view above it.
  GameObject* modal = FullPanel("LiveryReadyModal", screen, Color(0, 0, 0, 0.12f));
  Image* box = Panel("LiveryReadyBox", modal->transform(), {0.5f, 0.f}, {-130, 20}, {560, 170});
  Label("LiveryReadyText", box->transform(), "Like this paint? Watch a short ad or pay coins to keep it.", 21,
        {0.5f, 1.f}, {0, -14}, {530, 60});
  Ref<LiveryReadyManager> m = manager;
  MakeButton("TombolRewardedLiveryReady", box->transform(), "WATCH AD", {0.5f, 0.f}, {-180, 20}, {170, 64}, kSun,
             [m] { if (m) m->TombolRewardedLiveryReady(); }, 22);
  CoinPriceButton("TombolCoinsLiveryReady", box->transform(), CoinPrice(CoinItem::Livery), {0.5f, 0.f}, {0, 20},
                  {150, 64}, [m] { if (m) m->TombolCoinsLiveryReady(); }, 24);
  // Cancelling goes to the view, while the two ways to keep the paint go to the livery manager.
  MakeButton("TombolCancelLivery", box->transform(), "CANCEL", {0.5f, 0.f}, {180, 20}, {170, 64}, kWhite,
             [v] { if (v) v->TombolCancelLivery(); }, 22);
  modal->SetActive(false);
  manager->LiveryReadyModal = modal;
}

// ---- rims -----------------------------------------------------------------------------------------

// A rim model seen face on from the outside, flat-shaded in its own colours: the triangles painted far to
// near along the axle, so the spokes in front cover the hub behind them.
std::shared_ptr<Sprite> RimThumbnail(const Mesh& mesh, int size) {
  auto tex = std::make_shared<Texture2D>(size, size, Color(0.f));
  std::vector<size_t> order;
  // Each entry is the position of a triangle's first index. The bound leaves out an incomplete
  // triangle at the end, and a mesh with no indices gives an empty, transparent picture.
  for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) order.push_back(k);
  auto depth = [&](size_t k) {
    return mesh.positions[mesh.indices[k]].x + mesh.positions[mesh.indices[k + 1]].x +
           mesh.positions[mesh.indices[k + 2]].x;
  };
  // The sum of the three x values is enough to compare depths, so no average is taken. Low x is
  // painted first, which makes +x the side the viewer looks from.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depth(a) < depth(b); });
  const glm::vec3 light = glm::normalize(glm::vec3(0.8f, 0.5f, -0.35f));
  const float half = float(size) * 0.5f, scale = half * 0.94f;  // the rim is radius 1
  for (size_t k : order) {
    glm::vec2 p[3];
    glm::vec3 n(0.f);
    Color base(0.f);
    for (int j = 0; j < 3; ++j) {
      const uint32_t i = mesh.indices[k + size_t(j)];
      // The rim's z runs across the picture and its y runs up, towards smaller rows. At size 96,
      // half is 48 and scale 45.12, so the rim's top at y = 1 lands at row 2.88, which leaves a
      // small margin.
      p[j] = {half + mesh.positions[i].z * scale, half - mesh.positions[i].y * scale};
      if (i < mesh.normals.size()) n += mesh.normals[i];
      const Color c = i < mesh.colors.size() ? mesh.colors[i] : Color(0.8f, 0.8f, 0.82f, 1.f);
      base = Color(base.r + c.r / 3.f, base.g + c.g / 3.f, base.b + c.b / 3.f, 1.f);
    }
    // A triangle whose normals are missing or cancel out is left out, as normalizing a zero vector
    // would give invalid colours.
    if (glm::length(n) < 1e-6f) continue;
    n = glm::normalize(n);
    // Brightness runs from 0.45 facing away from the light to 1.2 facing it, which is why each
    // channel is capped at 1 below.
    const float lit = 0.45f + 0.75f * std::max(0.f, glm::dot(n, light));
    const Color shade(std::min(1.f, base.r * lit), std::min(1.f, base.g * lit), std::min(1.f, base.b * lit), 1.f);
    // Twice the triangle's signed area. The edge values are divided by it, so their signs cancel
    // and triangles wound either way pass the same test. For (0,0), (4,0), (0,4) it is 16, and -16
    // in the other order. A triangle seen edge on has almost no area and is skipped before that
    // division.
    const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (std::fabs(area) < 1e-6f) continue;
    // Only the triangle's bounding box is walked, cut to the picture so that no pixel outside it
    // is written.
    const int x0 = std::max(0, int(std::min({p[0].x, p[1].x, p[2].x})));
    const int x1 = std::min(size - 1, int(std::max({p[0].x, p[1].x, p[2].x})));
    const int y0 = std::max(0, int(std::min({p[0].y, p[1].y, p[2].y})));
    const int y1 = std::min(size - 1, int(std::max({p[0].y, p[1].y, p[2].y})));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const glm::vec2 q(float(x) + 0.5f, float(y) + 0.5f);
        auto edge = [&](const glm::vec2& a, const glm::vec2& b) {
          return ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) / area;
        };
        // Zero counts as inside, so two triangles that share an edge leave no gap between them.
        if (edge(p[1], p[2]) >= 0.f && edge(p[2], p[0]) >= 0.f && edge(p[0], p[1]) >= 0.f) tex->SetPixel(x, y, shade);
      }
  }
  tex->Apply();
  return Sprite::FromTexture(tex, mesh.name + "Thumbnail");
}

void BuildRimsPanel(Transform* panelRoot, GarageView* view) {
  Image* panel = Panel("RimsPanel", panelRoot, {1.f, 0.5f}, {-20, -10}, {440, 560});
  Label("Title", panel->transform(), "RIMS", 30, {0.5f, 1.f}, {0, -14}, {400, 44})->fontStyle = FontStyle::Bold;
  Ref<GarageView> v = view;
  const int models = int(Resources::List<Template>("Rims/").size());
  // The index i picks the mesh and is what the press sends, while the label counts from 1. Five
  // buttons make a row, and four rows end 320 units down, above the colour title that begins 382
  // down; twenty models fit.
  for (int i = 0; i < models; ++i) {
    const int col = i % 5, row = i / 5;
    Button* b = MakeButton("TombolModelRims_" + std::to_string(i), panel->transform(), "", {0.f, 1.f},
                           {22.f + float(col) * 80.f, -60.f - float(row) * 66.f}, {76, 62}, kWhite,
                           [v, i] { if (v) v->TombolModelRims(i); });
    // A model without a mesh still gets its button, with the number but no picture.
    if (std::shared_ptr<Mesh> mesh = RimModelMesh(i)) {
      // Drawn once a run; the menu is built again each time the player comes back to it. The
      // mesh is held with its picture, so its address cannot come back as another mesh's.
      static std::map<const Mesh*, std::pair<std::shared_ptr<Mesh>, std::shared_ptr<Sprite>>> drawn;
      auto& entry = drawn[mesh.get()];
      // Looking up a new mesh creates an empty entry, so a missing sprite means it has not been
      // drawn yet.
      if (!entry.second) entry = {mesh, RimThumbnail(*mesh, 96)};
      Image* pic = Widgets::CreateImage("Rim", b->transform(), kWhite, entry.second);
      pic->raycastTarget = false;
      pic->preserveAspect = true;
      Place(RT(pic), {0.5f, 0.5f}, {0, 0}, {52, 52});
    }
    Text* number = Label("Number", b->transform(), std::to_string(i + 1), 14, {1.f, 0.f}, {-4, 2}, {30, 18},
                         TextAnchor::MiddleRight);
    number->color = Color(0.35f, 0.36f, 0.45f, 1.f);
    AddChosenRing(b->transform());
  }
  Label("ColorTitle", panel->transform(), "Rim colour", 20, {0.f, 0.f}, {20, 150}, {400, 28}, TextAnchor::MiddleLeft);
  // Each swatch shows its parsed colour, but a press sends the code itself. The 36 wide swatches
  // stand 40 apart from 22, so ten of them end at 418, inside the panel's 440.
  for (size_t i = 0; i < view->rimSwatches.size(); ++i) {
    const std::string code = view->rimSwatches[i];
    Color c;
    ParseHtmlColor(code, c);
    Button* b = MakeButton("TombolRimsColor_" + std::to_string(i), panel->transform(), "", {0.f, 0.f},
                           {22.f + float(i) * 40.f, 100}, {36, 40}, c,
                           [v, code] { if (v) v->TombolRimsColorCode(code); });
    AddChosenRing(b->transform());
  }
  InputField* input = Widgets::CreateInputField("RimsColorInput", panel->transform(), "#7C7C7C", 20);
  Place(RT(input), {0.f, 0.f}, {20, 24}, {280, 52});
  MakeButton("TombolRimsColor", panel->transform(), "APPLY", {1.f, 0.f}, {-20, 24}, {110, 52}, kMint,
             [v] { if (v) v->TombolRimsColor(); }, 20);
  view->RimsColorInput = input;
  view->rimsPanel = panel->gameObject();
}

// ---- frames ---------------------------------------------------------------------------------------

void BuildFramePanel(Transform* panelRoot) {
  Image* panel = Panel("FramePanel", panelRoot, {1.f, 0.5f}, {-20, -26}, {530, 580});
  Label("Title", panel->transform(), "FRAMES", 30, {0.5f, 1.f}, {0, -12}, {480, 40})->fontStyle = FontStyle::Bold;
  for (int i = 0; i < kFrameCount; ++i) {
    // Twelve frames fit: three columns end at 516 of 530, and four rows end at 568 of 580.
    const int col = i % 3, row = i / 3;
    GameObject* cell = Widgets::CreateRect("ImageModController_Frame_" + std::to_string(i), panel->transform());
    Place(RT(cell), {0.f, 1.f}, {14.f + float(col) * 170.f, -54.f - float(row) * 130.f}, {162, 124});
    cell->SetActive(false);
    auto* row_ = cell->AddComponent<ImageModController>();
    row_->variantIndex = i;
    row_->originalSprite = NoFrameSprite();  // not the stored frame the corners show: removing it clears them
    Image* thumb = Widgets::CreateImage("Picture", cell->transform(), kWhite,
                                        Resources::Load<Sprite>("Frame/" + std::to_string(i)));
    thumb->preserveAspect = true;
    thumb->raycastTarget = false;
    Place(RT(thumb), {0.f, 1.f}, {8, 0}, {66, 66});
    // At 162 wide the cell gets the narrow layout, with the coin price beside the picture.
    MakeRowButtons(row_, cell->transform(), "Frame_" + std::to_string(i), {0, -70}, 162, CoinItem::Frame);
    cell->SetActive(true);
  }
}

}  // namespace

void BuildGarage(Transform* menuCanvas, GameObject* characterPage) {
  // The turntable and its platform.
  GameObject* turntable = GameObject::Create("GarageTurntable");
  turntable->transform()->SetPosition(kTurntable);
  turntable->transform()->SetEulerAngles({0.f, 200.f, 0.f});
  GameObject* platform = GameObject::Create("GaragePlatform");
  auto* mr = platform->AddComponent<MeshRenderer>();
  mr->mesh = Resources::Load<Mesh>("Meshes/Cylinder");
  auto mat = std::make_shared<Material>();
  mat->color = Color(0.32f, 0.34f, 0.4f, 1.f);
  mr->sharedMaterial = mat;
  platform->transform()->SetPosition(kTurntable + glm::vec3(0.f, -0.1f, 0.f));
  platform->transform()->SetLocalScale({6.4f, 0.2f, 6.4f});

  GameObject* screen = Widgets::CreateRect("customPanel", menuCanvas);
  RT(screen)->SetFullStretch();
  // The view lives beside the screen, not on it: it keeps the showroom vehicle while the
  // screen is closed.
  GameObject* garageRoot = GameObject::Create("GarageView");
  auto* view = garageRoot->AddComponent<GarageView>();
  auto* tabs = screen->AddComponent<CustomCar>();
  auto* modMenu = screen->AddComponent<ModMenuManager>();
  GameObject* livery = GameObject::Create("LiveryReadyManager", screen->transform());
  auto* liveryManager = livery->AddComponent<LiveryReadyManager>();
  // The three lists are filled together so that the same index means the same vehicle in each of
  // them.
  for (int i = 0; i < VehicleCount(); ++i) {
    liveryManager->vehicleBody.push_back(VehicleBodyMaterial(i));
    liveryManager->vehicleGlass.push_back(VehicleGlassMaterial(i));
    liveryManager->vehicleLivery.push_back(VehicleLivery(i));
  }
  liveryManager->DesignLivery = Resources::LoadAll<Texture2D>("Livery/");

  Ref<GarageView> v = view;
  Ref<CustomCar> t = tabs;
  Ref<ModMenuManager> mm = modMenu;
  view->SpawnPointCar = turntable->transform();
  // Mind the names: customPanel is this garage screen, while garagePanel is the character page
  // from which it is opened.
  view->customPanel = screen;
  view->garagePanel = characterPage;
  view->tabs = tabs;
  view->modMenu = modMenu;
  view->livery = liveryManager;
  view->vehicleCount = VehicleCount();
  // The view gets its vehicles through this callback, which ties the part buttons on each new
  // vehicle to this screen's part menu.
  view->spawnVehicle = [mm](int id, Transform* table) { return SpawnShowroomVehicle(id, table, mm.get()); };

  // Top: back, and the vehicle picker with thumbnails, clear of the panels on the right.
  MakeButton("TombolCloseGarage", screen->transform(), "BACK", {0.f, 1.f}, {24, -24}, {150, 60}, kWhite,
             [v] { if (v) v->TombolCloseGarage(); }, 24);
  GameObject* picker = Widgets::CreateRect("VehiclePicker", screen->transform());
  Place(RT(picker), {0.f, 1.f}, {212, -14}, {96.f * float(VehicleCount()), 84});
  for (int i = 0; i < VehicleCount(); ++i) {
    Button* b = MakeButton("TombolShowroomVehicle_" + std::to_string(i), picker->transform(), "", {0.f, 1.f},
                           {float(i) * 96.f, 0}, {90, 80}, kWhite, [v, i] { if (v) v->TombolShowroomVehicle(i); });
    Image* thumb = Widgets::CreateImage("Thumbnail", b->transform(), kWhite,
                                        Resources::Load<Sprite>(VehicleResourcePath(i)));
    thumb->preserveAspect = true;
    thumb->raycastTarget = false;
    Place(RT(thumb), {0.5f, 0.5f}, {0, 0}, {80, 72});
  }
  view->vehiclePicker = picker;
  CoinsPill("GarageCoins", screen->transform(), {1.f, 1.f}, {-24, -30}, {150, 50});

  // Left: the tabs.
  struct Tab {
    const char* name;
    const char* label;
    void (CustomCar::*op)();
  };
  const Tab tabList[] = {{"TombolParts", "PARTS", &CustomCar::TombolParts},
                         {"TombolLivery", "PAINT", &CustomCar::TombolLivery},
                         {"TombolRims", "RIMS", &CustomCar::TombolRims},
                         {"TombolFrameSet", "FRAMES", &CustomCar::TombolFrameSet}};
  float y = -110;
  std::vector<Image*> tabImages;
  for (const Tab& tab : tabList) {
    // Copied because tab refers into tabList, a local that is gone by the time the button is
    // pressed.
    auto op = tab.op;
    Button* b = MakeButton(tab.name, screen->transform(), tab.label, {0.f, 1.f}, {24, y}, {170, 62}, kWhite,
                           [t, op] { if (t) (t.get()->*op)(); }, 22);
    // Kept in tabList order, which the pairing with the panels further down depends on.
    tabImages.push_back(b->gameObject()->GetComponent<Image>());
    y -= 72;
  }

  // The tab panels.
  GameObject* parts = Widgets::CreateRect("Parts", screen->transform());
  RT(parts)->SetFullStretch();
  GameObject* panelRoot = Widgets::CreateRect("ModPanels", parts->transform());
  RT(panelRoot)->SetFullStretch();
  modMenu->modPanelRoot = panelRoot;
  BuildPartPanels(panelRoot->transform());
  GameObject* chips = Widgets::CreateRect("PartButtons", parts->transform());
  Place(RT(chips), {0.5f, 0.f}, {-40, 16}, {1140, 46});
  RT(chips)->pivot = {0.5f, 0.f};
  BuildPartChips(chips->transform(), modMenu);
  Text* hint = Label("PartsHint", parts->transform(), "Tap a yellow button on the vehicle, or a part below. Drag to turn it.",
                     18, {0.5f, 0.f}, {-40, 70}, {900, 28});
  hint->color = kWhite;
  view->partsHint = hint;
  view->partButtons = chips;

  GameObject* paint = Widgets::CreateRect("Livery", screen->transform());
  RT(paint)->SetFullStretch();
  BuildLiveryPanel(paint->transform(), liveryManager, view, screen->transform());
  GameObject* rims = Widgets::CreateRect("Rims", screen->transform());
  RT(rims)->SetFullStretch();
  BuildRimsPanel(rims->transform(), view);
  GameObject* frames = Widgets::CreateRect("FrameSet", screen->transform());
  RT(frames)->SetFullStretch();
  BuildFramePanel(frames->transform());

  // What the garage has to say (a file or a colour code it cannot use), between the tabs and
  // the panels, over the hint.
  Image* box = Panel("GarageMessageBox", screen->transform(), {0.5f, 0.f}, {-135, 110}, {600, 66});
  box->color = Color(0.13f, 0.13f, 0.2f, 0.82f);
  // Neither the box nor its label takes presses, so a message does not block what lies beneath it.
  box->raycastTarget = false;
  Text* message = Label("GarageMessage", box->transform(), "", 19, {0.5f, 0.5f}, {0, 0}, {576, 60});
  message->color = kWhite;
  box->gameObject()->SetActive(false);
  view->GarageMessage = message;
  view->messageBox = box->gameObject();

  tabs->Parts = parts;
  tabs->Livery = paint;
  tabs->Rims = rims;
  tabs->FrameSet = frames;
  for (size_t i = 0; i < tabImages.size(); ++i)
    view->tabMarks.emplace_back(tabImages[i], std::array<GameObject*, 4>{parts, paint, rims, frames}[i]);
  // Dances and cards have their tabs on the student's page.
  for (GameObject* p : {paint, rims, frames}) p->SetActive(false);

  // The way in, on the character page.
  MakeButton("TombolOpenGarage", characterPage->transform(), "GARAGE", {1.f, 0.f}, {-24, 40}, {200, 84}, kMint,
             [v] { if (v) v->TombolOpenGarage(); }, 30);
  screen->SetActive(false);
}

}  // namespace pelangi::content
