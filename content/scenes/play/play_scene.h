// The "Play" scene: the town the student plays in.
#pragma once

namespace pelangi::content {

void BuildPlayScene();

}  // namespace pelangi::content
