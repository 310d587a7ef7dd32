/*
 * Assembles the menu scene in code: a lit 3D showroom first, then the menu canvas with its pages,
 * then the gateways, frame corners and loading screen. The showroom step hands over two pointers,
 * the student's spot and the turntable, which the menu step passes to the menu manager and to the
 * turn buttons. A single MenuManager receives most of the button presses through a checked Ref,
 * and at the end it is given the panels and buttons it works on. The theme is pushed after the
 * last builder has run.
 */
#include "content/scenes/menu/menu_scene.h"

#include "content/scenes/menu/expression_tabs.h"
#include "content/scenes/menu/garage.h"
#include "content/scenes/menu/garage_frame_corners.h"
#include "content/scenes/menu/loading_screen.h"
#include "content/scenes/menu/account_panels.h"
#include "content/scenes/menu/settings_screen.h"
#include "content/scenes/menu/showroom.h"
#include "content/scenes/menu/rewarded_gateways.h"

#include "ads/ads_controller.h"
#include "ads/app_open.h"
#include "ads/interstitial.h"
#include "content/assets/meshes.h"
#include "content/assets/textures.h"
#include "content/templates/characters.h"
#include "content/templates/coin_widgets.h"
#include "content/templates/showroom_student.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/coins.h"
#include "shell/loading_manager.h"
#include "shell/menu_manager.h"
#include "shell/showroom_camera.h"
#include "shell/sound_manager.h"
#include "shell/ui_theme.h"

namespace pelangi::content {
namespace {

// Sets both references on every call, so the caller may pass null pointers in and use them
// afterwards. The turntable itself stays at the origin, which makes the student's spot at (0, 0,
// 0) its centre: a turn changes the way the student faces but not where they stand.
void BuildShowroom(Transform*& spawn, CameraRotate*& turntable) {
  GameObject* cam = GameObject::Create("MainCamera");
  cam->tag = "MainCamera";
  auto* camera = cam->AddComponent<Camera>();
  camera->fieldOfView = 40.f;
  camera->clearColor = Color(0.f);  // the sky below
  // Reset comes before the sky values, since a reset after them would undo them. It also keeps
  // settings of an earlier scene from carrying over into this one.
  RenderSettings::Reset();
  RenderSettings::skyColor = Color(0.27f, 0.52f, 0.9f, 1.f);
  RenderSettings::skyHorizonColor = Color(0.8f, 0.89f, 0.98f, 1.f);
  RenderSettings::skyGradient = true;
  RenderSettings::cloudCover = 0.5f;
  RenderSettings::cloudHeight = 250.f;
  // The camera starts 5 units away on the negative z side and 1 unit above the point it looks at.
  // That point, (0, 1, 0), is the same one SpawnPointCar marks below, so the first view and the
  // orbit share their centre. Change the two together.
  cam->transform()->SetPosition({0.f, 2.0f, -5.0f});
  cam->transform()->LookAt({0.f, 1.0f, 0.f});

  GameObject* sun = GameObject::Create("Sun");
  sun->AddComponent<Light>();
  sun->transform()->SetEulerAngles({50.f, -30.f, 0.f});

  // The turntable carries the floor disc and the student's spot, so a turn shows the student
  // from another side.
  GameObject* table = GameObject::Create("ShowroomTurntable");
  turntable = table->AddComponent<CameraRotate>();
  GameObject* floor = GameObject::Create("ShowroomFloor", table->transform());
  auto* mr = floor->AddComponent<MeshRenderer>();
  mr->mesh = Cylinder(2.2f, 0.2f, 48);
  auto mat = std::make_shared<Material>();
  mat->color = Color(0.95f, 0.9f, 0.8f, 1.f);
  mr->sharedMaterial = mat;
  // The disc is 0.2 thick and sits at -0.1, so it reaches from -0.2 up to 0. Its top is level with
  // the student's spot and its underside rests on the ground plane at -0.2.
  floor->transform()->SetPosition({0.f, -0.1f, 0.f});

  GameObject* ground = GameObject::Create("Ground");
  auto* gr = ground->AddComponent<MeshRenderer>();
  gr->mesh = Plane({140.f, 140.f});
  auto gmat = std::make_shared<Material>();
  gmat->color = kGrass;
  gr->sharedMaterial = gmat;
  ground->transform()->SetPosition({0.f, -0.2f, 0.f});
  // Takes the same height as the ground plane above. If one of the two moves, the other has to
  // follow.
  BuildShowroomGrounds(-0.2f);

  GameObject* sp = GameObject::Create("SpawnPoint", table->transform());
  sp->transform()->SetPosition({0.f, 0.f, 0.f});
  // The camera stands on the negative z side, so a half turn about y points the student's front at
  // it.
  sp->transform()->SetEulerAngles({0.f, 180.f, 0.f});  // facing the camera
  spawn = sp->transform();

  // What the camera orbits: the showroom spot at the student's chest height.
  GameObject* car = GameObject::Create("SpawnPointCar");
  car->transform()->SetPosition({0.f, 1.0f, 0.f});
  // The orbit target is not a child of the turntable, so turning the table leaves it where it is.
  BuildShowroomCamera(cam, car->transform());
}

// Expects the two pointers BuildShowroom filled in. Home is left active while the student page,
// the play-mode page and the not-ready message are each switched off once built, so home is the
// page left showing when this returns.
void BuildMenu(Transform* spawn, CameraRotate* turntable) {
  GameObject* soundObj = GameObject::Create("SoundManager");
  auto* source = soundObj->AddComponent<AudioSource>();
  source->loop = true;
  source->volume = 0.6f;
  auto* sound = soundObj->AddComponent<SoundManager>();
  sound->musicClip = Resources::Load<AudioClip>("Sounds/Music");
  sound->clickClip = Resources::Load<AudioClip>("Sounds/Click");

  GameObject* adsCtl = GameObject::Create("AdsController");
  adsCtl->AddComponent<TavelinMobileAdsController>();
  adsCtl->AddComponent<TavelinOrbisk>();

  GameObject* canvas = Widgets::CreateCanvas("MenuCanvas", 0);
  auto* menu = canvas->AddComponent<MenuManager>();
  menu->setupAds = false;
  menu->SpawnPoint = spawn;
  menu->characters = ShowroomStudentTemplates();
  Transform* c = canvas->transform();
  // The button callbacks copy this Ref and test it before calling, so a press does nothing when
  // the manager is no longer there.
  Ref<MenuManager> m = menu;

  // Home.
  GameObject* home = Widgets::CreateRect("homePanel", c);
  RT(home)->SetFullStretch();
  Text* title = Widgets::CreateText("Title", home->transform(), "Pelangi Town", 72,
                                    TextAnchor::MiddleCenter, kWhite);
  title->fontStyle = FontStyle::Bold;
  Place(RT(title), {0.5f, 1.f}, {0, -110}, {900, 110});
  Text* sub = Widgets::CreateText("Subtitle", home->transform(), "A school town to explore", 30,
                                  TextAnchor::MiddleCenter, kWhite);
  Place(RT(sub), {0.5f, 1.f}, {0, -235}, {900, 50});
  Themed(MakeButton("TombolGarage", home->transform(), "PLAY", {0.5f, 0.f}, {0, 120}, {320, 96}, kSun,
                    [m] { if (m) m->TombolGarage(); }, 40),
         ButtonGroup::Main);
  // One row of the link table: the object's name, the text on the button and the MenuManager
  // method to call. A further link needs just another row, as the loop below lays them out.
  struct Link {
    const char* name;
    const char* label;
    void (MenuManager::*op)();
  };
  const Link links[] = {{"TombolTiktok", "TikTok", &MenuManager::TombolTiktok},
                        {"TombolYoutube", "YouTube", &MenuManager::TombolYoutube},
                        {"TombolInstagram", "Instagram", &MenuManager::TombolInstagram},
                        {"TombolMore", "More games", &MenuManager::TombolMore},
                        {"TombolRate", "Rate us", &MenuManager::TombolRate}};
  // Each button is 170 wide and the step is 182, which leaves a gap of 12. The five start at 24,
  // 206, 388, 570 and 752, and the last one ends at 922.
  float x = 24;
  for (const Link& l : links) {
    // Copied out of the table so that the callback owns the method pointer. The table is local to
    // this function and is gone by the time a button is pressed.
    auto op = l.op;
    Themed(MakeButton(l.name, home->transform(), l.label, {0.f, 0.f}, {x, 24}, {170, 56}, kWhite,
                      [m, op] { if (m) (m.get()->*op)(); }, 22),
           ButtonGroup::Navbar);
    x += 182;
  }

  // Garage: the character showroom.
  GameObject* garage = Widgets::CreateRect("garagePanel", c);
  RT(garage)->SetFullStretch();
  Text* pick = Widgets::CreateText("GarageTitle", garage->transform(), "Choose your student", 44,
                                   TextAnchor::MiddleCenter, kWhite);
  pick->fontStyle = FontStyle::Bold;
  Place(RT(pick), {0.5f, 1.f}, {0, -60}, {900, 70});
  Button* prev = MakeButton("PrefButton", garage->transform(), "<", {0.f, 0.5f}, {60, 0},
                            {110, 110}, kWhite, [m] { if (m) m->PrevCar(); }, 56);
  Button* next = MakeButton("NextButton", garage->transform(), ">", {1.f, 0.5f}, {-60, 0},
                            {110, 110}, kWhite, [m] { if (m) m->NextCar(); }, 56);
  // Shares its place and size with BuyButton below, so the two are meant to be shown one at a
  // time. BuyButton starts inactive, which leaves this one visible at first, and MenuManager gets
  // both objects so that it can swap them.
  Button* select = MakeButton("SelectButton", garage->transform(), "SELECT", {0.5f, 0.f},
                              {-180, 40}, {300, 84}, kGrass, [m] { if (m) m->SelectCar(); });
  Button* buy = MakeButton("BuyButton", garage->transform(), "WATCH AD TO UNLOCK", {0.5f, 0.f},
                           {-180, 40}, {300, 84}, kRose,
                           [m] { if (m) m->TombolrewardedPlayer(); }, 22);
  // The coin price sits left of the advertisement's button, as its child: it shows and hides
  // with it.
  CoinPriceButton("TombolCoinsPlayer", buy->transform(), CoinPrice(CoinItem::Student),
                                     {0.f, 0.5f}, {-176, 0}, {160, 84}, [m] { if (m) m->TombolCoinsPlayer(); }, 30);
  // Starts 240 in from the right edge because the MY STUDENT button takes up 24 to 224 there,
  // which leaves 16 between them.
  CoinsPill("MenuCoins", garage->transform(), {1.f, 1.f}, {-240, -30}, {150, 50});
  buy->gameObject()->SetActive(false);
  BuildTurnButtons(garage->transform(), turntable);
  Themed(prev, ButtonGroup::Arrow);
  Themed(next, ButtonGroup::Arrow);
  Themed(select, ButtonGroup::Main);
  Themed(MakeButton("TombolScene", garage->transform(), "CONTINUE", {0.5f, 0.f}, {180, 40},
                    {300, 84}, kSun, [m] { if (m) m->TombolScene(); }),
         ButtonGroup::Main);
  Themed(MakeButton("TombolHome", garage->transform(), "HOME", {0.f, 1.f}, {24, -24}, {150, 60},
                    kWhite, [m] { if (m) m->TombolHome(); }, 24),
         ButtonGroup::Navbar);
  Themed(MakeButton("NoSelectCar", garage->transform(), "MY STUDENT", {1.f, 1.f}, {-24, -24},
                    {200, 60}, kWhite, [m] { if (m) m->TombolMyStudent(); }, 22),
         ButtonGroup::Navbar);
  Image* badge = Widgets::CreateImage("CarNumberBadge", garage->transform(), kWhite,
                                      Resources::Load<Sprite>("UI/Button"));
  // Slicing is set only when the sprite has loaded. Without it the badge keeps the image's default
  // type and its plain white colour.
  if (badge->sprite) badge->type = ImageType::Sliced;
  Place(RT(badge), {0.5f, 1.f}, {0, -130}, {90, 56});
  Text* number = Widgets::CreateText("CarNumber", badge->transform(), "0", 32,
                                     TextAnchor::MiddleCenter, kInk);
  number->fontStyle = FontStyle::Bold;
  RT(number)->SetFullStretch();
  BuildExpressionTabs(garage->transform());
  // The local named garage is the student page. The vehicle garage is a different screen, which
  // goes under the canvas and not under this page, so hiding this page does not hide that screen
  // by itself.
  BuildGarage(c, garage);
  garage->SetActive(false);

  // Play-mode page.
  GameObject* modes = Widgets::CreateRect("scenePanel", c);
  RT(modes)->SetFullStretch();
  Text* how = Widgets::CreateText("ModeTitle", modes->transform(), "How do you want to play?", 44,
                                  TextAnchor::MiddleCenter, kWhite);
  how->fontStyle = FontStyle::Bold;
  Place(RT(how), {0.5f, 1.f}, {0, -90}, {900, 70});
  Themed(MakeButton("TombolPlay", modes->transform(), "OFFLINE", {0.5f, 0.5f}, {-200, 0},
                    {340, 120}, kGrass, [m] { if (m) m->TombolPlay(); }, 40),
         ButtonGroup::Main);
  // Kept in a variable because BuildAccountPanels needs this button as well as the page it is on.
  Button* online = MakeButton("TombolPlayMultiplayer", modes->transform(), "ONLINE", {0.5f, 0.5f}, {200, 0},
                              {340, 120}, kSun, [m] { if (m) m->TombolPlayMultiplayer(); }, 40);
  Themed(online, ButtonGroup::Main);
  Themed(MakeButton("TombolBackToGarage", modes->transform(), "BACK", {0.f, 1.f}, {24, -24},
                    {150, 60}, kWhite, [m] { if (m) m->TombolBackToGarage(); }, 24),
         ButtonGroup::Navbar);
  modes->SetActive(false);

  // "No ad ready" message.
  Dialog notReadyDialog = MakeDialog("AdsNotReady", c, "Not ready yet", {560, 300});
  // A Dialog comes in three parts: the panel is what gets shown and hidden, the box is the parent
  // for the contents, and the header is told which button answers yes or no.
  GameObject* notReady = notReadyDialog.panel;
  Text* msg = Widgets::CreateText("AdsNotReadyText", notReadyDialog.box,
                                  "No advertisement is ready yet.\nPlease try again in a moment.",
                                  28, TextAnchor::MiddleCenter, kInk);
  Place(RT(msg), {0.5f, 0.5f}, {0, 0}, {520, 100});
  Ref<GameObject> nr = notReady;
  // The click sound is outside the check on the panel, so it plays even if the panel is gone.
  notReadyDialog.header->buttonYes =
      MakeButton("AdsNotReadyClose", notReadyDialog.box, "OK", {0.5f, 0.f}, {0, 24}, {180, 64}, kSun,
                 [nr] { if (nr) nr->SetActive(false); SoundManager::playClick(); });
  notReady->SetActive(false);

  // Left of the side panels of the student page and the garage, above the bottom buttons.
  BuildCoinNotice(c, {0.f, 0.f}, {200, 204}, 420);
  BuildAccountPanels(c, home, modes, online);
  // The settings screen is built first, as the argument, and its pointer goes to the gear button.
  // The button is a child of home, so it is visible only while home is.
  BuildSettingsButton(home->transform(), BuildSettingsScreen(c, menu));

  // The manager was added near the top so that the callbacks could refer to it, but these fields
  // are filled only now that the objects exist. Code that runs while the component is being added
  // cannot count on them.
  menu->homePanel = home;
  menu->garagePanel = garage;
  menu->scenePanel = modes;
  menu->PrefButton = prev->gameObject();
  menu->NextButton = next->gameObject();
  menu->SelectButton = select->gameObject();
  menu->BuyButton = buy->gameObject();
  menu->AdsNotReady = notReady;
  menu->CarNumber = number;
}

}  // namespace

// The order matters: BuildShowroom must fill spawn and turntable before BuildMenu reads them, and
// PushTheme stays last so that the buttons given a theme group already exist when it runs.
void BuildMenuScene() {
  UIThemeManager* theme = BuildThemeManager();
  Transform* spawn = nullptr;
  CameraRotate* turntable = nullptr;
  BuildShowroom(spawn, turntable);
  BuildMenu(spawn, turntable);
  BuildRewardedGateways();
  BuildFrameCorners();
  BuildLoadingScreen();
  theme->PushTheme();
}

}  // namespace pelangi::content
