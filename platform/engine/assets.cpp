/*
 * Builds and edits pixel images and triangle meshes in memory, and converts colours between text,
 * floats and bytes. Pixels are stored as four bytes, so floats are clamped and rounded on the way
 * in and divided by 255 on the way out. Resize and a successful image load end in Apply(), which
 * raises the version; SetPixel and the mesh recalculations leave that to the caller. The loader
 * with limits checks signature and header size first, then hands over to the plain one for
 * decoding.
 */
#include "platform/engine/assets.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>


namespace pelangi {
namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
}  // namespace

uint64_t NewAssetVersion() {
  static std::atomic<uint64_t> next{1};
  // A call reserves a block of 2^32 versions: the first returns 1 << 32, the second 2 << 32, with
  // room between them for one asset's Apply() counts.
  return next.fetch_add(1) << 32;  // edits count up in the low bits
}

bool ParseHtmlColor(std::string_view t, Color& out) {
  static const std::map<std::string, Color> names = {
      {"red", {1, 0, 0, 1}},      {"green", {0, 1, 0, 1}},   {"blue", {0, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},    {"black", {0, 0, 0, 1}},   {"yellow", {1, 0.92f, 0.016f, 1}},
      {"cyan", {0, 1, 1, 1}},     {"magenta", {1, 0, 1, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"clear", {0, 0, 0, 0}}};
  if (t.empty()) return false;
  if (t[0] != '#') {
    std::string lower;
    for (char c : t) lower += char(std::tolower(static_cast<unsigned char>(c)));
    auto it = names.find(lower);
    if (it == names.end()) return false;
    out = it->second;
    return true;
  }
  std::string_view h = t.substr(1);
  // Checked up front, since the lambdas below would turn a -1 from Hex into a wrong channel value.
  for (char c : h)
    if (Hex(c) < 0) return false;
  auto two = [&](size_t i) { return float(Hex(h[i]) * 16 + Hex(h[i + 1])) / 255.f; };
  // Multiplying by 17 repeats the digit: 8 gives 136, which is 0x88, so #F80 equals #FF8800.
  auto one = [&](size_t i) { return float(Hex(h[i]) * 17) / 255.f; };
  switch (h.size()) {
    case 3: out = {one(0), one(1), one(2), 1.f}; return true;
    case 4: out = {one(0), one(1), one(2), one(3)}; return true;
    case 6: out = {two(0), two(2), two(4), 1.f}; return true;
    case 8: out = {two(0), two(2), two(4), two(6)}; return true;
    default: return false;
  }
}

std::string ToHtmlRGB(const Color& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ToByte(c.r), ToByte(c.g), ToByte(c.b));
  return buf;
}

Texture2D::Texture2D(int width, int height, const Color& fill) { Resize(width, height, fill); }

void Texture2D::Resize(int width, int height, const Color& fill) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
  uint8_t px[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(px, px + 4, pixels_.begin() + long(i));
  Apply();
}

Color Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color(0.f);
  const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  return Color(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f);
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes) {
  // The cap keeps the size within int, which the decoder takes.
  if (bytes.empty() || bytes.size() > (1u << 30)) return false;
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds, so the copy below can count four bytes per
  // pixel; n only reports the file's own channels.
  unsigned char* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
  if (!data) return false;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    stbi_image_free(data);
    return false;
  }
  width_ = w;
  height_ = h;
  pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  Apply();
  return true;
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes, const ImageLimits& limits) {
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  auto startsWith = [&](const uint8_t* magic, size_t n) {
    return bytes.size() >= n && std::equal(magic, magic + n, bytes.begin());
  };
  if (!startsWith(kPng, sizeof kPng) && !startsWith(kJpeg, sizeof kJpeg)) return false;
  if (bytes.size() > (1u << 30)) return false;
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n)) return false;
  // Limits above 16384 have no effect, because the plain loader applies its own cap.
  if (w <= 0 || h <= 0 || w > limits.maxWidth || h > limits.maxHeight) return false;
  return LoadImage(bytes);
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture2D> tex, std::string name) {
  auto s = std::make_shared<Sprite>();
  // The texture's name and size must be read before tex is moved into the sprite.
  s->name = name.empty() && tex ? tex->name : std::move(name);
  if (tex) s->rect = {0.f, 0.f, float(tex->width()), float(tex->height())};
  s->texture = std::move(tex);
  return s;
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), glm::vec3(0.f));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
    // Left unnormalised: the length is twice the triangle's area, so larger faces pull shared
    // vertices harder.
    glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (auto& n : normals) {
    float l = glm::length(n);
    // Vertices with no usable triangle, or whose normals cancel out, point up instead of dividing
    // by zero.
    n = l > 1e-12f ? n / l : glm::vec3(0, 1, 0);
  }
}

void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    bounds_ = Bounds{};
    return;
  }
  // Starts from a real point, since a zero box would always stretch to include the origin.
  bounds_.min = bounds_.max = positions[0];
  for (auto& p : positions) {
    bounds_.min = glm::min(bounds_.min, p);
    bounds_.max = glm::max(bounds_.max, p);
  }
}

}  // namespace pelangi
