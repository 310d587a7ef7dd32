// CPU-side assets shared by drawing, the interface and content generation. The renderer
// uploads them to the GPU on first use and again whenever version() changes.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelangi {

using Color = glm::vec4;  // r, g, b, a in 0..1
// "#RGB", "#RRGGBB", "#RRGGBBAA" and a few names ("red", "white", ...); false on bad text.
bool ParseHtmlColor(std::string_view text, Color& out);
std::string ToHtmlRGB(const Color& c);  // "#7C7C7C"

// First version of a new texture or mesh. Versions start from a process-wide counter, so an
// asset made at the address of a freed one never matches a GPU cache entry keyed by pointer.
uint64_t NewAssetVersion();

class Texture2D {
 public:
  Texture2D() = default;
  Texture2D(int width, int height, const Color& fill = Color(1.f));

  std::string name;
  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA8, row 0 at the top.
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  void Resize(int width, int height, const Color& fill = Color(0.f));
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, const Color& c);
  bool LoadImage(const std::vector<uint8_t>& bytes);  // PNG/JPEG; false and unchanged on bad data
  // Files from outside the game: only PNG or JPEG, and the size is read from the header before
  // anything is decoded, so a huge image is refused without allocating it. False and unchanged.
  struct ImageLimits {
    int maxWidth = 4096, maxHeight = 4096;
  };
  bool LoadImage(const std::vector<uint8_t>& bytes, const ImageLimits& limits);
  void Apply() { ++version_; }  // after editing pixels()
  uint64_t version() const { return version_; }
  bool filterLinear = true;
  bool repeat = false;
  bool mipmaps = true;
  // Between two mipmap levels: blend them (smoother) or take the nearer (half the texel reads,
  // cheaper where a software rasterizer shades the pixels; for pictures tiled over the world).
  bool blendMipmaps = true;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = NewAssetVersion();
};

struct Sprite {
  std::string name;
  std::shared_ptr<Texture2D> texture;
  glm::vec4 rect{0.f};    // x, y, w, h in texture pixels (y from the top); w == 0: whole texture
  glm::vec4 border{0.f};  // left, bottom, right, top in pixels, for sliced drawing
  float pixelsPerUnit = 100.f;
  static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture2D> tex, std::string name = {});
};

struct Bounds {
  glm::vec3 min{0.f}, max{0.f};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return max - min; }
};

class Mesh {
 public:
  std::string name;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;  // one per position
  std::vector<glm::vec2> uvs;      // one per position (may be empty)
  std::vector<Color> colors;       // one per position (may be empty: white)
  std::vector<uint32_t> indices;   // triangles
  void RecalculateNormals();
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  void Apply() { ++version_; }
  uint64_t version() const { return version_; }
  size_t triangleCount() const { return indices.size() / 3; }

 private:
  Bounds bounds_;
  uint64_t version_ = NewAssetVersion();
};

class Material {
 public:
  std::string name;
  std::shared_ptr<Texture2D> mainTexture;  // null: plain colour
  Color color{1.f};
  glm::vec2 mainTextureScale{1.f}, mainTextureOffset{0.f};
  bool transparent = false;   // alpha-blended, drawn after opaque objects
  bool unlit = false;         // ignores the sun (sky, emissive signs)
  bool castShadows = true;
  std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }
};

}  // namespace pelangi
