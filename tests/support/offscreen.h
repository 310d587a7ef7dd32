// The fixture of the drawing suites: one offscreen OpenGL window of Width x Height for the whole
// suite (no display needed), a clean engine with default render settings for each test, and the
// frame read back by Draw().
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  static inline std::unique_ptr<Window> window_;
  std::vector<uint8_t> pixels_;
};

}  // namespace pelangi::testing
