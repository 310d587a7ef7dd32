// Fonts (TrueType baked into glyph atlases), rich-text colour runs and text layout.
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/ui_internal.h"

namespace pelangi {

// ---- UTF-8 ------------------------------------------------------------------------------------

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  // Bad input never stops the decoding: it yields U+FFFD and moves on by one byte, so the next
  // valid character is still found. For C3 A9 the lead byte gives 3, and 3 shifted by six bits
  // plus 0x29 is 233, the letter é.
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The whole sequence must lie inside the string. E2 82 at the very end lacks its third byte,
    // so each of the two bytes becomes its own replacement character.
    bool ok = i + size_t(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

// The reverse of DecodeUtf8 for one code point: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// ---- rich text ----------------------------------------------------------------------------------

std::vector<TextRun> ParseRichText(std::string_view text, const Color& base) {
  // Splits text into pieces of one colour. A letter, a tagged letter and another letter give three
  // runs, the outer two in the base colour, while neighbours that end up with equal colours are
  // joined.
  std::vector<TextRun> runs;
  std::vector<Color> stack;
  // The innermost open tag decides the colour, so closing it brings back the one around it.
  auto current = [&] { return stack.empty() ? base : stack.back(); };
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return;
    Color c = current();
    if (!runs.empty() && runs.back().color == c)
      runs.back().text.append(piece);
    else
      runs.push_back(TextRun{std::string(piece), c});
  };
  // plainStart marks the first character not yet put into a run; it moves only when a tag is
  // accepted, so a rejected tag stays in the text as written.
  size_t i = 0, plainStart = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    std::string_view rest = text.substr(i);
    size_t close = rest.find('>');
    // Without a closing bracket no further tag is possible, and the remainder is added as plain
    // text after the loop.
    if (close == std::string_view::npos) break;
    std::string_view tag = rest.substr(1, close - 1);
    bool consumed = false;
    if (tag.size() > 6 && tag.substr(0, 6) == "color=") {
      std::string_view value = tag.substr(6);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      Color c;
      if (ParseHtmlColor(value, c)) {
        // The text before the tag has to be added before the stack changes, because append colours
        // a piece with whatever is on top at that moment.
        append(text.substr(plainStart, i - plainStart));
        stack.push_back(c);
        consumed = true;
      }
    } else if (tag == "/color" && !stack.empty()) {
      append(text.substr(plainStart, i - plainStart));
      stack.pop_back();
      consumed = true;
    }
    if (consumed) {
      // close is counted from the '<', so this lands just behind the '>'.
      i += close + 1;
      plainStart = i;
    } else {
      // Moving on by a single character lets a real tag be found even when a stray '<' stands
      // before it.
      ++i;  // not a tag we know: the '<' is plain text
    }
  }
  append(text.substr(plainStart));
  return runs;
}

// ---- fonts --------------------------------------------------------------------------------------

namespace {
// This range holds 352 slots and the punctuation range 157. Each becomes a table in every atlas,
// so widening a range makes all atlases larger.
constexpr uint32_t kFirstCp = 32, kLastCp = 383;  // ASCII, Latin-1 and Latin Extended-A
constexpr uint32_t kPunctFirst = 0x2010, kPunctLast = 0x20AC;  // general punctuation to the euro sign
}

// info points into data, so the bytes must stay in place for as long as the font is used. The
// atlases sit in a std::map because its elements do not move when further sizes are added.
struct Font::Impl {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  std::map<int, FontAtlas> atlases;
  std::unordered_map<uint64_t, int> kern;  // pair → kerning in font units (lookups are slow)
};

Font::~Font() = default;

// Returns null after logging when the file cannot be opened or parsed.
std::shared_ptr<Font> Font::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("Font file cannot be read: " + path);
    return nullptr;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<Font> f(new Font());
  f->impl_ = std::make_unique<Impl>();
  // The bytes are moved to their final home before stb_truetype sees them, because it keeps a
  // pointer to them instead of a copy.
  f->impl_->data = std::move(bytes);
  int offset = stbtt_GetFontOffsetForIndex(f->impl_->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&f->impl_->info, f->impl_->data.data(), offset)) {
    Log::Error("Not a TrueType font: " + path);
    return nullptr;
  }
  // For a path without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
  f->name = path.substr(path.find_last_of('/') + 1);
  return f;
}

// Each file is tried once per run, even if it fails, so a missing font does not cause a disk
// access and a log line for every text. Bold falls back to the normal face, and the result is null
// when that is absent too.
std::shared_ptr<Font> Font::Default(FontStyle style) {
  static std::shared_ptr<Font> normal, bold;
  static bool triedNormal = false, triedBold = false;
  if (style == FontStyle::Bold) {
    if (!triedBold) {
      triedBold = true;
      bold = Load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    }
    if (bold) return bold;
  }
  if (!triedNormal) {
    triedNormal = true;
    normal = Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  }
  return normal;
}

// Looks in the main table, then in the punctuation table, and then substitutes '?'. A slot without
// a positive advance counts as absent, except for the space. The substitution cannot loop, because
// a missing '?' gives null.
const FontGlyph* FontAtlas::Find(uint32_t cp) const {
  if (cp >= firstCodepoint && cp - firstCodepoint < glyphs.size()) {
    const FontGlyph& g = glyphs[cp - firstCodepoint];
    if (g.advance > 0 || cp == ' ') return &g;
  }
  if (cp >= punctuationFirst && cp - punctuationFirst < punctuation.size()) {
    const FontGlyph& g = punctuation[cp - punctuationFirst];
    if (g.advance > 0) return &g;
  }
  if (cp == '\t') return Find(' ');
  if (cp != '?') return Find('?');
  return nullptr;
}

// Builds an atlas the first time a size is asked for and reuses it afterwards. Sizes are limited
// to 6..160, so callers must read pixelSize from the result instead of assuming the size they
// requested.
const FontAtlas& Font::GetAtlas(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 6, 160);
  auto it = impl_->atlases.find(pixelSize);
  if (it != impl_->atlases.end()) return it->second;

  FontAtlas a;
  a.pixelSize = pixelSize;
  a.firstCodepoint = kFirstCp;
  // Scales by the em square, the same measure STBTT_POINT_SIZE selects for the packed glyphs
  // below. With different measures, line metrics and letters would not fit together.
  float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, float(pixelSize));
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &asc, &desc, &gap);
  a.ascent = asc * scale;
  // stb_truetype reports the descent as a negative number, so ascent minus descent is the full
  // height.
  a.descent = desc * scale;
  a.lineGap = gap * scale;

  const int count = int(kLastCp - kFirstCp + 1);
  const int punctCount = int(kPunctLast - kPunctFirst + 1);
  std::vector<stbtt_packedchar> chars(static_cast<size_t>(count));
  std::vector<stbtt_packedchar> punct(static_cast<size_t>(punctCount));
  int side = 128;
  std::vector<unsigned char> bitmap;
  // The square starts at 128 and doubles until both ranges fit. At 4096 it stops growing and keeps
  // whatever has been packed.
  for (;; side *= 2) {
    bitmap.assign(size_t(side) * size_t(side), 0);
    stbtt_pack_context pc;
    // The last two rows stay free for a solid block (carets and underlines sample it).
    if (!stbtt_PackBegin(&pc, bitmap.data(), side, side - 2, side, 1, nullptr)) break;
    stbtt_pack_range ranges[2] = {};
    ranges[0].font_size = STBTT_POINT_SIZE(float(pixelSize));
    ranges[0].first_unicode_codepoint_in_range = int(kFirstCp);
    ranges[0].num_chars = count;
    ranges[0].chardata_for_range = chars.data();
    ranges[1] = ranges[0];
    ranges[1].first_unicode_codepoint_in_range = int(kPunctFirst);
    ranges[1].num_chars = punctCount;
    ranges[1].chardata_for_range = punct.data();
    int ok = stbtt_PackFontRanges(&pc, impl_->data.data(), 0, ranges, 2);
    stbtt_PackEnd(&pc);
    if (ok || side >= 4096) break;
  }
  // White everywhere with zero alpha; only the alpha comes from the glyph bitmap, so vertex
  // colours tint the letters directly.
  auto tex = std::make_shared<Texture2D>(side, side, Color(1.f, 1.f, 1.f, 0.f));
  tex->name = Format("font {0} {1}px", name, pixelSize);
  tex->mipmaps = false;
  auto& px = tex->pixels();
  for (size_t i = 0; i < bitmap.size(); ++i) px[i * 4 + 3] = bitmap[i];
  for (int y = side - 2; y < side; ++y)
    for (int x = 0; x < 2; ++x) px[(size_t(y) * size_t(side) + size_t(x)) * 4 + 3] = 255;
  // The point where the four pixels of the solid block meet, for example (1/128, 127/128) at side
  // 128. Blended sampling there still reads full alpha.
  a.whiteUv = glm::vec2(1.f, float(side - 1)) / float(side);
  tex->Apply();
  a.texture = tex;
  auto fill = [&](std::vector<FontGlyph>& out, const std::vector<stbtt_packedchar>& packed, uint32_t first) {
    out.resize(packed.size());
    for (size_t i = 0; i < packed.size(); ++i) {
      const stbtt_packedchar& c = packed[i];
      FontGlyph& g = out[i];
      // Skipped slots keep their defaults, so Find can tell them from real glyphs. Filling them in
      // would show the font's missing-glyph box instead of the '?' substitute.
      if (stbtt_FindGlyphIndex(&impl_->info, int(first + uint32_t(i))) == 0) continue;  // not in the font
      g.uv0 = glm::vec2(c.x0, c.y0) / float(side);
      g.uv1 = glm::vec2(c.x1, c.y1) / float(side);
      g.offset = glm::vec2(c.xoff, c.yoff);
      g.size = glm::vec2(c.xoff2 - c.xoff, c.yoff2 - c.yoff);
      g.advance = c.xadvance;
    }
  };
  fill(a.glyphs, chars, kFirstCp);
  a.punctuationFirst = kPunctFirst;
  fill(a.punctuation, punct, kPunctFirst);
  return impl_->atlases.emplace(pixelSize, std::move(a)).first->second;
}

float Font::Kerning(int pixelSize, uint32_t a, uint32_t b) const {
  // Uses the same limits as GetAtlas, so kerning is scaled for the size that was really built.
  float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, float(std::clamp(pixelSize, 6, 160)));
  // The pair is ordered, with a in the high half, so AV and VA are separate entries. Values are
  // stored unscaled, which lets one entry serve every pixel size.
  uint64_t key = (uint64_t(a) << 32) | b;
  auto it = impl_->kern.find(key);
  if (it == impl_->kern.end())
    it = impl_->kern.emplace(key, stbtt_GetCodepointKernAdvance(&impl_->info, int(a), int(b))).first;
  return float(it->second) * scale;
}

// ---- text layout ---------------------------------------------------------------------------------

namespace {

struct Char {
  uint32_t cp;
  Color color;
};

struct Line {
  size_t begin = 0, end = 0;  // [begin, end) into the character list, without the break
  // In atlas pixels, not canvas units; the space at which a line was wrapped is not included.
  float width = 0.f;
};

struct LaidGlyph {
  glm::vec2 min, max;  // canvas space, relative to the rect's minimum corner
  glm::vec2 uv0, uv1;
  Color color;
};

struct Laid {
  std::vector<LaidGlyph> glyphs;
  // Counts all lines, and height covers them all, even when truncation leaves some without glyphs.
  int lines = 0;
  glm::vec2 caretMin{0.f}, caretMax{0.f};
  bool hasCaret = false;
  float maxLineWidth = 0.f;
  float height = 0.f;
};

// Tags are gone from this list, and caret positions index into it, so a caret position never falls
// inside a tag.
std::vector<Char> Characters(const Text& t, const Color& base) {
  std::vector<Char> out;
  if (t.supportRichText) {
    for (auto& run : ParseRichText(t.text, base))
      for (uint32_t cp : DecodeUtf8(run.text)) out.push_back({cp, run.color});
  } else {
    for (uint32_t cp : DecodeUtf8(t.text)) out.push_back({cp, base});
  }
  return out;
}

// Breaks characters into lines. All metrics are in atlas pixels; maxWidth < 0: no wrapping.
std::vector<Line> BreakLines(Font& font, const FontAtlas& atlas, const std::vector<Char>& chars, float maxWidth) {
  // Fills each line as far as it goes. With letters and spaces 10 wide and a limit of 50, "aaa
  // bbb" overflows at the second b, so the first line ends before the space with width 30 and the
  // next starts at index 4.
  std::vector<Line> lines;
  auto advanceOf = [&](size_t i) {
    const FontGlyph* g = atlas.Find(chars[i].cp);
    float adv = g ? g->advance : 0.f;
    if (i + 1 < chars.size()) adv += UiAccess::Kerning(font, atlas.pixelSize, chars[i].cp, chars[i + 1].cp);
    return adv;
  };
  size_t start = 0;
  // The test includes the position just past the end, so empty text gives one empty line and a
  // final '\n' gives an empty last line where a caret can stand.
  while (start <= chars.size()) {
    Line line;
    line.begin = start;
    float w = 0.f;
    size_t i = start;
    size_t lastSpace = SIZE_MAX;
    float widthAtSpace = 0.f;
    bool broke = false;
    for (; i < chars.size(); ++i) {
      if (chars[i].cp == '\n') break;
      float adv = advanceOf(i);
      // A line always takes at least one character, which guarantees progress even in a box
      // narrower than a letter. Spaces may hang over the edge without causing a break, and the
      // small margin absorbs rounding.
      if (maxWidth >= 0 && w + adv > maxWidth + 0.01f && i > start && chars[i].cp != ' ') {
        // Breaking at a space drops that space. A word longer than the line is cut in front of the
        // character that no longer fits, which then opens the next line.
        if (lastSpace != SIZE_MAX) {
          line.end = lastSpace;
          line.width = widthAtSpace;
          start = lastSpace + 1;
        } else {
          line.end = i;
          line.width = w;
          start = i;
        }
        broke = true;
        break;
      }
      if (chars[i].cp == ' ') {
        lastSpace = i;
        widthAtSpace = w;
      }
      w += adv;
    }
    if (!broke) {
      line.end = i;
      line.width = w;
      start = i + 1;  // past the '\n' (or past the end)
    }
    lines.push_back(line);
    if (!broke && i >= chars.size()) break;
  }
  return lines;
}

// Lays out a text in a box (canvas units, origin at the box's bottom-left). pixelScale: atlas
// pixels per canvas unit.
Laid LayoutText(const Text& t, glm::vec2 box, float pixelScale, const Color& base, int caretIndex,
                HorizontalWrapMode hwrap, VerticalWrapMode vwrap) {
  Laid out;
  Font* font = UiAccess::ResolvedFont(&t);
  if (!font || t.fontSize <= 0) return out;
  pixelScale = std::max(pixelScale, 0.01f);
  // At font size 20 and scale 1.5 the atlas is 30 pixels and k below is 2/3. k uses the size the
  // atlas really has, so a small text whose atlas was raised to the minimum still comes out at its
  // own size.
  int px = std::clamp(int(std::lround(float(t.fontSize) * pixelScale)), 1, 160);
  const FontAtlas& atlas = UiAccess::Atlas(*font, px);
  float k = float(t.fontSize) / float(atlas.pixelSize);  // atlas pixels → canvas units
  std::vector<Char> chars = Characters(t, base);
  // The wrapping width is converted to atlas pixels, the unit of the advances: a box 200 wide at k
  // = 2/3 allows 300.
  float maxW = hwrap == HorizontalWrapMode::Wrap ? box.x / k : -1.f;
  std::vector<Line> lines = BreakLines(*font, atlas, chars, maxW);
  float lineH = (atlas.ascent - atlas.descent + atlas.lineGap) * t.lineSpacing * k;
  int shown = int(lines.size());
  if (vwrap == VerticalWrapMode::Truncate && lineH > 0) {
    // Only whole lines count: a box 50 high with lines of 20 shows two. BreakLines returns at
    // least one line, which keeps the clamp's limits in order.
    int fit = int(std::floor((box.y + 0.01f) / lineH));
    shown = std::clamp(fit, 1, shown);  // the first line always shows, even in a short box
  }
  out.lines = int(lines.size());
  for (auto& l : lines) out.maxLineWidth = std::max(out.maxLineWidth, l.width * k);
  out.height = float(lines.size()) * lineH;

  // The anchor value holds the column in its remainder and the row in its quotient: 5 gives column
  // 2 and row 1, which is right-aligned and vertically centred.
  int col = int(t.alignment) % 3, row = int(t.alignment) / 3;
  float blockH = float(shown) * lineH;
  // Height of the first line's upper edge above the bottom of the box. A block of 40 in a box of
  // 100 gives 100, 70 or 40 for the top, middle and bottom rows.
  float top = row == 0 ? box.y : row == 1 ? (box.y + blockH) * 0.5f : blockH;
  // Caret: remember the pen at caretIndex (index into chars).
  for (int li = 0; li < shown; ++li) {
    const Line& l = lines[size_t(li)];
    float lw = l.width * k;
    float x = col == 0 ? 0.f : col == 1 ? (box.x - lw) * 0.5f : box.x - lw;
    float baseline = top - float(li) * lineH - atlas.ascent * k;
    float pen = 0.f;
    auto caretAt = [&](float penX) {
      out.hasCaret = true;
      float cx = x + penX * k;
      // The caret reaches from descent to ascent and grows with the font, but extends at least one
      // unit to the right of the pen so that it stays visible.
      out.caretMin = {cx - 0.5f, baseline + atlas.descent * k};
      out.caretMax = {cx + std::max(1.f, t.fontSize * 0.06f), baseline + atlas.ascent * k};
    };
    for (size_t i = l.begin; i < l.end; ++i) {
      if (int(i) == caretIndex) caretAt(pen);
      const FontGlyph* g = atlas.Find(chars[i].cp);
      if (!g) continue;
      // Spaces have no bitmap; they add no quad and only move the pen.
      if (g->size.x > 0 && g->size.y > 0) {
        LaidGlyph lg;
        float gx = x + (pen + g->offset.x) * k;
        // Glyph offsets count downwards from the baseline while the canvas counts upwards, so the
        // offset is subtracted.
        float gyTop = baseline - g->offset.y * k;
        lg.min = {gx, gyTop - g->size.y * k};
        lg.max = {gx + g->size.x * k, gyTop};
        lg.uv0 = g->uv0;
        lg.uv1 = g->uv1;
        lg.color = chars[i].color;
        out.glyphs.push_back(lg);
      }
      pen += g->advance;
      // Must match the advance used in BreakLines, or the drawn letters would drift from the
      // measured width and from the alignment based on it.
      if (i + 1 < chars.size()) pen += UiAccess::Kerning(*font, atlas.pixelSize, chars[i].cp, chars[i + 1].cp);
    }
    // Covers a caret after the last character or on the break itself. In "ab\ncd" index 2 belongs
    // to the end of the first line and index 3 to the start of the second. The last line also
    // takes any larger index.
    bool caretOnThisLine = caretIndex >= int(l.end) &&
                           (li + 1 >= int(lines.size()) || caretIndex < int(lines[size_t(li) + 1].begin));
    if (caretIndex >= 0 && !out.hasCaret && caretOnThisLine) caretAt(pen);
  }
  // Reached when truncation hid the caret's line. The caret is then shown on the first line at the
  // aligned edge instead of vanishing.
  if (caretIndex >= 0 && !out.hasCaret) {
    float x = col == 0 ? 0.f : col == 1 ? box.x * 0.5f : box.x;
    float baseline = top - atlas.ascent * k;
    out.hasCaret = true;
    out.caretMin = {x - 0.5f, baseline + atlas.descent * k};
    out.caretMax = {x + std::max(1.f, t.fontSize * 0.06f), baseline + atlas.ascent * k};
  }
  out.glyphs.shrink_to_fit();
  return out;
}

}  // namespace

// The inputs of the last layout of a text and its result.
struct TextLayoutCache {
  // Every property that affects the drawn layout has a copy here, and Populate compares them all.
  // A new property that influences layout must be added to the fields, the comparison and the
  // copying, or the text will keep its old look.
  std::string text;
  const Font* font = nullptr;
  int fontSize = 0, caret = -1;
  glm::vec2 box{0.f};
  float pixelScale = 0.f, lineSpacing = 0.f;
  Color color{0.f};
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode h = HorizontalWrapMode::Wrap;
  VerticalWrapMode v = VerticalWrapMode::Truncate;
  bool rich = false;
  Laid laid;
  // Measurements for layout groups and size fitters, kept apart from the drawn layout.
  struct Measure {
    std::string text;
    const Font* font = nullptr;
    int fontSize = 0;
    // The default width of -1 differs from the -2 that preferredWidth asks with, so an unused
    // entry never matches there.
    float lineSpacing = 0.f, width = -1.f, result = 0.f;
    HorizontalWrapMode h = HorizontalWrapMode::Wrap;
    bool rich = false;
    bool Matches(const Text& t, const Font* f, float w) const {
      return text == t.text && font == f && fontSize == t.fontSize && lineSpacing == t.lineSpacing &&
             width == w && h == t.horizontalOverflow && rich == t.supportRichText;
    }
    void Store(const Text& t, const Font* f, float w, float r) {
      text = t.text;
      font = f;
      fontSize = t.fontSize;
      lineSpacing = t.lineSpacing;
      width = w;
      h = t.horizontalOverflow;
      rich = t.supportRichText;
      result = r;
    }
  };
  Measure height[2], preferredWidth;  // two heights: layouts ask at two widths in one pass
  // The slot to overwrite next; it alternates between 0 and 1, so the most recent measurement
  // survives one miss.
  int nextHeight = 0;
};

namespace {

float PixelScaleFor(const Text& t) {
  auto* rt = t.rectTransform();
  Canvas* root = rt ? LayoutState(rt).root : nullptr;
  if (root && root->renderMode == RenderMode::WorldSpace) return 2.f;  // crisper up close
  return CanvasScaleOf(rt);
}

}  // namespace

Text::Text() { raycastTarget = true; }

Font* Text::resolvedFont() const {
  if (font) return font.get();
  auto f = Font::Default(fontStyle);
  return f.get();  // the default fonts live for the whole run
}

float Text::preferredWidth() const {
  if (!cache_) cache_ = std::make_shared<TextLayoutCache>();
  auto& m = cache_->preferredWidth;
  const Font* f = resolvedFont();
  // The width -2 is a key of its own meaning unwrapped, as the real box has no influence on this
  // measurement.
  if (!m.Matches(*this, f, -2.f)) {
    // Measured at scale 1 whatever the screen, so preferred sizes do not change with the canvas
    // scale. The result is rounded up, as a width rounded down could force a wrap.
    Laid l = LayoutText(*this, glm::vec2(1e9f), 1.f, color, -1, HorizontalWrapMode::Overflow,
                        VerticalWrapMode::Overflow);
    m.Store(*this, f, -2.f, std::ceil(l.maxLineWidth));
  }
  return m.result;
}

float TextHeightForWidth(const Text* t, float width) {
  if (!t->cache_) t->cache_ = std::make_shared<TextLayoutCache>();
  TextLayoutCache& c = *t->cache_;
  const Font* f = t->resolvedFont();
  for (auto& m : c.height)
    if (m.Matches(*t, f, width)) return m.result;
  // The height is unlimited and vertical overflow allowed, so all lines count even if the text
  // itself is set to truncate.
  Laid l = LayoutText(*t, glm::vec2(width, 1e9f), 1.f, t->color, -1, t->horizontalOverflow,
                      VerticalWrapMode::Overflow);
  auto& m = c.height[c.nextHeight];
  c.nextHeight = 1 - c.nextHeight;
  m.Store(*t, f, width, std::ceil(l.height));
  return m.result;
}

float Text::preferredHeight() const {
  auto* rt = rectTransform();
  // A text without a rectangle is measured as if its lines had practically unlimited room.
  float w = rt ? rt->rect().width : 1e9f;
  return TextHeightForWidth(this, w);
}

bool Text::Raycast(glm::vec2 screen) const { return Graphic::Raycast(screen); }

void Text::Populate(UiMesh& mesh, const Color& modulate) const {
  auto* rt = rectTransform();
  if (!rt) return;
  Font* f = resolvedFont();
  if (!f) return;
  Rect r = rt->rect();
  float ps = PixelScaleFor(*this);
  // Repeats the size calculation of LayoutText. Both must agree, because the stored texture
  // coordinates belong to that atlas and would pick wrong letters from another.
  int px = std::clamp(int(std::lround(float(fontSize) * std::max(ps, 0.01f))), 1, 160);
  mesh.texture = UiAccess::Atlas(*f, px).texture.get();
  // Tagged runs keep their own colour; the tint and the groups' alpha still apply.
  if (!cache_) cache_ = std::make_shared<TextLayoutCache>();
  TextLayoutCache& k = *cache_;
  // The modulating colour is left out of this comparison on purpose: it is applied when the quads
  // are written, so a fade does not cause a new layout.
  if (k.text != text || k.font != f || k.fontSize != fontSize || k.caret != caretIndex_ || k.box != r.size() ||
      k.pixelScale != ps || k.lineSpacing != lineSpacing || k.color != color || k.alignment != alignment ||
      k.h != horizontalOverflow || k.v != verticalOverflow || k.rich != supportRichText) {
    k.text = text;
    k.font = f;
    k.fontSize = fontSize;
    k.caret = caretIndex_;
    k.box = r.size();
    k.pixelScale = ps;
    k.lineSpacing = lineSpacing;
    k.color = color;
    k.alignment = alignment;
    k.h = horizontalOverflow;
    k.v = verticalOverflow;
    k.rich = supportRichText;
    k.laid = LayoutText(*this, r.size(), ps, color, caretIndex_, horizontalOverflow, verticalOverflow);
  }
  const Laid& l = k.laid;
  auto letters = [&](glm::vec2 shift, const Color* edge) {
    for (auto& g : l.glyphs) {
      glm::vec2 mn = r.min() + g.min + shift, mx = r.min() + g.max + shift;
      if (mesh.culled && (mx.x < mesh.cull.x || mx.y < mesh.cull.y || mn.x > mesh.cull.max().x || mn.y > mesh.cull.max().y))
        continue;  // scrolled out of its viewport
      Color c = g.color;
      // Shadows and outlines take the effect's colour but fade with the letter: an effect alpha of
      // 0.5 on a letter at 0.5 gives 0.25.
      if (edge) c = Color(edge->r, edge->g, edge->b, edge->a * g.color.a);
      // The vertical coordinates are swapped because atlas rows run downwards while the quad's
      // minimum corner is at the bottom.
      mesh.Quad(mn, mx, glm::vec2(g.uv0.x, g.uv1.y), glm::vec2(g.uv1.x, g.uv0.y), c * modulate);
    }
  };
  // Effects are written first so that the real letters cover them. An outline adds eight shifted
  // copies, making nine quads per visible letter.
  if (effect == TextEffect::Shadow) {
    letters(effectDistance, &effectColor);
  } else if (effect == TextEffect::Outline) {
    const glm::vec2 d = glm::abs(effectDistance);
    for (glm::vec2 at : {glm::vec2(-1, -1), glm::vec2(0, -1), glm::vec2(1, -1), glm::vec2(-1, 0),
                         glm::vec2(1, 0), glm::vec2(-1, 1), glm::vec2(0, 1), glm::vec2(1, 1)})
      letters(at * d, &effectColor);
  }
  letters(glm::vec2(0.f), nullptr);
  if (l.hasCaret && caretIndex_ >= 0) {
    // The caret samples the solid block of the same atlas, so text and caret stay in one mesh with
    // one texture.
    glm::vec2 w = UiAccess::Atlas(*f, px).whiteUv;
    mesh.Quad(r.min() + l.caretMin, r.min() + l.caretMax, w, w, caretColor_ * modulate);
  }
}

}  // namespace pelangi
