// "DanceStage": the students' dances side by side, for looking at and comparing them
// (pelangi --scene DanceStage). All thirty by default, in rows of six; with
// PELANGI_STAGE_DANCES="3,17,25" just those, larger, in one row.
#pragma once

namespace pelangi::content {

void RegisterDanceStage();

}  // namespace pelangi::content
