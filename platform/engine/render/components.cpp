// Cameras, mesh renderers, lights and render settings: the parts that exist with or without a
// GPU (a headless run still asks the camera where things are on screen).
#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/input.h"
#include "platform/engine/render.h"

namespace pelangi {
namespace {
// Raw pointers that own nothing: OnEnable adds a component and OnDisable takes it out, so a
// component must be disabled before it is destroyed or a dangling pointer stays here.
std::vector<Camera*> g_cameras;
std::vector<MeshRenderer*> g_renderers;
std::vector<Light*> g_lights;

// Keeps each pointer at most once, which OnDisable of the mesh renderers relies on: it removes a
// single entry.
template <class T>
void AddOnce(std::vector<T*>& v, T* p) {
  if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
}  // namespace

// ---- camera ----------------------------------------------------------------------------------

Camera* Camera::main() {
  // Searches in the order of enabling, so the first tagged camera wins; without a tagged one the
  // camera at the front of the list stands in, and null means that no camera is enabled.
  for (Camera* c : g_cameras)
    if (c->gameObject()->CompareTag("MainCamera")) return c;
  return g_cameras.empty() ? nullptr : g_cameras.front();
}
const std::vector<Camera*>& Camera::allCameras() { return g_cameras; }
void Camera::OnEnable() { AddOnce(g_cameras, this); }
void Camera::OnDisable() { std::erase(g_cameras, this); }

float Camera::aspect() const {
  int w = Input::screenWidth(), h = Input::screenHeight();
  // A height of zero would divide by zero, so the ratio falls back to 16:9.
  return h > 0 ? float(w) / float(h) : 16.f / 9.f;
}

glm::mat4 Camera::viewMatrix() const {
  // The inverse of the camera's pose without scale; with +Z forward this is what lookAtLH gives.
  glm::quat r = transform()->rotation();
  glm::vec3 p = transform()->position();
  // The conjugate is the inverse only for a unit quaternion. The translation applies first: for an
  // unrotated camera at (0, 0, -10) the world origin lands at view z = 10.
  return glm::mat4_cast(glm::conjugate(r)) * glm::translate(glm::mat4(1.f), -p);
}

glm::mat4 Camera::projectionMatrix() const {
  // Both planes are forced into a usable order, since near = 0 or far = near would break the
  // projection. With near 0.3 and far 0.1, far becomes 0.3003.
  float n = std::max(nearClipPlane, 1e-4f);
  float f = std::max(farClipPlane, n * 1.001f);
  return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 1.f, 179.f)), aspect(), n, f);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& p) const {
  glm::vec4 view = viewMatrix() * glm::vec4(p, 1.f);
  glm::vec4 clip = projectionMatrix() * view;
  // Keeps the division finite for a point in the camera's own plane. A point behind the camera
  // keeps its negative w and comes out mirrored, so callers have to check that the returned z is
  // positive.
  float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& p) const {
  glm::vec3 v = WorldToViewportPoint(p);
  return {v.x * float(Input::screenWidth()), v.y * float(Input::screenHeight()), v.z};
}

CameraRay Camera::ScreenPointToRay(const glm::vec2& s) const {
  // Maps pixels to -1..1, with y growing upwards: at a width of 800, x = 600 gives 0.5. The max
  // guards against a window size of zero.
  glm::vec2 ndc(s.x / float(std::max(1, Input::screenWidth())) * 2.f - 1.f,
                s.y / float(std::max(1, Input::screenHeight())) * 2.f - 1.f);
  glm::mat4 inv = glm::inverse(projectionMatrix() * viewMatrix());
  glm::vec4 a = inv * glm::vec4(ndc, -1.f, 1.f);
  glm::vec4 b = inv * glm::vec4(ndc, 1.f, 1.f);
  // The inverse projection leaves a w other than 1, so each point must be divided by its own w
  // before the two are subtracted.
  glm::vec3 nearPt = glm::vec3(a) / a.w, farPt = glm::vec3(b) / b.w;
  CameraRay ray;
  // The ray starts on the near plane, not at the camera's position.
  ray.origin = nearPt;
  ray.direction = glm::normalize(farPt - nearPt);
  return ray;
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& s) const {
  CameraRay ray = ScreenPointToRay(glm::vec2(s));
  // s.z is a distance along the camera's forward, not along the ray.
  glm::vec3 fwd = transform()->forward();
  float along = glm::dot(ray.direction, fwd);
  glm::vec3 camPos = transform()->position();
  // Lengthens the step so that its forward part equals s.z: for a ray 60 degrees off the axis
  // along is 0.5, and s.z = 10 gives t = 20. This makes the method the inverse of
  // WorldToScreenPoint, whose z is the same forward depth.
  float t = along > 1e-6f ? s.z / along : s.z;
  return camPos + ray.direction * t;
}

// ---- mesh renderer ---------------------------------------------------------------------------

Material* MeshRenderer::material() {
  // The copy is made on the first call and made anew once sharedMaterial points elsewhere. That
  // replaces the previous copy, so callers should not hold on to the returned pointer.
  if (!ownMaterial_ || ownSource_ != sharedMaterial) {
    ownMaterial_ = sharedMaterial ? sharedMaterial->Clone() : std::make_shared<Material>();
    ownSource_ = sharedMaterial;
  }
  return ownMaterial_.get();
}

std::shared_ptr<Material> MeshRenderer::drawMaterial() const {
  // Assigning a new shared material after taking an own copy goes back to sharing.
  return ownMaterial_ && ownSource_ == sharedMaterial ? ownMaterial_ : sharedMaterial;
}

Bounds MeshRenderer::worldBounds() const {
  Bounds out;
  if (!mesh) {
    // Without a mesh the box shrinks to a point at the object's position.
    out.min = out.max = transform()->position();
    return out;
  }
  const Bounds& b = mesh->bounds();
  glm::mat4 m = transform()->localToWorldMatrix();
  glm::vec3 c = glm::vec3(m * glm::vec4(b.center(), 1.f));
  glm::vec3 e = b.size() * 0.5f;
  // Extent of a transformed box: sum of the absolute axis columns.
  glm::vec3 ext = glm::abs(glm::vec3(m[0])) * e.x + glm::abs(glm::vec3(m[1])) * e.y +
                  glm::abs(glm::vec3(m[2])) * e.z;
  // The result encloses the rotated box and can be larger than it: half extents of 1 turned 45
  // degrees about Y give about 1.414 in x and z.
  out.min = c - ext;
  out.max = c + ext;
  return out;
}

void MeshRenderer::OnEnable() { AddOnce(g_renderers, this); }
void MeshRenderer::OnDisable() {
  auto it = std::find(g_renderers.begin(), g_renderers.end(), this);
  if (it != g_renderers.end()) {
    *it = g_renderers.back();  // order does not matter: the renderer sorts
    g_renderers.pop_back();
  }
}
const std::vector<MeshRenderer*>& MeshRenderer::all() { return g_renderers; }

// ---- light -----------------------------------------------------------------------------------

glm::vec3 Light::direction() const { return glm::normalize(transform()->forward()); }
// The light that has been enabled longest counts as the sun; erase keeps the order of the others,
// so the next oldest follows it.
Light* Light::sun() { return g_lights.empty() ? nullptr : g_lights.front(); }
void Light::OnEnable() { AddOnce(g_lights, this); }
void Light::OnDisable() { std::erase(g_lights, this); }

// Fog starts switched off but with distances filled in, so setting fog alone gives a range from 60
// to 300.
void RenderSettings::Reset() {
  ambientLight = Color(0.42f, 0.45f, 0.52f, 1.f);
  fog = false;
  fogColor = Color(0.72f, 0.82f, 0.92f, 1.f);
  fogStartDistance = 60.f;
  fogEndDistance = 300.f;
  skyColor = Color(0.53f, 0.74f, 0.93f, 1.f);
  skyGradient = false;
  skyHorizonColor = Color(0.86f, 0.92f, 0.98f, 1.f);
  cloudCover = 0.f;
  cloudHeight = 450.f;
}

}  // namespace pelangi
