// The town's pause button, pause dialog, controls help and the question before the menu.
//
//   TombolPause                 the round pause button beside MENU (top left)
//   PausePanel                  the dialog: TombolResume, TombolPauseSettings,
//                               TombolControlsHelp, TombolAskMenu_Pause; PauseOnlineNote online
//   ControlsHelp                the controls, touch and keyboard; TombolCloseControlsHelp
//   MenuConfirm                 "Back to the menu?": TombolStay, TombolConfirmMenu
//   SettingsPanel               the menu's settings screen, without its progress reset
#pragma once
#include <functional>

namespace pelangi {
class PauseMenu;
class Transform;
}  // namespace pelangi

namespace pelangi::content {

struct PlayHud;

// The pause component of one mode's canvas, with the pause button; leave is the mode's own way
// back to the menu. Build the dialogs with BuildPauseDialogs once the canvas is otherwise
// complete, so they draw over everything on it.
PauseMenu* BuildPauseMenu(PlayHud& hud, Transform* canvas, std::function<void()> leave);
void BuildPauseDialogs(PauseMenu* pause, Transform* canvas);

}  // namespace pelangi::content
