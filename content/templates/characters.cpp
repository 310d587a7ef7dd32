/*
 * Turns student skeletons into two things: a template that rebuilds the joint tree with its mesh
 * renderers, and a portrait sprite drawn in software. Both walk the same joint list, in which a
 * parent must stand before its children, because each joint builds on its parent's finished
 * result. RegisterCharacters drops the old skeletons first, then stores a template and a portrait
 * for each student. UseDistantBodies works later on a built student, matching its renderers back
 * to skeleton pieces by mesh pointer.
 */
#include "content/templates/characters.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "content/assets/meshes.h"
#include "content/assets/soft_raster.h"
#include "content/templates/student_model.h"
#include "content/templates/student_animator.h"
#include "platform/engine.h"

namespace pelangi::content {
namespace {

using namespace student_model;

// ---- the portrait -----------------------------------------------------------------------------

// A small software rasterizer: the skeleton in its rest pose, seen from the front with an
// orthographic camera, lit from the upper left, drawn at twice the size and averaged down.
std::shared_ptr<Sprite> Portrait(const Skeleton& sk, const std::string& name, int size) {
  // Bounds the work and memory: at 1024 the doubled canvas is 2048 by 2048, about 4.2 million
  // entries in both the depth and the colour buffer.
  size = std::clamp(size, 16, 1024);
  const int ss = 2, W = size * ss;
  std::vector<glm::mat4> world(sk.joints.size(), glm::mat4(1.f));
  for (size_t i = 0; i < sk.joints.size(); ++i) {
    const Joint& j = sk.joints[i];
    glm::mat4 local = glm::translate(glm::mat4(1.f), j.localPos);
    // Reads the parent's matrix, so a child listed before its parent would be placed from an
    // identity matrix. Only translations are combined, which later steps rely on.
    world[i] = j.parent >= 0 ? world[size_t(j.parent)] * local : local;
  }
  // Frame the head and shoulders: from the top of the head to a little below the shoulders.
  float top = -1e9f, chestY = 0.f;
  for (size_t i = 0; i < sk.joints.size(); ++i) {
    // Column 3 of the matrix is the joint's position. With no joint named "Chest", chestY stays 0
    // and the frame reaches down to about the origin.
    if (sk.joints[i].name == "Chest") chestY = world[i][3].y;
    for (const Piece& p : sk.joints[i].pieces)
      for (const auto& v : p.mesh->positions) top = std::max(top, (world[i] * glm::vec4(v, 1.f)).y);
  }
  const float bottom = chestY + 0.02f;
  // The extra 8% is split around the figure. For 0.5 from bottom to top, span is 0.54: 0.0216 is
  // left above the head and 0.0184 below bottom. At size 256, W is 512 and scale about 948 pixels
  // per unit.
  const float span = (top - bottom) * 1.08f;
  const float scale = float(W) / span;
  const float frameTop = top + span * 0.04f;
  // Depth holds world z, where larger is nearer the camera, so it starts far below any real value.
  std::vector<float> depth(size_t(W) * size_t(W), -1e9f);
  std::vector<Color> color(size_t(W) * size_t(W), Color(0.f));
  const glm::vec3 light = glm::normalize(glm::vec3(-0.45f, 0.6f, 0.8f));  // screen-left is world +X

  for (size_t ji = 0; ji < sk.joints.size(); ++ji)
    for (const Piece& piece : sk.joints[ji].pieces) {
      const Mesh& m = *piece.mesh;
      const Material& mat = *piece.material;
      const glm::mat4& M = world[ji];
      // Adding the bounds to the joint's height is enough because the matrices hold no rotation or
      // scale. The margin of a tenth of the span exceeds the 0.034 of it that the frame shows
      // below bottom.
      if (M[3].y + m.bounds().max.y < bottom - span * 0.1f)
        continue;  // legs and hips: out of the frame
      std::vector<glm::vec3> sp(m.positions.size());
      std::vector<glm::vec3> wn(m.positions.size());
      for (size_t i = 0; i < m.positions.size(); ++i) {
        glm::vec3 p = glm::vec3(M * glm::vec4(m.positions[i], 1.f));
        // The camera looks along -Z from in front, so world +X appears on the left.
        sp[i] = {float(W) * 0.5f - p.x * scale, (frameTop - p.y) * scale, p.z};
        wn[i] = glm::normalize(glm::mat3(M) * m.normals[i]);
      }
      for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint32_t ia = m.indices[t], ib = m.indices[t + 1], ic = m.indices[t + 2];
        glm::vec3 a = sp[ia], b = sp[ib], c = sp[ic];
        // Culling goes by the summed vertex normals, so it doesn't depend on the winding of the
        // triangle.
        glm::vec3 facing = wn[ia] + wn[ib] + wn[ic];
        if (facing.z <= 0.f) continue;  // faces away from the camera
        ForEachCoveredPixel(a, b, c, W, W, [&](int x, int y, float w0, float w1, float w2) {
            float z = w0 * a.z + w1 * b.z + w2 * c.z;
            size_t idx = size_t(y) * size_t(W) + size_t(x);
            // At equal depth the pixel drawn first stays, so a later piece must lie in front to
            // show.
            if (z <= depth[idx]) return;
            depth[idx] = z;
            // A blend of unit normals is shorter than one, so it is normalised again before
            // lighting.
            glm::vec3 n = glm::normalize(w0 * wn[ia] + w1 * wn[ib] + w2 * wn[ic]);
            Color base = mat.color;
            if (!m.colors.empty())
              base *= w0 * m.colors[ia] + w1 * m.colors[ib] + w2 * m.colors[ic];
            if (mat.mainTexture && !m.uvs.empty()) {
              glm::vec2 uv =
                  (w0 * m.uvs[ia] + w1 * m.uvs[ib] + w2 * m.uvs[ic]) * mat.mainTextureScale +
                  mat.mainTextureOffset;
              const Texture2D& tex = *mat.mainTexture;
              // Subtracting the floor repeats the texture, also for negative values: u = -0.25
              // becomes 0.75, texel 48 of 64.
              int tx =
                  int(std::floor((uv.x - std::floor(uv.x)) * float(tex.width()))) % tex.width();
              // Rows are counted against v: 0.25 gives row 48 of 64. A whole v gives exactly the
              // height, which the modulo wraps to row 0, keeping the read in range.
              int ty = int(std::floor((1.f - (uv.y - std::floor(uv.y))) * float(tex.height()))) %
                       tex.height();
              base *= tex.GetPixel(tx, ty);
            }
            // Runs from 0.5 facing away from the light to 1.1 facing it, hence the cap at 1 below.
            // Alpha is written as 1, whatever the material or texture holds.
            float shade = 0.5f + 0.6f * std::max(glm::dot(n, light), 0.f);
            color[idx] = Color(glm::min(glm::vec3(base) * shade, glm::vec3(1.f)), 1.f);
        });
      }
    }
  return DownsampledSprite(color, size, ss, name);
}

}  // namespace

int StudentCount() {
  return int(Students().size());
}

const StudentLook& Student(int index) {
  const auto& s = Students();
  // Out-of-range indices fall to the nearest student, -1 to the first; the list must not be empty.
  return s[size_t(std::clamp(index, 0, int(s.size()) - 1))];
}

std::string StudentResourcePath(int index) {
  return "Characters/" + std::to_string(index) + " " + Student(index).name;
}

const std::vector<std::string>& StudentJointNames() {
  // Taken once from student 0 and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& j : SkeletonFor(0)->joints)
      if (j.parent >= 0) n.push_back(j.name);  // the root is named after the student
    return n;
  }();
  return names;
}

namespace {

// A soft dark blob on the ground under a student: it keeps the student standing on the ground
// when the sun's shadow falls behind them, and softens the hard shadow's edge under the feet.
struct SoftShadow {
  std::shared_ptr<Mesh> mesh = Plane({0.95f, 0.95f});
  std::shared_ptr<Material> material;
  SoftShadow() {
    auto tex = std::make_shared<Texture2D>(64, 64, Color(0.f));
    tex->name = "SoftShadow";
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const float dx = (float(x) + 0.5f) / 32.f - 1.f, dy = (float(y) + 0.5f) / 32.f - 1.f;
        // Without the cap the corners would darken again: there r2 is about 1.94, giving an alpha
        // of 0.44 instead of 0. Halfway out, r2 = 0.25 gives 0.28.
        const float r2 = std::min(dx * dx + dy * dy, 1.f);
        tex->SetPixel(x, y, Color(0.f, 0.f, 0.f, 0.5f * (1.f - r2) * (1.f - r2)));
      }
    tex->Apply();
    material = std::make_shared<Material>();
    material->name = "SoftShadow";
    material->mainTexture = tex;
    material->transparent = true;
    material->unlit = true;
    material->castShadows = false;
  }
};

void AddSoftShadow(GameObject& root) {
  // Made at the first student built, then one mesh and material serve them all.
  static const SoftShadow shadow;
  GameObject* go = GameObject::Create("SoftShadow", root.transform());
  // Lifted slightly so that it doesn't flicker against ground at the root's height.
  go->transform()->SetLocalPosition({0.f, 0.02f, 0.f});
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = shadow.mesh;
  mr->sharedMaterial = shadow.material;
  mr->castShadows = false;
  mr->receiveShadows = false;
}

}  // namespace

Template StudentTemplate(int index) {
  index = std::clamp(index, 0, StudentCount() - 1);
  std::shared_ptr<Skeleton> sk = SkeletonFor(index);
  // The lambda holds its own shared pointer, so the skeleton outlives ForgetSkeletons for as long
  // as the template exists.
  return Template{Student(index).name, [sk](GameObject& root) {
                    // Joints are found by name on the first evaluation, once the tree is built.
                    root.AddComponent<Animator>()->controller = StudentAnimatorController();
                    std::vector<Transform*> made(sk->joints.size(), nullptr);
                    for (size_t i = 0; i < sk->joints.size(); ++i) {
                      const Joint& j = sk->joints[i];
                      // A joint without a parent is the student's root object itself: nothing is
                      // created for it and its localPos isn't applied, leaving placement to the
                      // caller.
                      GameObject* go = &root;
                      if (j.parent >= 0) {
                        go = GameObject::Create(j.name, made[size_t(j.parent)]);
                        go->transform()->SetLocalPosition(j.localPos);
                      }
                      made[i] = go->transform();
                      for (size_t p = 0; p < j.pieces.size(); ++p) {
                        GameObject* holder = go;
                        // The first piece sits on the joint's own object; further ones get a child
                        // each, so that one object carries one renderer.
                        if (p > 0) holder = GameObject::Create(j.name + "Pattern", go->transform());
                        auto* mr = holder->AddComponent<MeshRenderer>();
                        mr->mesh = j.pieces[p].mesh;
                        mr->sharedMaterial = j.pieces[p].material;
                      }
                    }
                    AddSoftShadow(root);
                  }};
}

void UseDistantBodies(GameObject& student, float from) {
  for (MeshRenderer* mr : student.GetComponentsInChildren<MeshRenderer>(true)) {
    if (!mr->mesh) continue;
    // Pointer equality finds the piece, so a student must still use its skeleton's own meshes. A
    // renderer matching none, such as the soft shadow, is left as it was; one already given a
    // distant mesh skips the search and only takes the new distance.
    for (int i = 0; i < StudentCount() && !mr->distantMesh; ++i)
      for (const Joint& j : SkeletonFor(i)->joints)
        for (const Piece& p : j.pieces)
          if (p.mesh == mr->mesh) mr->distantMesh = p.distant;
    if (mr->distantMesh) mr->distantFrom = from;
  }
}

std::shared_ptr<Sprite> StudentThumbnail(int index, int size) {
  index = std::clamp(index, 0, StudentCount() - 1);
  return Portrait(*SkeletonFor(index), Student(index).name, size);
}

void RegisterCharacters() {
  // Must come before the loop, whose templates and portraits both fetch their skeletons anew.
  ForgetSkeletons();  // a second registration builds fresh meshes
  Resources::Register<Material>("Materials/Student", PlainMaterial());
  StudentAnimatorController();  // bakes the clips now, with the other content, not at first sight
  for (int i = 0; i < StudentCount(); ++i) {
    const std::string path = StudentResourcePath(i);
    Resources::Register<Template>(path, std::make_shared<Template>(StudentTemplate(i)));
    // Shares its path with the template above; the resource type tells the two apart.
    Resources::Register<Sprite>(path, StudentThumbnail(i));
  }
}

}  // namespace pelangi::content
