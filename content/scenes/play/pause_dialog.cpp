/*
 * Builds one canvas's pause interface in two passes. BuildPauseMenu creates the PauseMenu
 * component with its round button and gives it the mode flag, the way out and the control panel;
 * BuildPauseDialogs later adds the dialogs and stores them in that component's fields. The dialogs
 * are filled first and then hidden, and their buttons call back into PauseMenu, which is left to
 * do the showing and closing. The online flag has to be right before the second pass, because the
 * pause panel's height, its note and the menu question's wording are chosen from it once.
 */
#include "content/scenes/play/pause_dialog.h"

#include <string>

#include "content/scenes/menu/settings_screen.h"
#include "content/scenes/play/play_scene.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/pause_menu.h"
#include "shell/settings_screen.h"

namespace pelangi::content {
namespace {

// Binds a button to an operation of the pause component, if it still exists.
std::function<void()> Op(PauseMenu* pause, void (PauseMenu::*op)()) {
  Ref<PauseMenu> ref = pause;
  return [ref, op] {
    // The outer parentheses are required: a call binds tighter than ->*, so without them this
    // would not compile.
    if (ref) (ref.get()->*op)();
  };
}

// What each control does, on a phone and on a keyboard.
struct HelpRow {
  const char* what;
  const char* touch;
  const char* keys;
};
// The row count sizes the dialog, so a new entry needs no layout change: nine rows give a height
// of 180 + 9 * 42 + 40 = 598.
constexpr HelpRow kHelp[] = {
    {"Walk", "the stick, left half", "W A S D / arrows"},
    {"Turn the view", "swipe the right half", "right mouse drag"},
    {"Jump", "JUMP", "Space"},
    {"Get a vehicle", "the car button", "click it"},
    {"Get in / out", "RIDE / WALK", "E"},
    {"Drive", "GAS, BRAKE, the wheel", "W S A D"},
    {"Handbrake", "(P)", "hold Space"},
    {"Back on the wheels", "FLIP", "F"},
    {"Pause", "the pause button", "Esc"},
};

void BuildControlsHelp(PauseMenu* pause, Transform* canvas) {
  const int rows = int(std::size(kHelp));
  const float rowHeight = 42.f;
  Dialog d = MakeDialog("ControlsHelp", canvas, "Controls", {940, 180 + rows * rowHeight + 40},
                        "ControlsHelpTitle");
  // Positions run downwards from the box's top edge, so y grows more negative: row 0 sits 32 below
  // the headings, row 8 a further 336.
  const float top = -kDialogHeaderHeight - 24.f;
  // Cells share these columns with the headings. The spans 40-340, 350-650 and 660-920 leave gaps
  // of 10 and stay inside the 940 wide box.
  const struct {
    const char* name;
    float x, width;
  } columns[] = {{"", 40, 300}, {"touch", 350, 300}, {"keyboard", 660, 260}};
  for (const auto& col : columns) {
    // A column with an empty name gets no heading but must stay in the array, since the cells
    // below index it by c.
    if (!*col.name) continue;
    Text* head = Widgets::CreateText(std::string("ControlsHelpHead_") + col.name, d.box, col.name, 20,
                                     TextAnchor::MiddleLeft, Color(0.4f, 0.4f, 0.5f, 1.f));
    Place(RT(head), {0.f, 1.f}, {col.x, top}, {col.width, 30});
  }
  for (int i = 0; i < rows; ++i) {
    const float y = top - 32.f - i * rowHeight;
    const char* cells[] = {kHelp[i].what, kHelp[i].touch, kHelp[i].keys};
    // The 3 must match the entries in both cells and columns.
    for (int c = 0; c < 3; ++c) {
      Text* t = Widgets::CreateText("ControlsHelpRow_" + std::to_string(i) + "_" + std::to_string(c),
                                    d.box, cells[c], 24, TextAnchor::MiddleLeft, kInk);
      if (c == 0) t->fontStyle = FontStyle::Bold;
      Place(RT(t), {0.f, 1.f}, {columns[c].x, y}, {columns[c].width, rowHeight});
    }
  }
  d.header->buttonYes = MakeButton("TombolCloseControlsHelp", d.box, "BACK", {0.5f, 0.f}, {0, 28},
                                   {240, 70}, kSun, Op(pause, &PauseMenu::TombolCloseControlsHelp));
  d.panel->SetActive(false);
  pause->controlsHelp = d.panel;
}

void BuildMenuQuestion(PauseMenu* pause, Transform* canvas) {
  Dialog d = MakeDialog("MenuConfirm", canvas, "Back to the menu?", {680, 360}, "MenuConfirmTitle");
  Text* words = Widgets::CreateText(
      "MenuConfirmText", d.box,
      pause->online ? "You leave the room and the town.\nEverything you unlocked is kept."
                    : "Your student leaves the town.\nEverything you unlocked is kept.",
      26, TextAnchor::MiddleCenter, kInk);
  Place(RT(words), {0.5f, 0.5f}, {0, 14}, {620, 100});
  // Centres 280 apart and widths of 240 leave a gap of 40 between the two answers.
  d.header->buttonNo = MakeButton("TombolStay", d.box, "STAY", {0.5f, 0.f}, {-140, 30}, {240, 72},
                                  kWhite, Op(pause, &PauseMenu::TombolStay));
  d.header->buttonYes = MakeButton("TombolConfirmMenu", d.box, "MENU", {0.5f, 0.f}, {140, 30},
                                   {240, 72}, kRose, Op(pause, &PauseMenu::TombolConfirmMenu));
  d.panel->SetActive(false);
  pause->confirmMenu = d.panel;
}

void BuildPausePanel(PauseMenu* pause, Transform* canvas) {
  const bool online = pause->online;
  // The extra 94 online makes room for the note, which is 70 tall and starts 22 above the bottom
  // edge.
  Dialog d = MakeDialog("PausePanel", canvas, "Paused", {600, online ? 570.f : 476.f}, "PauseTitle");
  struct Entry {
    const char* name;
    const char* label;
    void (PauseMenu::*op)();
    Color color;
  };
  const Entry entries[] = {{"TombolResume", "RESUME", &PauseMenu::TombolResume, kGrass},
                           {"TombolPauseSettings", "SETTINGS", &PauseMenu::TombolPauseSettings, kWhite},
                           {"TombolControlsHelp", "CONTROLS", &PauseMenu::TombolControlsHelp, kWhite},
                           {"TombolAskMenu_Pause", "BACK TO MENU", &PauseMenu::TombolAskMenu, kRose}};
  float y = -kDialogHeaderHeight - 28.f;
  for (const Entry& e : entries) {
    Button* b = MakeButton(e.name, d.box, e.label, {0.5f, 1.f}, {0, y}, {420, 74}, e.color,
                           Op(pause, e.op), 30);
    // Matched by operation, not position, so reordering the entries keeps RESUME as the header's
    // yes button.
    if (e.op == &PauseMenu::TombolResume) d.header->buttonYes = b;
    // A 74 high button plus a gap of 16.
    y -= 90.f;
  }
  if (online) {
    Text* note = Widgets::CreateText(
        "PauseOnlineNote", d.box,
        "Online the room cannot stop: your student stays in the town while this is open.", 22,
        TextAnchor::MiddleCenter, Color(0.6f, 0.2f, 0.25f, 1.f));
    Place(RT(note), {0.5f, 0.f}, {0, 22}, {540, 70});
    // Assigned only online; offline this function leaves the field untouched.
    pause->onlineNote = note->gameObject();
  }
  d.panel->SetActive(false);
  pause->pausePanel = d.panel;
}

}  // namespace

PauseMenu* BuildPauseMenu(PlayHud& hud, Transform* canvas, std::function<void()> leave) {
  auto* pause = GameObject::Create("PauseMenu", canvas)->AddComponent<PauseMenu>();
  // These are copies: hud must already hold this canvas's values, and later changes to it do not
  // reach the component.
  pause->online = hud.online;
  pause->leave = std::move(leave);
  pause->controlPanel = hud.panelKontrol;

  // Round, white, two ink bars: beside MENU, clear of the minimap below it.
  Button* b = MakeButton("TombolPause", canvas, "", {0.f, 1.f}, {190, -24}, {60, 60}, kWhite,
                         Op(pause, &PauseMenu::TombolPause));
  if (auto* img = b->GetComponent<Image>()) {
    img->sprite = Resources::Load<Sprite>("UI/Circle");
    img->type = ImageType::Simple;
  }
  // Bars 8 wide centred at -7 and 7 leave a gap of 6 between them.
  for (int side = 0; side < 2; ++side) {
    Image* bar = Widgets::CreateImage(side ? "BarRight" : "BarLeft", b->transform(), kInk);
    // The bars take no pointer hits, leaving the press to the button's own image.
    bar->raycastTarget = false;
    Place(RT(bar), {0.5f, 0.5f}, {side ? 7.f : -7.f, 0.f}, {8, 24});
  }
  return pause;
}

void BuildPauseDialogs(PauseMenu* pause, Transform* canvas) {
  if (!pause) return;
  // Built first, so the settings, help and question created after it on the same canvas draw over
  // it.
  BuildPausePanel(pause, canvas);
  SettingsScreen* settings = BuildSettingsScreen(canvas, nullptr);
  // Resetting every unlock is a menu matter, not something to reach from a pause.
  if (settings->panel) {
    // Found by name, one level at a time: if a name changes in the settings screen, the step is
    // silently skipped and the reset button stays visible.
    Transform* box = settings->panel->transform()->Find("SettingsPanelBox");
    if (Transform* reset = box ? box->Find("TombolResetProgress") : nullptr) reset->gameObject()->SetActive(false);
    if (Transform* done = box ? box->Find("TombolCloseSettings_Done") : nullptr)
      Place(RT(done->gameObject()), {0.5f, 0.f}, {0, 36}, {320, 72});  // alone now: centred
  }
  pause->settings = settings;
  BuildControlsHelp(pause, canvas);
  BuildMenuQuestion(pause, canvas);
}

}  // namespace pelangi::content
