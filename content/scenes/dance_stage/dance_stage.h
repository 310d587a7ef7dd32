// "DanceStage": the students' dances side by side, for looking at and comparing them
// (pelangi --scene DanceStage). All thirty by default, in rows of six. PELANGI_STAGE="3,17,Walk"
// puts just those on the stage, larger, in one row: dances by number, or Idle, Walk, Run, Turn,
// Jump, DriveBike. PELANGI_STAGE_VIEW=side or quarter turns the students away from the camera.
#pragma once

namespace pelangi::content {

void RegisterDanceStage();

}  // namespace pelangi::content
