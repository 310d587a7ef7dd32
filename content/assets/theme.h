// The game's interface theme: the one UIThemeConfig the menus and dialogs take their look from.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi {
class UIThemeConfig;
}

namespace pelangi::content {

// Rainbow-town colours on white: sunny yellow for the main actions and dialog headers, white
// pills for navigation, DejaVu Sans Bold at sizes that read at 720p. Needs "UI/Button".
std::shared_ptr<UIThemeConfig> MakeUIThemeConfig();

// A pill face (ends fully round, a grey rim) and a side tab with a soft rim, for the theme's buttons.
std::shared_ptr<Sprite> PillSprite();
std::shared_ptr<Sprite> TabSprite();

}  // namespace pelangi::content
