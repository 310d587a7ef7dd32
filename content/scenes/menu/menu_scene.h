// The "Menu" scene: the home page, the student showroom and the play-mode page.
#pragma once

namespace pelangi::content {

void BuildMenuScene();

}  // namespace pelangi::content
