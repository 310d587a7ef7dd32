#include "content/scenes.h"

#include "content/assets/assets.h"
#include "content/scenes/dance_stage/dance_stage.h"
#include "content/scenes/menu/account_panels.h"
#include "content/scenes/menu/menu_scene.h"
#include "content/scenes/play/driving_hud.h"
#include "content/scenes/play/fairground.h"
#include "content/scenes/play/minimap.h"
#include "content/scenes/play/jobs_hud.h"
#include "content/scenes/play/race_hud.h"
#include "content/scenes/play/expression_panels.h"
#include "content/scenes/play/play_scene.h"
#include "content/scenes/render_demo/render_demo.h"
#include "platform/engine.h"

namespace pelangi::content {

void RegisterAll() {
  RegisterAssets();  // generated meshes, pictures, sounds and students, before any scene uses them
  RegisterAccountAssets();
  SceneManager::Register("Menu", BuildMenuScene);
  RegisterDrivingHud();  // the driving controls and the vehicle panel of the play scene
  RegisterExpressionPanels();  // the dance and card panels of the play scene
  RegisterMinimap();     // the round map of the play screen
  RegisterJobsHud();     // passenger and parcel jobs, coins and fuel
  RegisterRaceHud();     // the checkpoint race, alone and in a room
  RegisterMessageBoard();  // the fairground's message board field
  SceneManager::Register("Play", BuildPlayScene);
  RegisterRenderDemo();
  RegisterDanceStage();
}

}  // namespace pelangi::content
