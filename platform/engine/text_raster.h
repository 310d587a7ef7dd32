// Text drawn with the interface font into a coverage map, for pictures made in code (labels
// baked into textures, number plates, icons with letters).
#pragma once
#include <string_view>
#include <vector>

namespace pelangi {

struct TextCoverage {
  int width = 0, height = 0;
  std::vector<float> coverage;  // 0..1 ink per pixel, row 0 at the top
};

// Lines split at '\n', kerned, padding pixels all round; bad UTF-8 bytes draw as U+FFFD.
// Empty (0 x 0) when the font cannot be read; the error is logged once.
TextCoverage RasterizeText(std::string_view utf8, int pixelHeight, int padding = 2);

}  // namespace pelangi
