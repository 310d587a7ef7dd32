/*
 * Builds the settings dialog, its reset confirmation and the gear button that opens it. The
 * buttons hold no logic of their own: they call one SettingsScreen component, which is given the
 * panel, the value texts, the status line, the confirmation and the controls page to work on.
 * BuildSettingsScreen has to run first, because the component it returns is what
 * BuildSettingsButton connects to.
 */
#include "content/scenes/menu/settings_screen.h"

#include "content/scenes/menu/controls_page.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/menu_manager.h"
#include "shell/settings_screen.h"
#include "shell/ui_theme.h"

namespace pelangi::content {
namespace {

using Setting = SettingsScreen::Setting;

}  // namespace

// Returns the component and not the panel. The component's object is a sibling of the panel under
// the canvas, so switching the panel off at the end does not switch the component off.
SettingsScreen* BuildSettingsScreen(Transform* canvas, MenuManager* menu) {
  // On an object of its own that stays active, so the stored values take effect at start-up.
  auto* screen = GameObject::Create("SettingsScreen", canvas)->AddComponent<SettingsScreen>();
  Dialog dialog = MakeDialog("SettingsPanel", canvas, "Settings", {860, 660}, "SettingsTitle");
  GameObject* panel = dialog.panel;
  screen->panel = panel;
  screen->menu = menu;
  Ref<SettingsScreen> s = screen;
  Transform* b = dialog.box;
  Themed(MakeButton("TombolCloseSettings", b, "X", {1.f, 1.f}, {-20, -14}, {60, 56}, kWhite,
                    [s] { if (s) s->TombolCloseSettings(); }, 28),
         ButtonGroup::Navbar);

  // One row a setting: its name, then the previous choice, the value, the next choice.
  float y = -122;
  // The index serves both as the Setting and as the slot in values, so the settings must run from
  // 0 up to Count without gaps and values needs a slot for each. Rows are 56 high and 58 apart:
  // row 0 is at -122, row 1 at -180, row 2 at -238.
  for (int i = 0; i < int(Setting::Count); ++i, y -= 58) {
    const Setting setting = Setting(i);
    const std::string row = SettingsScreen::RowName(setting);
    Text* label = Widgets::CreateText(row + "Label", b, SettingsScreen::RowLabel(setting), 30,
                                      TextAnchor::MiddleLeft, kInk);
    Place(RT(label), {0.f, 1.f}, {60, y}, {300, 56});
    if (setting == Setting::Controller) {
      // Chosen on the controls page: the row is the button that opens it, labelled with the choice.
      Button* open = MakeButton("TombolControls", b, "", {1.f, 1.f}, {-40, y}, {460, 56}, kSun,
                                [s] { if (s) s->TombolControls(); }, 28);
      // Relies on MakeButton naming its label object "Text", since the result of Find is used
      // without a check. The label starts empty and stands in for the value text other rows have.
      screen->values[i] = open->transform()->Find("Text")->gameObject()->GetComponent<Text>();
      // The loop header moves y down, so skipping the rest of the body still leaves the next row
      // in its right place.
      continue;
    }
    // The callback captures this row's setting by value, so one pair of methods serves all the
    // stepped rows. From the right the parts are 64, 300 and 64 wide with gaps of 16, which adds
    // up to 460, the width of the controls button.
    Themed(MakeButton("TombolDown_" + row, b, "<", {1.f, 1.f}, {-436, y}, {64, 56}, kSun,
                      [s, setting] { if (s) s->TombolDown(setting); }, 32),
           ButtonGroup::Arrow);
    Text* value = Widgets::CreateText(row + "Value", b, "", 30, TextAnchor::MiddleCenter, kInk);
    value->fontStyle = FontStyle::Bold;
    Place(RT(value), {1.f, 1.f}, {-120, y}, {300, 56});
    Themed(MakeButton("TombolUp_" + row, b, ">", {1.f, 1.f}, {-40, y}, {64, 56}, kSun,
                      [s, setting] { if (s) s->TombolUp(setting); }, 32),
           ButtonGroup::Arrow);
    screen->values[i] = value;
  }
  Text* status = Widgets::CreateText("SettingsStatus", b, "", 20, TextAnchor::MiddleCenter,
                                     Color(0.75f, 0.15f, 0.2f, 1.f));
  Place(RT(status), {0.5f, 0.f}, {0, 102}, {780, 44});
  screen->statusText = status;
  MakeButton("TombolResetProgress", b, "RESET PROGRESS", {0.5f, 0.f}, {-180, 36}, {320, 72}, kRose,
             [s] { if (s) s->TombolResetProgress(); }, 26);
  // Closes through the same method as the X in the corner. The suffix keeps the two object names
  // apart.
  dialog.header->buttonYes = MakeButton("TombolCloseSettings_Done", b, "DONE", {0.5f, 0.f},
                                        {180, 36}, {320, 72}, kGrass,
                                        [s] { if (s) s->TombolCloseSettings(); }, 30);

  // The question before anything is deleted.
  Dialog ask = MakeDialog("ResetConfirm", panel->transform(), "Reset progress?", {720, 400},
                          "ResetConfirmTitle");
  // The confirmation is a child of the settings panel, so it can be seen only while that panel is
  // shown. It also has its own active state, switched off below so that opening the settings does
  // not bring up the question.
  GameObject* confirm = ask.panel;
  Text* warn = Widgets::CreateText(
      "ResetConfirmText", ask.box,
      "Every unlocked student, vehicle part, livery, dance, card and frame on this device is "
      "deleted, with your choices and settings. This cannot be undone.",
      26, TextAnchor::MiddleCenter, kInk);
  Place(RT(warn), {0.5f, 0.5f}, {0, 0}, {640, 150});
  ask.header->buttonNo = MakeButton("TombolResetCancel", ask.box, "CANCEL", {0.5f, 0.f},
                                    {-160, 32}, {280, 76}, kWhite,
                                    [s] { if (s) s->TombolResetCancel(); }, 28);
  ask.header->buttonYes = MakeButton("TombolResetConfirm", ask.box, "DELETE ALL", {0.5f, 0.f},
                                     {160, 32}, {280, 76}, kRose,
                                     [s] { if (s) s->TombolResetConfirm(); }, 28);
  confirm->SetActive(false);
  screen->confirmReset = confirm;
  // Built under the canvas and not in the panel, so the controls page can stay visible while the
  // settings panel is hidden.
  screen->controlsPage = BuildControlsPage(canvas);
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
  // The icon lies over the middle of the button, so it must let taps through to the button.
  icon->raycastTarget = false;
  Themed(gear, ButtonGroup::Navbar);
}

}  // namespace pelangi::content
