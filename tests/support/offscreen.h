// The fixture of the drawing suites: one offscreen OpenGL window of Width x Height for the whole
// suite (no display needed), a clean engine with default render settings for each test, and the
// frame read back by Draw().
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/scenes/render_demo/render_demo.h"
#include "platform/app/window.h"
#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi::testing {

template <int Width, int Height>
class OffscreenTest : public EngineTest {
 protected:
  static constexpr int kW = Width, kH = Height;

  static void SetUpTestSuite() {
    Window::Options o;
    o.width = kW;
    o.height = kH;
    o.offscreen = true;
    std::string error;
    window_ = Window::Open(o, error);
    ASSERT_NE(window_, nullptr) << error;
  }
  static void TearDownTestSuite() { window_.reset(); }
  void SetUp() override {
    ASSERT_NE(window_, nullptr);
    EngineTest::SetUp();
    RenderSettings::Reset();
    Input::SetScreenSize(kW, kH);
    // Drawing tests read exact pixels along edges; the edge smoothing's own tests turn it on.
    Renderer::SetAntiAliasing(AntiAliasing::Off);
  }
  void TearDown() override {
    Renderer::SetRenderScale(1.f);
    Renderer::SetAntiAliasing(Renderer::kDefaultAntiAliasing);
    RenderSettings::Reset();
    EngineTest::TearDown();
  }

  // Draws one frame and reads it back.
  void Draw() {
    Engine::StepFrame(1.f / 60.f);
    int w = 0, h = 0;
    ASSERT_TRUE(Renderer::ReadPixels(pixels_, w, h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
  }
  // The pixel at x, y from the top-left of the last frame drawn.
  Color At(int x, int y) const {
    const uint8_t* p = &pixels_[(size_t(y) * kW + size_t(x)) * 4];
    return Color(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1.f);
  }

  // The "Main Camera" at pos, looking at target.
  static Camera* MakeCamera(glm::vec3 pos, glm::vec3 target) {
    GameObject* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->SetPosition(pos);
    go->transform()->LookAt(target);
    return go->AddComponent<Camera>();
  }
  // A box of size centred at pos.
  static MeshRenderer* Box(const char* name, glm::vec3 pos, glm::vec3 size, std::shared_ptr<Material> mat) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(pos);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = content::DemoBox(size);
    r->sharedMaterial = std::move(mat);
    return r;
  }
  // A straight shadow edge at 17 degrees to the shadow map's texels, seen from close by: the sun
  // straight down, white ground, and a slab above the camera (out of its view) whose +X edge
  // passes over the origin.
  static void ShadowEdgeScene() {
    MakeCamera({0, 3, -0.4f}, {0, 0, 0});
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({90, 0, 0});
    sun->AddComponent<Light>()->shadowStrength = 1.f;
    auto white = std::make_shared<Material>();
    Box("Ground", {0, -0.1f, 0}, {30, 0.2f, 30}, white)->castShadows = false;
    const glm::quat turn = EulerToQuat({0.f, 17.f, 0.f});
    MeshRenderer* slab = Box("Slab", glm::vec3(0, 5, 0) - turn * glm::vec3(2.f, 0, 0), {4, 0.1f, 4}, white);
    slab->transform()->SetRotation(turn);
  }

  static inline std::unique_ptr<Window> window_;
  std::vector<uint8_t> pixels_;
};

}  // namespace pelangi::testing
