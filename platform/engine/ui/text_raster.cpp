/*
 * Turns UTF-8 text into a map of coverage values from 0 to 1, stored row by row from the top. The
 * font is loaded on the first call and then shared, read-only, by later ones. Each call decodes
 * the text, splits it into lines, measures them to fix the bitmap size, and then draws glyph by
 * glyph. Measuring and drawing add up advances and kerning the same way, so a change to one must
 * be made in the other.
 */
#include "platform/engine/text_raster.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/engine/log.h"
#include "platform/engine/ui/ui_internal.h"

namespace pelangi {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ---- the font -----------------------------------------------------------------------------
struct FontFile {
  // stb_truetype keeps a pointer into these bytes rather than a copy, so they must stay unmoved
  // for as long as info is used.
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  bool ok = false;
};

const FontFile& DefaultFont() {
  static FontFile font;
  static std::once_flag once;
  std::call_once(once, [] {
    std::ifstream in(kFontPath, std::ios::binary);
    font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The emptiness test comes first because stb_truetype is given no length and would read from
    // an empty buffer.
    font.ok = !font.bytes.empty() &&
              stbtt_InitFont(&font.info, font.bytes.data(),
                             stbtt_GetFontOffsetForIndex(font.bytes.data(), 0)) != 0;
    if (!font.ok) Log::Error(std::string("Cannot read the interface font ") + kFontPath);
  });
  return font;
}


}  // namespace

TextCoverage RasterizeText(std::string_view utf8, int pixelHeight, int padding) {
  const FontFile& font = DefaultFont();
  if (!font.ok) return {};
  pixelHeight = std::clamp(pixelHeight, 4, 512);
  padding = std::max(padding, 0);
  const float scale = stbtt_ScaleForPixelHeight(&font.info, float(pixelHeight));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
  // Font descent is negative below the baseline, so subtracting it adds height: 1900 - (-500) + 0
  // gives 2400 font units before scaling.
  const float lineHeight = float(ascent - descent + gap) * scale;

  // Starts with one line, so empty text still gets a line's height; "a\n" gives two lines.
  std::vector<std::vector<uint32_t>> lines(1);
  for (uint32_t cp : DecodeUtf8(utf8)) {
    if (cp == '\n')
      lines.emplace_back();
    else if (cp != '\r')
      lines.back().push_back(cp);
  }
  auto lineWidth = [&](const std::vector<uint32_t>& line) {
    float w = 0.f;
    for (size_t i = 0; i < line.size(); ++i) {
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&font.info, int(line[i]), &adv, &lsb);
      w += float(adv) * scale;
      if (i + 1 < line.size())
        w += float(stbtt_GetCodepointKernAdvance(&font.info, int(line[i]), int(line[i + 1]))) *
             scale;
    }
    return w;
  };
  float maxW = 0.f;
  for (auto& l : lines) maxW = std::max(maxW, lineWidth(l));
  const int w = int(std::ceil(maxW)) + 2 * padding + 1;
  const int h = int(std::ceil(lineHeight * float(lines.size()))) + 2 * padding;
  std::vector<float> cov(size_t(w) * size_t(h), 0.f);
  std::vector<unsigned char> glyph;
  for (size_t li = 0; li < lines.size(); ++li) {
    const auto& line = lines[li];
    float pen = float(padding);
    const float baseline = float(padding) + float(li) * lineHeight + float(ascent) * scale;
    for (size_t i = 0; i < line.size(); ++i) {
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&font.info, int(line[i]), &adv, &lsb);
      // A pen at 10.3 draws the glyph shifted by 0.3 inside its bitmap, which is then placed from
      // column 10, so spacing keeps its fractions.
      float shift = pen - std::floor(pen);
      int x0, y0, x1, y1;
      stbtt_GetCodepointBitmapBoxSubpixel(&font.info, int(line[i]), scale, scale, shift, 0.f, &x0,
                                          &y0, &x1, &y1);
      int gw = x1 - x0, gh = y1 - y0;
      if (gw > 0 && gh > 0) {
        glyph.assign(size_t(gw) * size_t(gh), 0);
        stbtt_MakeCodepointBitmapSubpixel(&font.info, glyph.data(), gw, gh, gw, scale, scale, shift,
                                          0.f, int(line[i]));
        int ox = int(std::floor(pen)) + x0, oy = int(std::lround(baseline)) + y0;
        for (int gy = 0; gy < gh; ++gy)
          for (int gx = 0; gx < gw; ++gx) {
            int px = ox + gx, py = oy + gy;
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            float& c = cov[size_t(py) * size_t(w) + size_t(px)];
            // Neighbouring glyph boxes can overlap; the maximum keeps the earlier ink and cannot
            // exceed 1.
            c = std::max(c, float(glyph[size_t(gy) * size_t(gw) + size_t(gx)]) / 255.f);
          }
      }
      pen += float(adv) * scale;
      if (i + 1 < line.size())
        pen += float(stbtt_GetCodepointKernAdvance(&font.info, int(line[i]), int(line[i + 1]))) *
               scale;
    }
  }
  TextCoverage out;
  out.width = w;
  out.height = h;
  out.coverage = std::move(cov);
  return out;
}

}  // namespace pelangi
