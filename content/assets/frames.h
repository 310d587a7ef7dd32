// Picture frames under "Frame/0" to "Frame/11": the top-left corner piece of each frame (the
// other three corners show it mirrored), and a clear sprite for the corners without a frame.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi::content {

inline constexpr int kFrameCount = 12;
std::shared_ptr<Sprite> NoFrameSprite();  // fully transparent
void RegisterFrames();

}  // namespace pelangi::content
