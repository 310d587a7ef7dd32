#include "content/scenes/menu/settings_screen.h"

#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/menu_manager.h"
#include "shell/settings_screen.h"

namespace pelangi::content {
namespace {

using Setting = SettingsScreen::Setting;

const Color kDim{0.f, 0.f, 0.f, 0.6f};

Image* Box(const std::string& name, Transform* parent, glm::vec2 size) {
  Image* box = Widgets::CreateImage(name, parent, kWhite, Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  Place(RT(box), {0.5f, 0.5f}, {0, 0}, size);
  return box;
}

Text* Title(const std::string& name, Transform* parent, const std::string& text, float y) {
  Text* t = Widgets::CreateText(name, parent, text, 40, TextAnchor::MiddleCenter, kInk);
  t->fontStyle = FontStyle::Bold;
  Place(RT(t), {0.5f, 1.f}, {0, y}, {700, 60});
  return t;
}

}  // namespace

SettingsScreen* BuildSettingsScreen(Transform* canvas, MenuManager* menu) {
  // On an object of its own that stays active, so the stored values take effect at start-up.
  auto* screen = GameObject::Create("SettingsScreen", canvas)->AddComponent<SettingsScreen>();
  GameObject* panel = FullPanel("SettingsPanel", canvas, kDim);
  screen->panel = panel;
  screen->menu = menu;
  Ref<SettingsScreen> s = screen;
  Image* box = Box("SettingsBox", panel->transform(), {860, 640});
  Transform* b = box->transform();
  Title("SettingsTitle", b, "Settings", -44);
  MakeButton("TombolCloseSettings", b, "X", {1.f, 1.f}, {-18, -18}, {64, 64}, kWhite,
             [s] { if (s) s->TombolCloseSettings(); }, 30);

  // One row a setting: its name, then the previous choice, the value, the next choice.
  float y = -110;
  for (int i = 0; i < int(Setting::Count); ++i, y -= 64) {
    const Setting setting = Setting(i);
    const std::string row = SettingsScreen::RowName(setting);
    Text* label = Widgets::CreateText(row + "Label", b, SettingsScreen::RowLabel(setting), 30,
                                      TextAnchor::MiddleLeft, kInk);
    Place(RT(label), {0.f, 1.f}, {60, y}, {300, 56});
    MakeButton("TombolDown_" + row, b, "<", {1.f, 1.f}, {-436, y}, {64, 56}, kSun,
               [s, setting] { if (s) s->TombolDown(setting); }, 32);
    Text* value = Widgets::CreateText(row + "Value", b, "", 30, TextAnchor::MiddleCenter, kInk);
    value->fontStyle = FontStyle::Bold;
    Place(RT(value), {1.f, 1.f}, {-120, y}, {300, 56});
    MakeButton("TombolUp_" + row, b, ">", {1.f, 1.f}, {-40, y}, {64, 56}, kSun,
               [s, setting] { if (s) s->TombolUp(setting); }, 32);
    screen->values[i] = value;
  }
  Text* status = Widgets::CreateText("SettingsStatus", b, "", 20, TextAnchor::MiddleCenter,
                                     Color(0.75f, 0.15f, 0.2f, 1.f));
  Place(RT(status), {0.5f, 0.f}, {0, 102}, {780, 44});
  screen->statusText = status;
  MakeButton("TombolResetProgress", b, "RESET PROGRESS", {0.5f, 0.f}, {-180, 36}, {320, 72}, kRose,
             [s] { if (s) s->TombolResetProgress(); }, 26);
  MakeButton("TombolCloseSettings_Done", b, "DONE", {0.5f, 0.f}, {180, 36}, {320, 72}, kGrass,
             [s] { if (s) s->TombolCloseSettings(); }, 30);

  // The question before anything is deleted.
  GameObject* confirm = FullPanel("ResetConfirm", panel->transform(), kDim);
  Image* ask = Box("ResetConfirmBox", confirm->transform(), {720, 380});
  Title("ResetConfirmTitle", ask->transform(), "Reset progress?", -48);
  Text* warn = Widgets::CreateText(
      "ResetConfirmText", ask->transform(),
      "Every unlocked student, vehicle part, livery, dance, card and frame on this device is "
      "deleted, with your choices and settings. This cannot be undone.",
      26, TextAnchor::MiddleCenter, kInk);
  Place(RT(warn), {0.5f, 0.5f}, {0, 20}, {640, 150});
  MakeButton("TombolResetCancel", ask->transform(), "CANCEL", {0.5f, 0.f}, {-160, 32}, {280, 76},
             kWhite, [s] { if (s) s->TombolResetCancel(); }, 28);
  MakeButton("TombolResetConfirm", ask->transform(), "DELETE ALL", {0.5f, 0.f}, {160, 32},
             {280, 76}, kRose, [s] { if (s) s->TombolResetConfirm(); }, 28);
  confirm->SetActive(false);
  screen->confirmReset = confirm;
  panel->SetActive(false);
  return screen;
}

void BuildSettingsButton(Transform* parent, SettingsScreen* screen) {
  Ref<SettingsScreen> s = screen;
  Button* gear = MakeButton("TombolSettings", parent, "", {1.f, 1.f}, {-24, -24}, {84, 84}, kWhite,
                            [s] { if (s) s->TombolSettings(); });
  Image* icon = Widgets::CreateImage("GearIcon", gear->transform(), kInk,
                                     Resources::Load<Sprite>("UI/Icons/Gear"));
  Place(RT(icon), {0.5f, 0.5f}, {0, 0}, {60, 60});
  icon->raycastTarget = false;
}

}  // namespace pelangi::content
