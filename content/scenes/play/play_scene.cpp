#include "content/scenes/play/play_scene.h"

#include <string>
#include <vector>

#include "camera_hud/button_manager.h"
#include "camera_hud/camera_controller.h"
#include "camera_hud/camera_lens.h"
#include "camera_hud/camera_shake.h"
#include "camera_hud/character_camera.h"
#include "character/character_controller.h"
#include "content/assets/textures.h"
#include "content/scenes/menu/garage_frame_corners.h"
#include "content/scenes/play/first_tips_hud.h"
#include "content/scenes/play/online_screens.h"
#include "content/scenes/play/town_traffic.h"
#include "content/scenes/play/pause_dialog.h"
#include "content/scenes/play/town.h"
#include "content/templates/play_characters.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "online/online_manager.h"
#include "platform/joystick.h"
#include "shell/pause_menu.h"
#include "shell/play_setup.h"
#include "shell/sound_manager.h"
#include "vehicle/game_input.h"

namespace pelangi::content {
namespace {

std::vector<std::function<void(PlayHud&)>>& HudBuilders() {
  static std::vector<std::function<void(PlayHud&)>> builders;
  return builders;
}

// Plays the click, then runs the operation if its component still exists.
template <class T>
std::function<void()> Clicks(T* target, void (T::*op)()) {
  Ref<T> ref = target;
  return [ref, op] {
    SoundManager::playClick();
    if (ref) (ref.get()->*op)();
  };
}

GameObject* BuildCameraRig() {
  GameObject* rig = GameObject::Create("MainCamera");
  rig->tag = "MainCamera";
  GameObject* lens = GameObject::Create("Camera");
  lens->transform()->SetParent(rig->transform(), false);
  auto* camera = lens->AddComponent<Camera>();
  camera->fieldOfView = 55.f;
  camera->nearClipPlane = 0.2f;
  camera->farClipPlane = 700.f;
  camera->clearColor = Color(0.f);  // the scene's sky (BuildLighting)
  rig->AddComponent<AudioListener>();
  rig->transform()->SetEulerAngles({15.f, 0.f, 0.f});  // the orbit starts behind the student
  auto* follow = rig->AddComponent<CameraController>();
  follow->SetEnabled(false);  // the driving camera; the walking camera runs first
  auto* lensControl = rig->AddComponent<CameraLens>();
  lensControl->driving = follow;
  lensControl->camera = camera;
  lensControl->walkingFieldOfViewDegrees = camera->fieldOfView;
  lensControl->walkingNearClip = camera->nearClipPlane;
  auto* orbit = rig->AddComponent<CharacterCamera>();
  orbit->distance = 5.f;
  orbit->targetOffset = glm::vec3(0.f, 0.4f, 0.f);
  orbit->lineOfSightMask = 1u << 0;  // buildings, walls and ground (Default layer)
  // It jolts the lens after the cameras and the lens have placed it (its execution order).
  rig->AddComponent<CameraShake>()->lens = lens->transform();
  return rig;
}

void BuildLighting() {
  GameObject* sun = GameObject::Create("Sun");
  auto* light = sun->AddComponent<Light>();
  light->shadowDistance = 70.f;
  sun->transform()->SetEulerAngles({48.f, -35.f, 0.f});
  RenderSettings::Reset();
  RenderSettings::fog = true;
  RenderSettings::fogColor = Color(0.74f, 0.85f, 0.96f, 1.f);
  RenderSettings::fogStartDistance = 120.f;
  RenderSettings::fogEndDistance = 620.f;
  // A deep blue overhead paling to the fog at the horizon, so the far town melts into it, and
  // fair-weather clouds.
  RenderSettings::skyColor = Color(0.27f, 0.52f, 0.9f, 1.f);
  RenderSettings::skyGradient = true;
  RenderSettings::cloudCover = 0.45f;
}

// A titled pop-up panel with an empty list area ("Content") for the buttons other parts add.
GameObject* PopupPanel(const std::string& name, Transform* parent, const std::string& title,
                       Transform*& content) {
  Image* panel = Widgets::CreateImage(name, parent, Color(1.f, 1.f, 1.f, 1.f),
                                      Resources::Load<Sprite>("UI/PanelBorder"));
  if (panel->sprite) panel->type = ImageType::Sliced;
  // Beside the toggles and above the jump button, so walking goes on while it is open.
  RT(panel)->SetRect({1.f, 1.f}, {-190, -90}, {480, 300}, {1.f, 1.f});
  Text* heading = Widgets::CreateText(name + "Title", panel->transform(), title, 32,
                                      TextAnchor::MiddleCenter, kInk);
  heading->fontStyle = FontStyle::Bold;
  Place(RT(heading), {0.5f, 1.f}, {0, -20}, {440, 50});
  GameObject* list = Widgets::CreateRect("Content", panel->transform());
  RT(list)->anchorMin = glm::vec2(0.f, 0.f);
  RT(list)->anchorMax = glm::vec2(1.f, 1.f);
  RT(list)->anchoredPosition = glm::vec2(0.f, -30.f);
  RT(list)->sizeDelta = glm::vec2(-40.f, -100.f);
  content = list->transform();
  panel->gameObject()->SetActive(false);
  return panel->gameObject();
}

// A round icon button.
Button* IconButton(const std::string& name, Transform* parent, Icon icon, glm::vec2 anchor,
                   glm::vec2 pos, float size, const Color& color, std::function<void()> onClick) {
  Button* b = MakeButton(name, parent, "", anchor, pos, {size, size}, color, std::move(onClick));
  if (auto* img = b->GetComponent<Image>()) {
    img->sprite = Resources::Load<Sprite>("UI/Circle");
    img->type = ImageType::Simple;
  }
  Image* glyph = Widgets::CreateImage("Icon", b->transform(), kInk,
                                      Resources::Load<Sprite>(std::string("UI/Icons/") + IconName(icon)));
  glyph->raycastTarget = false;
  Place(RT(glyph), {0.5f, 0.5f}, {0, 0}, {size * 0.56f, size * 0.56f});
  return b;
}

// The control panel of one mode's canvas; the hide and menu buttons go to that mode's manager.
void BuildControlCanvas(PlayHud& hud, GameObject* canvas, GameInput* input,
                        std::function<void()> hideControl, std::function<void()> menu) {
  Transform* c = canvas->transform();

  // The control panel: everything the hide button fades.
  GameObject* panel = Widgets::CreateRect("PanelKontrol", c);
  RT(panel)->SetFullStretch();
  panel->AddComponent<CanvasGroup>();
  hud.panelKontrol = panel;

  GameObject* onFoot = Widgets::CreateRect("ControlCharacter", panel->transform());
  RT(onFoot)->SetFullStretch();
  hud.controlCharacter = onFoot->transform();
  SetUpOrbitPad(*CreateJoystickSet(onFoot->transform()).touchPad);
  onFoot->AddComponent<KeyboardJump>();

  // Jump: held while the finger is down (Space and Tab on a keyboard).
  Ref<GameInput> in = input;
  // Low enough that the pop-up panels clear it at a phone's height (644 reference pixels).
  Button* jump = IconButton("PlayerJump", onFoot->transform(), Icon::ArrowRight, {1.f, 0.f},
                            {-150, 40}, 150, kSun, [] {});
  if (Transform* icon = jump->transform()->Find("Icon")) icon->SetLocalEulerAngles({0.f, 0.f, 90.f});
  auto* press = jump->gameObject()->AddComponent<EventTrigger>();
  press->AddListener(EventTriggerType::PointerDown, [in](PointerEventData&) {
    if (in) in->PlayerJump();
  });
  press->AddListener(EventTriggerType::PointerUp, [in](PointerEventData&) {
    if (in) in->PlayerJumpOff();
  });
  Text* jumpLabel = Widgets::CreateText("JumpLabel", jump->transform(), "JUMP", 22,
                                        TextAnchor::MiddleCenter, kInk);
  jumpLabel->fontStyle = FontStyle::Bold;
  jumpLabel->raycastTarget = false;
  Place(RT(jumpLabel), {0.5f, 0.f}, {0, -22}, {150, 30});

  GameObject* driving = Widgets::CreateRect("ControlVehicle", panel->transform());
  RT(driving)->SetFullStretch();
  hud.controlVehicle = driving->transform();

  auto* buttons = panel->AddComponent<ButtonManager>();
  hud.buttons = buttons;
  Button* ride = MakeButton("tombolNaikMotor", panel->transform(), "RIDE", {1.f, 0.f}, {-300, 100},
                            {170, 84}, kGrass, Clicks(buttons, &ButtonManager::TombolRide), 30);
  ride->gameObject()->SetActive(false);
  Button* walk = MakeButton("tombolTurunMotor", driving->transform(), "WALK", {1.f, 1.f},
                            {-250, -200}, {170, 76}, kWhite,
                            Clicks(buttons, &ButtonManager::TombolWalk), 28);

  // The three pop-up panels and their toggles.
  GameObject* vehicles = PopupPanel("vehiclePanel", panel->transform(), "Vehicles",
                                    hud.vehiclePanelContent);
  GameObject* dances = PopupPanel("animationPanel", panel->transform(), "Dances",
                                  hud.animationPanelContent);
  GameObject* cards = PopupPanel("cardPanel", panel->transform(), "Cards", hud.cardPanelContent);
  // Under the gear, ending above the jump button and the gas pedal at a phone's height.
  IconButton("TombolToggleVehicles", panel->transform(), Icon::Car, {1.f, 1.f}, {-70, -134}, 88,
             kWhite, Clicks(buttons, &ButtonManager::TombolToggleVehicles));
  IconButton("TombolToggleAnimation", panel->transform(), Icon::Dance, {1.f, 1.f}, {-70, -230},
             88, kWhite, Clicks(buttons, &ButtonManager::TombolToggleAnimation));
  IconButton("TombolToggleCard", panel->transform(), Icon::Card, {1.f, 1.f}, {-70, -326}, 88,
             kWhite, Clicks(buttons, &ButtonManager::TombolToggleCard));

  buttons->ControlCharacter = onFoot;
  buttons->ControlVehicle = driving;
  buttons->tombolNaikMotor = ride->gameObject();
  buttons->tombolTurunMotor = walk->gameObject();
  buttons->VehiclePanel = vehicles;
  buttons->vehiclePanel = vehicles;
  buttons->animationPanel = dances;
  buttons->cardPanel = cards;

  // Outside the panel, so it can bring the faded controls back.
  IconButton("ButtonHideControl", c, Icon::Gear, {1.f, 1.f}, {-70, -50}, 76, kWhite,
             std::move(hideControl));
  // MENU asks first (the pause component's question); only its "MENU" runs the mode's way back.
  hud.pause = BuildPauseMenu(hud, c, std::move(menu));
  Ref<PauseMenu> pause = hud.pause;
  MakeButton("TombolMenu", c, "MENU", {0.f, 1.f}, {24, -24}, {150, 60}, kWhite,
             [pause] {
               if (pause) pause->TombolAskMenu();
             },
             24);

  driving->SetActive(false);
  panel->SetActive(false);  // the mode's manager wakes it once the student stands in the town
}

}  // namespace

void AddPlayHudBuilder(std::function<void(PlayHud&)> builder) {
  HudBuilders().push_back(std::move(builder));
}

void BuildPlayScene() {
  UIThemeManager* theme = BuildThemeManager();  // the play scene's panels and dialogs share the menu's look
  GameObject* rig = BuildCameraRig();
  BuildLighting();
  const TownLayout town = BuildTown();
  BuildTownTraffic(town.streets, town.streetWidth);

  GameObject* spawn = GameObject::Create("SpawnPoint");
  spawn->transform()->SetPosition(town.spawnPosition);
  spawn->transform()->SetEulerAngles({0.f, town.spawnYawDegrees, 0.f});

  GameObject* sounds = GameObject::Create("SoundManager");
  auto* source = sounds->AddComponent<AudioSource>();
  source->loop = true;
  source->volume = 0.5f;
  source->playOnAwake = false;
  auto* sound = sounds->AddComponent<SoundManager>();
  sound->musicClip = Resources::Load<AudioClip>("Sounds/Music");
  sound->clickClip = Resources::Load<AudioClip>("Sounds/Click");

  GameObject* inputObj = GameObject::Create("GameInput");
  auto* input = inputObj->AddComponent<GameInput>();

  GameObject* setup = GameObject::Create("SceneSetup");
  setup->AddComponent<SceneSetup>();

  PlayHud hud;
  hud.mapMin = town.landMin;
  hud.mapMax = town.landMax;
  // Offline: the manager that places the student, and its interface.
  hud.offlineSet = GameObject::Create("Offline");
  GameObject* managerObj = GameObject::Create("GameManager", hud.offlineSet->transform());
  auto* manager = managerObj->AddComponent<GameManager>();
  manager->Character = PlayCharacterTemplates();
  manager->Spawnpoint = spawn->transform();
  hud.canvasOffline = Widgets::CreateCanvas("CanvasOffline", 10);
  BuildControlCanvas(hud, hud.canvasOffline, input, Clicks(manager, &GameManager::ButtonHideControl),
                     Call(manager, &GameManager::TombolMenu));
  manager->PanelKontrol = hud.panelKontrol;
  auto aimCameras = [rig](PlayHud& h) {
    h.buttons->MainCamera = rig;
    h.buttons->cameraController = rig->GetComponent<CameraController>();
    h.buttons->characterCamera = rig->GetComponent<CharacterCamera>();
  };
  aimCameras(hud);

  // Online: the room's manager places the student once a room is joined; the same control
  // panel, on the online canvas, under the lobby and room screens.
  hud.onlineSet = GameObject::Create("Online");
  hud.canvasOnline = Widgets::CreateCanvas("CanvasOnline", 10);
  PlayHud onlineHud = hud;
  onlineHud.online = true;
  OnlineManager* online =
      BuildOnlineManager(onlineHud, rig, town.spawnPosition, town.spawnYawDegrees);
  BuildControlCanvas(onlineHud, hud.canvasOnline, input,
                     Clicks(online, &OnlineManager::ButtonHideControl),
                     Call(online, &OnlineManager::TombolMenu));
  online->PanelKontrol = onlineHud.panelKontrol;
  aimCameras(onlineHud);

  for (auto& builder : HudBuilders()) {
    builder(hud);
    builder(onlineHud);
  }
  BuildOnlineScreens(onlineHud, online);
  BuildFirstTips(hud);
  BuildFirstTips(onlineHud);
  // Last on each canvas, so the pause dialogs draw over everything else of it.
  BuildPauseDialogs(hud.pause, hud.canvasOffline->transform());
  BuildPauseDialogs(onlineHud.pause, hud.canvasOnline->transform());

  // Saved inactive: only the stored mode's set wakes.
  hud.offlineSet->SetActive(false);
  hud.canvasOffline->SetActive(false);
  hud.onlineSet->SetActive(false);
  hud.canvasOnline->SetActive(false);

  GameObject* mode = GameObject::Create("GameType");
  auto* type = mode->AddComponent<GameType>();
  type->Offline = hud.offlineSet;
  type->Online = hud.onlineSet;
  type->CanvasOffline = hud.canvasOffline;
  type->CanvasOnline = hud.canvasOnline;
  BuildFrameCorners();  // the picture frame chosen in the garage
  theme->PushTheme();
}

}  // namespace pelangi::content
