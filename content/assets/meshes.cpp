/*
 * Builds triangle meshes in code: boxes, surfaces of revolution, tori, grids and extruded
 * outlines, plus the tools that combine, tint and check them. The shape functions write vertices
 * and triangles through a Builder, which settles the winding from the normals, and Finish then
 * names the mesh and computes its bounds. Append copies one mesh into another under a transform,
 * and Merge does so for a list of parts. Colours are optional per-vertex data that BakeOcclusion
 * darkens, so it has to run after the colours are set. RegisterMeshes files a standard set of
 * shapes under resource paths.
 */
#include "content/assets/meshes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine.h"

namespace pelangi::content {
namespace {

constexpr float kPi = 3.14159265358979f;

// Writes vertices and triangles; every triangle is turned to face along its vertices' normals,
// so the builders below only have to get the normals right.
struct Builder {
  // A reference, not a copy: the mesh must outlive the builder, and the positions already in it
  // count towards the indices Vertex returns.
  Mesh& m;
  // Returns the new vertex's index for use in Tri and Quad. The normal may have any length except
  // zero, which cannot be normalized.
  uint32_t Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    m.positions.push_back(p);
    m.normals.push_back(glm::normalize(n));
    m.uvs.push_back(uv);
    return uint32_t(m.positions.size() - 1);
  }
  // The three vertices must already exist, since their positions and normals decide the winding.
  // The cross product g points to the side the triangle faces; if it opposes the sum of the three
  // normals, swapping two corners turns the triangle over.
  void Tri(uint32_t a, uint32_t b, uint32_t c) {
    const auto& P = m.positions;
    glm::vec3 g = glm::cross(P[b] - P[a], P[c] - P[a]);
    if (glm::dot(g, g) < 1e-14f) return;  // degenerate: adds nothing to a closed surface
    glm::vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
    if (glm::dot(g, n) < 0.f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  // Splits the quad along the a-c diagonal. The corners may go round either way because Tri
  // orients each half by itself, but they must be in sequence, or the halves would overlap.
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a b c d around the quad
    Tri(a, b, c);
    Tri(a, c, d);
  }
};

// Call this last: the bounds are computed from the positions present at that moment.
std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m, const char* name) {
  m->name = name;
  m->RecalculateBounds();
  return m;
}

// A surface of revolution about +Y from a profile of (radius, y) points with their normals
// (in the radius/y plane), top to bottom. Points with radius 0 are poles.
struct ProfilePoint {
  // nr and ny are the outward and upward parts of the normal, and v is the texture coordinate
  // shared by the whole row made from this point.
  float r, y, nr, ny, v;
};
// Lays one row of segments + 1 vertices per profile point, then joins neighbouring rows. With 4
// segments a row holds 5 vertices, so for base 0, k = 1, i = 2 the corners are a = 7, c = 8 above
// and d = 12, e = 13 below.
void Revolve(Builder& b, const std::vector<ProfilePoint>& profile, int segments) {
  const uint32_t base = uint32_t(b.m.positions.size());
  const int cols = segments + 1;  // the seam is duplicated for its UVs
  for (const auto& p : profile)
    for (int i = 0; i < cols; ++i) {
      float a = 2.f * kPi * float(i) / float(segments);
      float cs = std::cos(a), sn = std::sin(a);
      b.Vertex({p.r * cs, p.y, p.r * sn}, {p.nr * cs, p.ny, p.nr * sn},
               {float(i) / float(segments), p.v});
    }
  for (size_t k = 0; k + 1 < profile.size(); ++k)
    for (int i = 0; i < segments; ++i) {
      // At a pole the whole row sits on one point, so two corners of the cell coincide and a
      // single triangle fills it. The test is for a radius of exactly 0 or less, which is why
      // Sphere and Capsule write 0 there instead of a tiny sine.
      uint32_t a = base + uint32_t(k * cols + i), c = a + 1;
      uint32_t d = base + uint32_t((k + 1) * cols + i), e = d + 1;
      if (profile[k].r <= 0.f)
        b.Tri(a, d, e);
      else if (profile[k + 1].r <= 0.f)
        b.Tri(a, c, d);
      else
        b.Quad(a, c, e, d);
    }
}

// A flat cap with its own rim vertices, so its normal stays vertical and the edge against a side
// wall looks sharp. The texture is a circle seen from above, continuous all round, so the last
// triangle can wrap to the first rim vertex without a duplicated seam.
void Disc(Builder& b, float radius, float y, float ny, int segments) {
  uint32_t centre = b.Vertex({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
  uint32_t first = uint32_t(b.m.positions.size());
  for (int i = 0; i < segments; ++i) {
    float a = 2.f * kPi * float(i) / float(segments);
    b.Vertex({radius * std::cos(a), y, radius * std::sin(a)}, {0, ny, 0},
             {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  for (int i = 0; i < segments; ++i)
    b.Tri(centre, first + uint32_t(i), first + uint32_t((i + 1) % segments));
}

// Positive when b turns counter-clockwise from a, zero when they are parallel.
float Cross2(glm::vec2 a, glm::vec2 b) {
  return a.x * b.y - a.y * b.x;
}

// Expects a, b, c counter-clockwise. Points on an edge count as inside, so a vertex touching a
// candidate ear's border also blocks it.
bool PointInTriangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  float d1 = Cross2(b - a, p - a), d2 = Cross2(c - b, p - b), d3 = Cross2(a - c, p - c);
  return d1 >= 0.f && d2 >= 0.f && d3 >= 0.f;
}

// Ear clipping of a counter-clockwise simple polygon (math orientation: +x right, +y up).
std::vector<uint32_t> Triangulate(const std::vector<glm::vec2>& pts) {
  std::vector<uint32_t> out;
  std::vector<uint32_t> idx(pts.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint32_t(i);
  size_t guard = 0;
  // Each round either removes one corner or leaves the loop; the guard is a second bound on the
  // number of rounds.
  while (idx.size() > 3 && guard < pts.size() * pts.size()) {
    ++guard;
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      uint32_t ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i],
               ic = idx[(i + 1) % idx.size()];
      glm::vec2 a = pts[ia], b = pts[ib], c = pts[ic];
      if (Cross2(b - a, c - b) <= 1e-9f) continue;  // reflex or flat corner
      bool empty = true;
      for (uint32_t j : idx)
        if (j != ia && j != ib && j != ic && PointInTriangle(pts[j], a, b, c)) {
          empty = false;
          break;
        }
      if (!empty) continue;
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + long(i));
      clipped = true;
      // Start again from the first corner, because the erase has shifted the positions and changed
      // the neighbours of the corners beside the cut.
      break;
    }
    if (!clipped) {  // only flat corners left (collinear runs): drop one and go on
      for (size_t i = 0; i < idx.size(); ++i) {
        glm::vec2 a = pts[idx[(i + idx.size() - 1) % idx.size()]], b = pts[idx[i]],
                  c = pts[idx[(i + 1) % idx.size()]];
        if (std::fabs(Cross2(b - a, c - b)) <= 1e-9f) {
          idx.erase(idx.begin() + long(i));
          clipped = true;
          break;
        }
      }
      if (!clipped) break;
    }
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

}  // namespace

// Applied to a point, the scale comes first, then the rotation, then the move, so the scale acts
// along the part's own axes and the position is not scaled.
glm::mat4 TRS(const glm::vec3& pos, const glm::vec3& eulerDegrees, const glm::vec3& scale) {
  glm::mat4 m = glm::translate(glm::mat4(1.f), pos) * glm::mat4_cast(EulerToQuat(eulerDegrees));
  return glm::scale(m, scale);
}

// Centred on the origin. Each face gets its own four vertices, so normals are not shared across an
// edge and the edges stay hard.
std::shared_ptr<Mesh> Box(const glm::vec3& size) {
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  glm::vec3 h = size * 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      glm::vec3 n(0.f);
      n[axis] = float(sign);
      // The other two axes span the face. For size (2, 4, 6), axis 0 and sign 1, u is y and v is
      // z, and the first corner is (1, -2, -3). The same corner order serves both signs because
      // Tri corrects the winding.
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      uint32_t q[4];
      const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; ++k) {
        glm::vec3 p = n * h;
        p[u] = corners[k].x * h[u];
        p[v] = corners[k].y * h[v];
        q[k] = b.Vertex(p, n, {(corners[k].x + 1) * 0.5f, (corners[k].y + 1) * 0.5f});
      }
      b.Quad(q[0], q[1], q[2], q[3]);
    }
  return Finish(m, "Box");
}

// Each face is a grid on the outer box whose points are pulled onto a surface at distance r from a
// smaller inner box. The radius is limited to half the shortest side, and a radius of almost
// nothing gives a plain Box.
std::shared_ptr<Mesh> RoundedBox(const glm::vec3& size, float radius, int segments) {
  glm::vec3 h = glm::abs(size) * 0.5f;
  float r = std::min(radius, std::min(h.x, std::min(h.y, h.z)));
  if (r <= 1e-4f) return Box(size);
  segments = std::max(segments, 1);
  glm::vec3 inner = h - glm::vec3(r);
  // Face grid coordinates per axis: the flat span plus bands whose points fall on even angles
  // of the rounded edge once pushed out from the inner box.
  auto coords = [&](float hi) {
    // The outermost point uses tan 45° = 1 and so lands on the outer box. For a side of 1, a
    // radius of 0.1 and 2 segments, the positive half is 0.4, 0.4414, 0.5.
    std::vector<float> c;
    for (int k = segments; k >= 1; --k)
      c.push_back(-hi - r * std::tan(float(k) / float(segments) * kPi * 0.25f));
    c.push_back(-hi);
    // When the radius uses up the whole side the flat span has no width, and a second point at 0
    // would only make a column of empty cells.
    if (hi > 1e-5f) c.push_back(hi);
    for (int k = 1; k <= segments; ++k)
      c.push_back(hi + r * std::tan(float(k) / float(segments) * kPi * 0.25f));
    return c;
  };
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      auto cu = coords(inner[u]), cv = coords(inner[v]);
      uint32_t base = uint32_t(m->positions.size());
      for (size_t j = 0; j < cv.size(); ++j)
        for (size_t i = 0; i < cu.size(); ++i) {
          glm::vec3 p(0.f);
          p[axis] = float(sign) * (inner[axis] + r);
          p[u] = cu[i];
          p[v] = cv[j];
          // c is the nearest point of the inner box, and the direction from it to p is the normal.
          // With inner 0.4 and r 0.1, the grid corner (0.5, 0.5, 0.5) moves to about 0.458 on each
          // axis. Neighbouring faces compute the same positions and normals along their common
          // edge, so the shading runs on smoothly.
          glm::vec3 c = glm::clamp(p, -inner, inner);
          glm::vec3 n = glm::normalize(p - c);
          b.Vertex(c + n * r, n,
                   {float(i) / float(cu.size() - 1), float(j) / float(cv.size() - 1)});
        }
      for (size_t j = 0; j + 1 < cv.size(); ++j)
        for (size_t i = 0; i + 1 < cu.size(); ++i) {
          uint32_t a = base + uint32_t(j * cu.size() + i);
          b.Quad(a, a + 1, a + 1 + uint32_t(cu.size()), a + uint32_t(cu.size()));
        }
    }
  return Finish(m, "RoundedBox");
}

// Centred on the origin with its axis along y. The side and the two discs keep separate vertices
// so that the rims stay sharp.
std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  float hh = height * 0.5f;
  Revolve(b, {{radius, hh, 1, 0, 1}, {radius, -hh, 1, 0, 0}}, segments);
  Disc(b, radius, hh, 1.f, segments);
  Disc(b, radius, -hh, -1.f, segments);
  return Finish(m, "Cylinder");
}

// Negative radii become 0, and an end of radius 0 becomes a point with no disc. The height must
// not be 0 when both radii are equal, as the side would then have no normal.
std::shared_ptr<Mesh> Frustum(float bottomRadius, float topRadius, float height, int segments) {
  segments = std::max(segments, 3);
  bottomRadius = std::max(bottomRadius, 0.f);
  topRadius = std::max(topRadius, 0.f);
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  float hh = height * 0.5f;
  // The slanted side's normal in the (radial, up) plane.
  glm::vec2 n = glm::normalize(glm::vec2(height, bottomRadius - topRadius));
  // For bottom 0.5, top 0 and height 1 the normal is (1, 0.5) before scaling, about (0.894, 0.447)
  // after, which is perpendicular to the slope.
  Revolve(b, {{topRadius, hh, n.x, n.y, 1}, {bottomRadius, -hh, n.x, n.y, 0}}, segments);
  if (topRadius > 0.f) Disc(b, topRadius, hh, 1.f, segments);
  if (bottomRadius > 0.f) Disc(b, bottomRadius, -hh, -1.f, segments);
  return Finish(m, "Frustum");
}

// A frustum whose top radius is 0; the name Finish gave it is replaced.
std::shared_ptr<Mesh> Cone(float radius, float height, int segments) {
  auto m = Frustum(radius, 0.f, height, segments);
  m->name = "Cone";
  return m;
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  std::vector<ProfilePoint> prof;
  // Rows run from the top pole to the bottom one, with both ends set to radius 0 for Revolve. At
  // least 2 rings are needed, so that there is an equator between the poles.
  for (int k = 0; k <= rings; ++k) {
    float a = kPi * float(k) / float(rings);  // 0 at the top pole
    float s = std::sin(a), c = std::cos(a);
    prof.push_back(
        {k == 0 || k == rings ? 0.f : radius * s, radius * c, s, c, 1.f - float(k) / float(rings)});
  }
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  Revolve(b, prof, segments);
  return Finish(m, "Sphere");
}

// The height includes both round ends: height 2 and radius 0.5 leave a straight part 1 long. A
// height below twice the radius gives a full sphere, taller than asked.
std::shared_ptr<Mesh> Capsule(float radius, float height, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 1);  // per hemisphere
  float half = std::max(height * 0.5f - radius, 0.f);
  float total = 2.f * (half + radius);
  std::vector<ProfilePoint> prof;
  auto add = [&](float a, float yc) {  // a: angle from the top pole
    float s = std::sin(a), c = std::cos(a);
    float y = yc + radius * c;
    prof.push_back({s < 1e-6f ? 0.f : radius * s, y, s, c, (y + total * 0.5f) / total});
  };
  for (int k = 0; k <= rings; ++k) add(0.5f * kPi * float(k) / float(rings), half);
  // The lower half repeats the equator at -half, and joining the two equator rows makes the
  // straight wall. If half is 0 the rows coincide, so one is removed below.
  for (int k = 0; k <= rings; ++k) add(0.5f * kPi + 0.5f * kPi * float(k) / float(rings), -half);
  if (half <= 0.f) prof.erase(prof.begin() + rings + 1);  // a sphere: one equator row
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  Revolve(b, prof, segments);
  return Finish(m, "Capsule");
}

// Lies flat round the y axis. The radius runs to the middle of the tube, so the outer edge is at
// radius + tube. Both directions repeat their first row at the end, letting the texture reach 1
// instead of jumping back to 0.
std::shared_ptr<Mesh> Torus(float radius, float tube, int segments, int sides) {
  segments = std::max(segments, 3);
  sides = std::max(sides, 3);
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  for (int i = 0; i <= segments; ++i) {
    float a = 2.f * kPi * float(i) / float(segments);
    glm::vec3 dir(std::cos(a), 0.f, std::sin(a));
    for (int j = 0; j <= sides; ++j) {
      float t = 2.f * kPi * float(j) / float(sides);
      glm::vec3 n = dir * std::cos(t) + glm::vec3(0, std::sin(t), 0);
      b.Vertex(dir * radius + n * tube, n, {float(i) / float(segments), float(j) / float(sides)});
    }
  }
  for (int i = 0; i < segments; ++i)
    for (int j = 0; j < sides; ++j) {
      uint32_t a = uint32_t(i * (sides + 1) + j), c = uint32_t((i + 1) * (sides + 1) + j);
      b.Quad(a, a + 1, c + 1, c);
    }
  return Finish(m, "Torus");
}

// A grid in the x-z plane facing up, with size.y measured along z. A 10 by 10 grid has 11 vertices
// per row, 121 in all, and the vertex after a in z is a + 11.
std::shared_ptr<Mesh> Plane(const glm::vec2& size, int cellsX, int cellsZ,
                            const glm::vec2& uvRepeat) {
  cellsX = std::max(cellsX, 1);
  cellsZ = std::max(cellsZ, 1);
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  for (int z = 0; z <= cellsZ; ++z)
    for (int x = 0; x <= cellsX; ++x) {
      float u = float(x) / float(cellsX), v = float(z) / float(cellsZ);
      b.Vertex({(u - 0.5f) * size.x, 0.f, (v - 0.5f) * size.y}, {0, 1, 0},
               {u * uvRepeat.x, v * uvRepeat.y});
    }
  for (int z = 0; z < cellsZ; ++z)
    for (int x = 0; x < cellsX; ++x) {
      uint32_t a = uint32_t(z * (cellsX + 1) + x);
      b.Quad(a, a + 1, a + 2 + uint32_t(cellsX), a + 1 + uint32_t(cellsX));
    }
  return Finish(m, "Plane");
}

// Extends the x-y outline along z, half the depth to each side. Returns null for an outline with
// fewer than three distinct points, with almost no area, or that yields no triangles, so callers
// have to check. Repeated points are dropped first because a side of zero length would divide by
// zero when its normal is made.
std::shared_ptr<Mesh> Extrude(const std::vector<glm::vec2>& outline, float depth) {
  std::vector<glm::vec2> pts;
  for (const auto& p : outline)
    if (pts.empty() || glm::distance(pts.back(), p) > 1e-6f) pts.push_back(p);
  while (pts.size() > 1 && glm::distance(pts.front(), pts.back()) <= 1e-6f) pts.pop_back();
  if (pts.size() < 3) return nullptr;
  float area = 0.f;
  for (size_t i = 0; i < pts.size(); ++i) area += Cross2(pts[i], pts[(i + 1) % pts.size()]);
  if (std::fabs(area) < 1e-10f) return nullptr;
  // The sum is twice the signed area, negative for a clockwise outline. Both Triangulate and the
  // wall normals below depend on counter-clockwise order.
  if (area < 0.f) std::reverse(pts.begin(), pts.end());
  std::vector<uint32_t> tris = Triangulate(pts);
  if (tris.empty()) return nullptr;

  glm::vec2 lo = pts[0], hi = pts[0];
  for (auto& p : pts) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  glm::vec2 span = glm::max(hi - lo, glm::vec2(1e-6f));
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  float hz = depth * 0.5f;
  // Both caps use the same triangle list; the normals along -z and +z make Tri flip it where
  // needed. Their UVs stretch the outline's bounding box over 0 to 1.
  for (int side = -1; side <= 1; side += 2) {
    uint32_t base = uint32_t(m->positions.size());
    for (auto& p : pts) b.Vertex({p.x, p.y, side * hz}, {0, 0, float(side)}, (p - lo) / span);
    for (size_t t = 0; t < tris.size(); t += 3)
      b.Tri(base + tris[t], base + tris[t + 1], base + tris[t + 2]);
  }
  // Length travelled along the outline, used as the walls' u so that the texture keeps an even
  // scale round corners. A unit square runs from 0 to 4.
  float run = 0.f;
  for (size_t i = 0; i < pts.size(); ++i) {
    glm::vec2 p = pts[i], q = pts[(i + 1) % pts.size()];
    glm::vec2 e = q - p;
    float len = glm::length(e);
    // A bottom side going from (0, 0) to (1, 0) has e = (1, 0) and gets the normal (0, -1), away
    // from the shape.
    glm::vec3 n(e.y / len, -e.x / len, 0.f);  // outward for a counter-clockwise outline
    uint32_t a = b.Vertex({p.x, p.y, -hz}, n, {run, 0}),
             c = b.Vertex({q.x, q.y, -hz}, n, {run + len, 0});
    uint32_t d = b.Vertex({q.x, q.y, hz}, n, {run + len, 1}),
             f = b.Vertex({p.x, p.y, hz}, n, {run, 1});
    b.Quad(a, c, d, f);
    run += len;
  }
  return Finish(m, "Extrusion");
}

// Replaces every colour already there, including any darkening from BakeOcclusion.
void SetColor(Mesh& mesh, const Color& color) {
  mesh.colors.assign(mesh.positions.size(), color);
}

void Append(Mesh& dst, const Mesh& src, const glm::mat4& transform) {
  // A negative red is the signal to keep the source's own colours.
  Append(dst, src, transform, Color(-1.f));
}

// The two meshes must be different, because src is read while dst grows. The bounds of dst are
// left as they were, so call RecalculateBounds after the last append, as Merge does.
void Append(Mesh& dst, const Mesh& src, const glm::mat4& transform, const Color& color) {
  const bool paint = color.r >= 0.f;  // the one-argument form keeps the source's colours
  // Colours and UVs stay parallel to positions in dst whichever meshes went in before.
  if (dst.uvs.size() < dst.positions.size()) dst.uvs.resize(dst.positions.size(), glm::vec2(0.f));
  if (dst.colors.size() < dst.positions.size()) dst.colors.resize(dst.positions.size(), Color(1.f));
  const uint32_t base = uint32_t(dst.positions.size());
  // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
  // turns the direction (1, 1, 0) into (0.5, 1, 0), which is then brought back to unit length.
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(transform)));
  const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.f;
  for (size_t i = 0; i < src.positions.size(); ++i) {
    dst.positions.push_back(glm::vec3(transform * glm::vec4(src.positions[i], 1.f)));
    glm::vec3 n = i < src.normals.size() ? nm * src.normals[i] : glm::vec3(0, 1, 0);
    float l = glm::length(n);
    dst.normals.push_back(l > 1e-12f ? n / l : glm::vec3(0, 1, 0));
    dst.uvs.push_back(i < src.uvs.size() ? src.uvs[i] : glm::vec2(0.f));
    dst.colors.push_back(paint ? color : i < src.colors.size() ? src.colors[i] : Color(1.f));
  }
  for (size_t t = 0; t + 2 < src.indices.size(); t += 3) {
    uint32_t a = src.indices[t], b = src.indices[t + 1], c = src.indices[t + 2];
    // A mirroring transform reverses the winding, so two corners are swapped to keep the triangle
    // facing along its normals.
    if (mirrored) std::swap(b, c);
    dst.indices.insert(dst.indices.end(), {base + a, base + b, base + c});
  }
}

// Parts without a mesh are skipped. A part colour with a negative red leaves that mesh's own
// colours in place.
std::shared_ptr<Mesh> Merge(const std::vector<MeshPart>& parts, std::string name) {
  auto m = std::make_shared<Mesh>();
  m->name = std::move(name);
  for (const auto& p : parts)
    if (p.mesh) Append(*m, *p.mesh, p.transform, p.color);
  m->RecalculateBounds();
  return m;
}

// Multiplies the vertex colours, so a second call darkens the mesh again. groundY is in the mesh's
// own coordinates. Faces turned well upwards keep their full colour, and alpha is not touched.
void BakeOcclusion(Mesh& mesh, float groundY) {
  constexpr float kBaseReach = 1.5f;  // metres up a side over which the ground's darkening fades
  constexpr float kBase = 0.72f, kUnderside = 0.8f;
  if (mesh.colors.size() < mesh.positions.size()) mesh.colors.resize(mesh.positions.size(), Color(1.f));
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const glm::vec3 n = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
    float k = 1.f;
    if (n.y < -0.5f) {
      k = kUnderside;
    } else if (n.y < 0.5f) {
      const float h = std::clamp((mesh.positions[i].y - groundY) / kBaseReach, 0.f, 1.f);
      // A side is at 0.72 on the ground and at full light from 1.5 m up. Halfway, at 0.75 m, h is
      // 0.5 and k is 0.72 + 0.28 * 0.75 = 0.93.
      k = kBase + (1.f - kBase) * h * (2.f - h);  // eases into full light
    }
    Color& c = mesh.colors[i];
    c = Color(c.r * k, c.g * k, c.b * k, c.a);
  }
}

// Stops at the first problem and describes it in why, which may be null and is left alone on
// success. Normals are required, while UVs and colours may be absent altogether. The counts are
// compared first because the loops below index by them.
bool ValidateMesh(const Mesh& mesh, std::string* why) {
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  const size_t n = mesh.positions.size();
  if (mesh.indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
  if (mesh.normals.size() != n) return fail("normals and positions differ in count");
  if (!mesh.uvs.empty() && mesh.uvs.size() != n) return fail("uvs and positions differ in count");
  if (!mesh.colors.empty() && mesh.colors.size() != n)
    return fail("colours and positions differ in count");
  for (size_t i = 0; i < n; ++i)
    if (std::fabs(glm::length(mesh.normals[i]) - 1.f) > 1e-3f)
      return fail("normal " + std::to_string(i) + " is not unit length");
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a >= n || b >= n || c >= n)
      return fail("triangle " + std::to_string(t / 3) + " indexes past the vertices");
    glm::vec3 g =
        glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
    // This limit is below the one in Tri, so a triangle the builder kept passes here unless a
    // later transform has shrunk it.
    if (glm::dot(g, g) < 1e-16f)
      return fail("triangle " + std::to_string(t / 3) + " is degenerate");
    if (glm::dot(g, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]) <= 0.f)
      return fail("triangle " + std::to_string(t / 3) + " faces against its normals");
  }
  return true;
}

// The round shapes are 1 across, the torus included (0.4 + 0.1 on each side), so an object's x and
// z scale is its width. The capsule is 2 high, and the plane covers 10 by 10 in cells of 1.
void RegisterMeshes() {
  Resources::Register<Mesh>("Meshes/Box", Box());
  Resources::Register<Mesh>("Meshes/RoundedBox", RoundedBox(glm::vec3(1.f), 0.1f));
  Resources::Register<Mesh>("Meshes/Cylinder", Cylinder(0.5f, 1.f));
  Resources::Register<Mesh>("Meshes/Cone", Cone(0.5f, 1.f));
  Resources::Register<Mesh>("Meshes/Capsule", Capsule(0.5f, 2.f));
  Resources::Register<Mesh>("Meshes/Sphere", Sphere(0.5f));
  Resources::Register<Mesh>("Meshes/Torus", Torus(0.4f, 0.1f));
  Resources::Register<Mesh>("Meshes/Plane", Plane(glm::vec2(10.f), 10, 10));
}

}  // namespace pelangi::content
