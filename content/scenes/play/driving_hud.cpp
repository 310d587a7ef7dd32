#include "content/scenes/play/driving_hud.h"

#include <cmath>
#include <string>

#include "camera_hud/button_manager.h"
#include "content/assets/textures.h"
#include "content/scenes/play/play_scene.h"
#include "content/templates/grid_list.h"
#include "content/templates/ui_helpers.h"
#include "content/templates/vehicles.h"
#include "platform/engine.h"
#include "shell/scene_props.h"
#include "shell/sound_manager.h"
#include "vehicle/controller_manager.h"
#include "vehicle/driving_keys.h"
#include "vehicle/game_input.h"
#include "vehicle/setir.h"
#include "vehicle/speedometer.h"
#include "vehicle/steering_feed.h"
#include "vehicle/transmission.h"

namespace pelangi::content {
namespace {

const Color kPedal{0.2f, 0.22f, 0.26f, 0.85f};
const Color kAlarm{0.9f, 0.16f, 0.14f, 0.95f};

// A steering wheel seen from the driver's seat: rim, three spokes and a hub, white on clear so
// the HUD can tint it.
std::shared_ptr<Sprite> WheelSprite(int size = 256) {
  // Keeps the last sprite built, so asking again for the same size costs nothing; a different size
  // draws a new one that takes its place.
  static std::shared_ptr<Sprite> sprite;
  if (sprite && sprite->texture && sprite->texture->width() == size) return sprite;
  auto tex = std::make_shared<Texture2D>(size, size, Color(0.f));
  tex->name = "SteeringWheel";
  const float r = size * 0.5f, rim = size * 0.085f, hub = size * 0.16f, spoke = size * 0.05f;
  // Gives the wheel's coverage, 0 to 1, at a point in pixels. The tests run from the outside in
  // and the first match wins, so the spokes fill just the space between rim and hub. At size 256
  // the rim begins 106.2 from the centre, the hub ends at 41 and a spoke reaches 12.8 to either
  // side of its axis.
  auto cover = [&](float px, float py) {
    const float dx = px - r, dy = py - r, d = std::sqrt(dx * dx + dy * dy);
    if (d > r - 1.f) return 0.f;
    // Fades the outer edge over one pixel: at size 256 a point 126.5 from the centre gets 0.5, and
    // anything nearer than 126 gets 1.
    float a = std::clamp(r - 1.f - d, 0.f, 1.f);
    if (d > r - rim) return a * 1.f;          // the rim
    if (d < hub) return std::clamp(hub - d, 0.f, 1.f);  // the hub
    // Spokes: left, right and down (screen y grows downwards in the texture).
    const float ax = std::fabs(dy), ay = std::fabs(dx);
    // ax is the distance from the horizontal axis, so this one test draws both the left and the
    // right spoke. The dx condition drops just the exact centre column.
    if (ax < spoke && std::fabs(dx) > 0.f) return std::clamp(spoke - ax, 0.f, 1.f);
    // Limiting dy to positive values leaves out an upward spoke.
    if (dy > 0.f && ay < spoke) return std::clamp(spoke - ay, 0.f, 1.f);
    return 0.f;
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float c = 0.f;  // 2x2 samples for smooth edges
      for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 2; ++sx) c += cover(x + 0.25f + 0.5f * sx, y + 0.25f + 0.5f * sy);
      // The sum of four samples times 0.25 is the average coverage, stored as alpha. The colour
      // stays white even where alpha is 0, so smoothing between pixels brings no dark fringe.
      tex->SetPixel(x, y, Color(1.f, 1.f, 1.f, c * 0.25f));
    }
  tex->Apply();
  sprite = Sprite::FromTexture(tex, "SteeringWheel");
  return sprite;
}

// A control held down: press(...) on the finger's arrival, release(...) when it lifts.
Image* HoldControl(const std::string& name, Transform* parent, const std::string& label,
                   glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const Color& color,
                   std::function<void()> press, std::function<void()> release) {
  Image* img = Widgets::CreateImage(name, parent, color, Resources::Load<Sprite>("UI/Panel"));
  // Sliced drawing is for the panel sprite; without one the image stays a plain coloured
  // rectangle.
  if (img->sprite) img->type = ImageType::Sliced;
  Place(RT(img), anchor, pos, size);
  // An EventTrigger rather than a Button, because a held control has to act on both the press and
  // the release, while a click reports one moment.
  auto* trigger = img->gameObject()->AddComponent<EventTrigger>();
  trigger->AddListener(EventTriggerType::PointerDown, [press](PointerEventData&) { press(); });
  trigger->AddListener(EventTriggerType::PointerUp, [release](PointerEventData&) { release(); });
  if (!label.empty()) {
    Text* t = Widgets::CreateText("Label", img->transform(), label, 24, TextAnchor::MiddleCenter,
                                  kWhite);
    t->fontStyle = FontStyle::Bold;
    // Keeps the label from taking the touch meant for the image beneath it.
    t->raycastTarget = false;
    RT(t)->SetFullStretch();
  }
  return img;
}

// A control for single actions: it plays the click sound and then runs op, once per click, so op
// needs no release step.
Button* ClickControl(const std::string& name, Transform* parent, const std::string& label,
                     glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const Color& color,
                     std::function<void()> op, int fontSize = 26) {
  return MakeButton(name, parent, label, anchor, pos, size, color,
                    [op] {
                      SoundManager::playClick();
                      op();
                    },
                    fontSize);
}

void BuildDrivingControls(PlayHud& hud) {
  Transform* driving = hud.controlVehicle;
  GameInput* gi = FindObjectOfType<GameInput>(true);
  Ref<GameInput> in = gi;
  Ref<ButtonManager> buttons = hud.buttons;

  GameObject* hudObj = Widgets::CreateRect("DrivingHud", driving);
  RT(hudObj)->SetFullStretch();
  auto* transmission = hudObj->AddComponent<Transmission>();
  Ref<Transmission> tr = transmission;

  // Steering: the wheel, or the arrows.
  GameObject* wheelGroup = Widgets::CreateRect("SteeringWheel", hudObj->transform());
  Place(RT(wheelGroup), {0.f, 0.f}, {40, 30}, {280, 280});  // under the minimap at a phone's height
  Image* wheelImg = Widgets::CreateImage("Setir", wheelGroup->transform(), kWhite, WheelSprite());
  RT(wheelImg)->SetFullStretch();
  wheelImg->gameObject()->AddComponent<EventTrigger>();
  wheelImg->gameObject()->AddComponent<CanvasGroup>();
  auto* setir = wheelGroup->AddComponent<Setir>();
  setir->setir = wheelImg;

  GameObject* arrows = Widgets::CreateRect("Arrows", hudObj->transform());
  RT(arrows)->SetFullStretch();
  auto steer = [in](float v) {
    return [in, v] {
      if (in) in->VehicleSteer(v);
    };
  };
  for (int side = 0; side < 2; ++side) {
    Image* a = HoldControl(side ? "SteerRight" : "SteerLeft", arrows->transform(), "",
                           {0.f, 0.f}, {40.f + side * 190.f, 50}, {170, 170},
                           Color(1, 1, 1, 0.85f), steer(side ? 1.f : -1.f), steer(0.f));
    a->sprite = Resources::Load<Sprite>("UI/Circle");
    a->type = ImageType::Simple;
    Image* glyph = Widgets::CreateImage("Icon", a->transform(), kInk,
                                        Resources::Load<Sprite>(std::string("UI/Icons/") +
                                                                IconName(side ? Icon::ArrowRight : Icon::ArrowLeft)));
    glyph->raycastTarget = false;
    Place(RT(glyph), {0.5f, 0.5f}, {0, 0}, {96, 96});
    a->gameObject()->AddComponent<CommonOnScreenControl>();
  }
  arrows->SetActive(false);
  auto* controller = hudObj->AddComponent<ControllerManager>();
  controller->SteeringWheel = wheelGroup;
  controller->Arrows = arrows;
  auto* feed = hudObj->AddComponent<SteeringFeed>();
  feed->SteeringWheel = wheelGroup;

  // Pedals: forward or reverse (by the gear), and the brake.
  auto accel = [in, tr](float v) {
    return [in, tr, v] {
      if (in) in->VehicleAccel(v);
      if (v != 0.f && tr) tr->tombolWarningHandbrake();
    };
  };
  // Under the round buttons of the right edge at a phone's height.
  Image* gas = HoldControl("Accelerator", hudObj->transform(), "GAS", {1.f, 0.f}, {-40, 40},
                           {140, 180}, Color(0.3f, 0.7f, 0.35f, 0.9f), accel(1.f), accel(0.f));
  Image* rev = HoldControl("Reverse", hudObj->transform(), "REV", {1.f, 0.f}, {-40, 40},
                           {140, 180}, Color(0.85f, 0.55f, 0.2f, 0.9f), accel(-1.f), accel(0.f));
  rev->gameObject()->SetActive(false);
  HoldControl("Brake", hudObj->transform(), "BRAKE", {1.f, 0.f}, {-200, 40}, {140, 190}, kPedal,
              [in] {
                if (in) in->VehicleBrake(1.f);
              },
              [in] {
                if (in) in->VehicleBrake(0.f);
              });

  // Gears and the handbrake.
  Button* d = ClickControl("ButtonD", hudObj->transform(), "D", {1.f, 0.f}, {-360, 140}, {84, 84},
                           Transmission::kSelectedColor, [tr] {
                             if (tr) tr->buttonD();
                           }, 36);
  Button* r = ClickControl("ButtonR", hudObj->transform(), "R", {1.f, 0.f}, {-360, 40}, {84, 84},
                           Transmission::kIdleColor, [tr] {
                             if (tr) tr->buttonR();
                           }, 36);
  Button* hbOn = ClickControl("HandBrakeOn", hudObj->transform(), "(P)", {1.f, 0.f}, {-460, 40},
                              {84, 84}, kWhite, [in, tr] {
                                if (in) in->VehicleHandbrake(1.f);
                                if (tr) tr->tombolHandbrakeOn();
                              }, 30);
  Button* hbOff = ClickControl("HandBrakeOff", hudObj->transform(), "(P)", {1.f, 0.f},
                               {-460, 40}, {84, 84}, kAlarm, [in, tr] {
                                 if (in) in->VehicleHandbrake(0.f);
                                 if (tr) tr->tombolHandbrakeOff();
                               }, 30);
  hbOff->gameObject()->SetActive(false);
  Image* warning = Widgets::CreateImage("warningBrake", hudObj->transform(), kAlarm,
                                        Resources::Load<Sprite>("UI/Panel"));
  if (warning->sprite) warning->type = ImageType::Sliced;
  warning->raycastTarget = false;
  // The top of the screen right of centre: the online room panel stands left of it.
  Place(RT(warning), {0.5f, 1.f}, {170, -118}, {420, 64});
  Text* warnText = Widgets::CreateText("Label", warning->transform(), "Release the handbrake (P)",
                                       26, TextAnchor::MiddleCenter, kWhite);
  warnText->fontStyle = FontStyle::Bold;
  warnText->raycastTarget = false;
  RT(warnText)->SetFullStretch();
  warning->gameObject()->SetActive(false);

  transmission->ButtonD = d->gameObject();
  transmission->ButtonR = r->gameObject();
  transmission->Accelerator = gas->gameObject();
  transmission->Reverse = rev->gameObject();
  transmission->HandBrakeOn = hbOn->gameObject();
  transmission->HandBrakeOff = hbOff->gameObject();
  transmission->warningBrake = warning->gameObject();

  // The horn, at the end of the bottom row beside the handbrake (the space above the gears is
  // the FLIP button's on a 20:9 phone): it sounds as the finger lands, as a horn does.
  Image* horn = HoldControl("TombolHorn", hudObj->transform(), "", {1.f, 0.f}, {-560, 40},
                            {92, 92}, kWhite, [buttons] { SoundHorn(buttons.get()); }, [] {});
  horn->sprite = Resources::Load<Sprite>("UI/Circle");
  horn->type = ImageType::Simple;
  Image* hornIcon = Widgets::CreateImage("Icon", horn->transform(), kInk,
                                         Resources::Load<Sprite>(std::string("UI/Icons/") + IconName(Icon::Horn)));
  hornIcon->raycastTarget = false;
  Place(RT(hornIcon), {0.5f, 0.5f}, {0, 10}, {46, 46});  // above the label, not over it
  Text* hornLabel = Widgets::CreateText("Label", horn->transform(), "HORN", 16,
                                        TextAnchor::MiddleCenter, kInk);
  hornLabel->fontStyle = FontStyle::Bold;
  hornLabel->raycastTarget = false;
  Place(RT(hornLabel), {0.5f, 0.f}, {0, 9}, {92, 20});

  ClickControl("TombolFlip", hudObj->transform(), "FLIP", {1.f, 1.f}, {-250, -290}, {170, 64},
               kWhite, [buttons] { FlipUpright(DrivenVehicle(buttons.get())); }, 26);

  Image* dial = Widgets::CreateImage("Speedometer", hudObj->transform(), Color(0.1f, 0.1f, 0.14f, 0.7f),
                                     Resources::Load<Sprite>("UI/Panel"));
  if (dial->sprite) dial->type = ImageType::Sliced;
  dial->raycastTarget = false;
  Place(RT(dial), {0.5f, 1.f}, {170, -40}, {220, 70});
  Text* speed = Widgets::CreateText("Text", dial->transform(), "0 km/h", 34,
                                    TextAnchor::MiddleCenter, kWhite);
  speed->fontStyle = FontStyle::Bold;
  speed->raycastTarget = false;
  RT(speed)->SetFullStretch();
  auto* meter = dial->gameObject()->AddComponent<Speedometer>();
  meter->label = speed;
  meter->buttons = buttons;

  auto* keys = hudObj->AddComponent<DrivingKeys>();
  keys->input = in;
  keys->transmission = transmission;
  keys->buttons = buttons;

  // E boards at a door and leaves while driving; it lives on the whole panel.
  if (hud.panelKontrol && hud.buttons) {
    auto* e = hud.panelKontrol->AddComponent<EnterLeaveKey>();
    e->enterButton = hud.buttons->tombolNaikMotor;
    e->leaveButton = hud.buttons->tombolTurunMotor;
  }
}

// One button per vehicle picture, by CarID. The panel's ThumbnailLoader makes them before the
// panel first shows, a copy of this template for every picture under "Vehicles" in the folder's
// load order, which is the CarID order; each copy takes its number from its place in the list.
class VehicleThumbnailButton : public Behaviour {
 public:
  Ref<ButtonManager> buttons;

  void OnStart() override {
    const int i = transform()->GetSiblingIndex();
    gameObject()->name = "TombolVehicles_" + std::to_string(i);
    if (Text* label = GetComponentInChildren<Text>(true))
      label->text = i < VehicleCount() ? VehicleLookAt(i).label : "";
    Ref<ButtonManager> bm = buttons;
    if (Button* b = GetComponent<Button>())
      b->onClick.AddListener([bm, i] {
        SoundManager::playClick();
        ButtonManager* m = bm.get();
        if (!m) return;
        // A new vehicle replaces the old one, with the student in it if seated: get out first.
        if (m->characterManager && m->characterManager->Driving) m->TombolWalk();
        m->TombolVehicles(i);
      });
  }
};

std::shared_ptr<Template> VehicleThumbnailTemplate(Ref<ButtonManager> buttons) {
  return std::make_shared<Template>(Template{
      "VehicleThumbnail", [buttons](GameObject& root) {
        auto* rt = root.AddComponent<RectTransform>();
        rt->sizeDelta = {140, 124};
        Image* picture = root.AddComponent<Image>();
        picture->preserveAspect = true;
        root.AddComponent<Button>();
        Image* strip =
            Widgets::CreateImage("LabelStrip", root.transform(), Color(1.f, 1.f, 1.f, 0.85f));
        strip->raycastTarget = false;
        Place(RT(strip), {0.5f, 0.f}, {0, 0}, {140, 30});
        Text* label = Widgets::CreateText("Label", strip->transform(), "", 20,
                                          TextAnchor::MiddleCenter, kInk);
        label->fontStyle = FontStyle::Bold;
        label->raycastTarget = false;
        RT(label)->SetFullStretch();
        root.AddComponent<VehicleThumbnailButton>()->buttons = buttons;
      }});
}

void BuildVehicleButtons(PlayHud& hud) {
  Transform* list = hud.vehiclePanelContent;
  if (!list || !list->parent()) return;
  // Three to a row, two rows inside the panel (its list area is 440 wide): the panel grows
  // to hold them rather than letting the second row hang out of it.
  RT(list->parent()->gameObject())->sizeDelta.y = 360.f;
  auto* loader = list->parent()->gameObject()->AddComponent<ThumbnailLoader>();
  loader->container = CreateGridScroll("VehicleGrid", list, {140.f, 124.f}, 3);
  if (auto* grid = loader->container->gameObject()->GetComponent<GridList>()) {
    grid->spacing = {8.f, 6.f};  // two rows fill the list's 260 without a scroll
    grid->padding = 2.f;
  }
  loader->thumbnailPrefab = VehicleThumbnailTemplate(hud.buttons);
}

}  // namespace

// The two halves are independent: a HUD without driving controls still gets its vehicle buttons,
// and BuildVehicleButtons returns early if its own list is absent.
void BuildDrivingHud(PlayHud& hud) {
  if (hud.controlVehicle) BuildDrivingControls(hud);
  BuildVehicleButtons(hud);
}

void RegisterDrivingHud() {
  // The flag makes later calls harmless; a second registration would put a second set of controls
  // on the HUD.
  static bool added = false;
  if (added) return;
  added = true;
  AddPlayHudBuilder(BuildDrivingHud);
}

}  // namespace pelangi::content
