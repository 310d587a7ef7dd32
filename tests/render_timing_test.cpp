// The renderer's time per pass (Renderer::SetPassTiming): off, the stats carry none; on, each
// pass drawn has a CPU time, the passes fit inside the frame, and the GPU times of an earlier
// frame arrive without being waited for. Offscreen OpenGL, no display needed. (The fixture is
// named with the other drawing suites, which the checked build runs with leak checking off.)
#include <gtest/gtest.h>

#include <numeric>

#include "content/scenes/render_demo/render_demo.h"
#include "platform/engine.h"
#include "tests/support/offscreen.h"

namespace pelangi {
namespace {

class RenderTest : public testing::OffscreenTest<320, 180> {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    MakeCamera({0.f, 3.f, -10.f}, {0.f, 0.f, 0.f});
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({50.f, 30.f, 0.f});
    sun->AddComponent<Light>();
    RenderSettings::skyGradient = true;  // the sky pass draws
    Thing("Box", {0.f, 1.f, 0.f}, glm::vec3(2.f), [](Material&) {});
    Thing("Sea", {0.f, -0.5f, 0.f}, {30.f, 0.2f, 30.f}, [](Material& m) { m.water = true; });
    Thing("Glass", {-2.f, 1.f, -3.f}, glm::vec3(1.f), [](Material& m) {
      m.transparent = true;
      m.color.a = 0.5f;
    });
    Renderer::SetRenderScale(0.5f);  // the stretch pass draws
  }
  void TearDown() override {
    Renderer::SetPassTiming(false);
    OffscreenTest::TearDown();
  }
  static void Thing(const char* name, glm::vec3 at, glm::vec3 size, void (*dress)(Material&)) {
    auto m = std::make_shared<Material>();
    m->color = Color(0.6f, 0.5f, 0.4f, 1.f);
    dress(*m);
    Box(name, at, size, m);
  }
};

TEST_F(RenderTest, PassTimesOnlyWhenAskedAndWithinTheFrame) {
  Draw();
  {
    const RenderStats& s = Renderer::stats();
    EXPECT_FALSE(s.passTiming);
    EXPECT_EQ(s.frameCpuMs, 0.f);
    for (int p = 0; p < kRenderPassCount; ++p) EXPECT_EQ(s.passCpuMs[p], 0.f) << RenderPassName(RenderPass(p));
  }

  Renderer::SetPassTiming(true);
  // GPU results come a frame or more later, when the driver has them: wait for that event.
  const bool timerQueries = Renderer::glInfo().find(" ES ") == std::string::npos;
  for (int frame = 0; frame < 300; ++frame) {
    Draw();  // its read-back is timed as the present pass
    if (!timerQueries || Renderer::stats().gpuFramesBehind >= 0) break;
  }
  const RenderStats& s = Renderer::stats();
  ASSERT_TRUE(s.passTiming);
  EXPECT_GT(s.frameCpuMs, 0.f);
  float inside = 0.f;
  for (int p = 0; p < kRenderPassCount; ++p) {
    SCOPED_TRACE(RenderPassName(RenderPass(p)));
    EXPECT_GE(s.passCpuMs[p], 0.f);
    if (RenderPass(p) != RenderPass::kPresent) inside += s.passCpuMs[p];
  }
  // Every pass here drew something, so each took some time; together they fit in the frame.
  for (RenderPass p : {RenderPass::kShadow, RenderPass::kOpaque, RenderPass::kSky, RenderPass::kWater,
                       RenderPass::kTransparent, RenderPass::kStretch, RenderPass::kInterface}) {
    EXPECT_GT(s.passCpuMs[int(p)], 0.f) << RenderPassName(p);
  }
  EXPECT_LE(inside, s.frameCpuMs * 1.001f);
  if (timerQueries) {
    ASSERT_GE(s.gpuFramesBehind, 1) << "no GPU times within 300 frames";
    for (int p = 0; p < kRenderPassCount; ++p) {
      SCOPED_TRACE(RenderPassName(RenderPass(p)));
      if (RenderPass(p) == RenderPass::kPresent) EXPECT_EQ(s.passGpuMs[p], -1.f);
      else EXPECT_GE(s.passGpuMs[p], 0.f);
    }
    EXPECT_GT(s.passGpuMs[int(RenderPass::kOpaque)], 0.f);
  }

  Renderer::SetPassTiming(false);
  Draw();
  EXPECT_FALSE(Renderer::stats().passTiming);
  EXPECT_EQ(Renderer::stats().passCpuMs[int(RenderPass::kOpaque)], 0.f);
}

}  // namespace
}  // namespace pelangi
