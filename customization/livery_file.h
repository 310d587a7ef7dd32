// A livery image chosen from the device's files. The file comes from outside the game, so it is
// held to limits before it is decoded: at most 16 MB, PNG or JPEG, at most 4096x4096 pixels.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine.h"

namespace pelangi {

enum class LiveryFileResult {
  Loaded,
  NotFound,      // nothing (or no regular file) at the path
  Undecodable,   // unreadable, too large, not PNG/JPEG, or a broken image
};

inline constexpr uintmax_t kMaxLiveryFileBytes = 16u * 1024u * 1024u;
inline constexpr int kMaxLiverySide = 4096;

// Decodes the file into tex; on any failure tex is left as it was.
LiveryFileResult LoadLiveryFile(const std::string& path, Texture2D& tex);

}  // namespace pelangi
