/*
 * Decides which mesh renderers a pass draws and fills in a DrawItem for each one kept. FrustumOf
 * turns a view-projection matrix into six planes facing inward, and Collect runs each renderer
 * through cheap flag checks, then distance limits, then the box test of Frustum::Intersects. The
 * same path serves the camera and shadow passes; view.shadowPass selects the flags that apply and
 * keeps shadow casters out of the culled count.
 */
#include "platform/engine/render/culling.h"

#include <memory>

namespace pelangi::render {

// For each plane only the box corner farthest along the normal is tried: if even that one is
// behind, the whole box is. With n = (1,0,0), d = -2 and a box reaching x = 1, 1 - 2 = -1 rejects
// it. A box just off a frustum corner may still pass, which costs a draw but loses nothing.
bool Frustum::Intersects(const Bounds& b) const {
  for (const Plane& p : planes) {
    glm::vec3 v(p.n.x >= 0 ? b.max.x : b.min.x, p.n.y >= 0 ? b.max.y : b.min.y,
                p.n.z >= 0 ? b.max.z : b.min.z);
    if (glm::dot(p.n, v) + p.d < 0) return false;
  }
  return true;
}

// A point is inside when -w <= x <= w, and likewise for y and z, so row 3 plus or minus another
// row gives a plane that is non-negative inside. glm indexes by column first, hence
// vp[column][row].
Frustum FrustumOf(const glm::mat4& vp) {
  // Rows of the matrix combine into the six clip planes.
  glm::vec4 r0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
  glm::vec4 r1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
  glm::vec4 r2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
  glm::vec4 r3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
  glm::vec4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  Frustum f;
  for (int i = 0; i < 6; ++i) {
    float len = glm::length(glm::vec3(raw[i]));
    // Dividing by the normal's length makes d a world distance; a normal of almost no length is
    // left unscaled to avoid a division by zero.
    if (len < 1e-12f) len = 1.f;
    f.planes[i] = {glm::vec3(raw[i]) / len, raw[i].w / len};
  }
  return f;
}

void Collect(const CullView& view, std::vector<DrawItem>& opaque, std::vector<DrawItem>* transparent,
             RenderStats& stats) {
  const glm::vec3& fwd = view.eyeForward;
  for (MeshRenderer* r : MeshRenderer::all()) {
    if (!r->mesh || r->gameObject()->destroyRequested()) continue;
    // A shadowsOnly renderer is left out of the camera pass, and still needs castShadows to be
    // drawn in the shadow pass.
    if (view.shadowPass ? !r->castShadows : r->shadowsOnly) continue;
    std::shared_ptr<Material> mat = r->drawMaterial();
    Material* m = mat.get();
    if (view.shadowPass && m && (!m->castShadows || m->transparent)) continue;
    Bounds b = r->worldBounds();
    bool distant = false;
    if (r->visibleFrom > 0.f || r->visibleTo > 0.f || r->distantMesh) {  // by the camera's distance, in every pass
      // A distanceBox whose min equals its max counts as not set, and the world bounds are used.
      const Bounds& box = r->distanceBox.min != r->distanceBox.max ? r->distanceBox : b;
      // Distance from the eye to the nearest point of the box, zero inside it. For a box 0..2 on
      // every axis and an eye at (5, 1, -4) the gaps are 3, 0 and 4, so d is 5.
      const float d =
          glm::length(glm::max(glm::max(box.min - view.eyePos, view.eyePos - box.max), glm::vec3(0.f)));
      // The range includes visibleFrom and excludes visibleTo, so two renderers that meet at 50
      // swap there without a gap or an overlap. A visibleTo of 0 means no far limit.
      if (d < r->visibleFrom || (r->visibleTo > 0.f && d >= r->visibleTo)) {
        if (!view.shadowPass) ++stats.objectsCulled;
        continue;
      }
      distant = r->distantMesh && d >= r->distantFrom;
    }
    // A box whose nearest corner along the view direction lies past maxDepth is not seen.
    const glm::vec3 nearest(fwd.x >= 0 ? b.min.x : b.max.x, fwd.y >= 0 ? b.min.y : b.max.y,
                            fwd.z >= 0 ? b.min.z : b.max.z);
    if (!view.frustum.Intersects(b) || glm::dot(fwd, nearest - view.eyePos) > view.maxDepth) {
      if (!view.shadowPass) ++stats.objectsCulled;
      continue;
    }
    DrawItem it;
    it.renderer = r;
    it.material = m;
    it.mesh = distant ? r->distantMesh.get() : r->mesh.get();
    it.model = r->transform()->localToWorldMatrix();
    // A negative determinant means the scale mirrors the mesh, which reverses the winding of its
    // triangles on screen.
    it.mirrored = glm::determinant(glm::mat3(it.model)) < 0.f;
    it.receiveShadows = r->receiveShadows;
    it.distance = glm::length(b.center() - view.eyePos);
    // Without a transparent list, transparent items join the opaque one. The shadow pass has
    // already dropped them above.
    if (!view.shadowPass && m && m->transparent && transparent)
      transparent->push_back(it);
    else
      opaque.push_back(it);
  }
}

}  // namespace pelangi::render
