#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "shell/showroom_camera.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

constexpr float kDt = 1.f / 60.f;

class ShowroomCameraTest : public testing::EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    Input::Reset();
  }
  // The camera 5 m in front of the spot, looking at it from 10 degrees above.
  CameraMenu* Make(bool autoRotate = false) {
    GameObject* spot = GameObject::Create("SpawnPointCar");
    spot->transform()->SetPosition({0.f, 1.f, 0.f});
    GameObject* cam = GameObject::Create("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform()->SetEulerAngles({10.f, 30.f, 0.f});
    auto* orbit = cam->AddComponent<CameraMenu>();
    orbit->SpawnPointCar = spot->transform();
    orbit->AutoRotate = autoRotate;
    Frames(1, kDt);
    return orbit;
  }
  static float Distance(CameraMenu* m) {
    return glm::length(m->transform()->position() - m->target->position());
  }
  // One finger from a to b in steps frames, then lifted.
  static void Drag(glm::vec2 a, glm::vec2 b, int steps = 10) {
    Input::InjectTouchDown(0, a);
    Frames(1, kDt);
    for (int i = 1; i <= steps; ++i) {
      Input::InjectTouchMove(0, a + (b - a) * (float(i) / float(steps)));
      Frames(1, kDt);
    }
    Input::InjectTouchUp(0, b);
    Frames(1, kDt);
  }
};

TEST_F(ShowroomCameraTest, StartsFromTheCameraAndOrbitsTheSpot) {
  CameraMenu* m = Make();
  EXPECT_EQ(m->target.get(), GameObject::Find("SpawnPointCar")->transform());
  EXPECT_NEAR(m->rotationYAxis, 30.f, 1e-3f);
  EXPECT_NEAR(m->rotationXAxis, 10.f, 1e-3f);
  EXPECT_FLOAT_EQ(m->lerpDistance, 5.f);
  EXPECT_NEAR(Distance(m), 5.f, 1e-3f);
  // Looking at the spot from behind the orientation.
  const glm::vec3 toSpot = glm::normalize(m->target->position() - m->transform()->position());
  EXPECT_NEAR(glm::dot(toSpot, m->transform()->forward()), 1.f, 1e-4f);
}

TEST_F(ShowroomCameraTest, DragTurnsWithMomentumAndPitchStaysWithinLimits) {
  CameraMenu* m = Make();
  Drag({400, 360}, {700, 360});
  const float turned = m->rotationYAxis - 30.f;
  EXPECT_GT(turned, 1.f) << "a drag to the right turns the yaw up";
  const float peak = m->velocityX;
  Frames(1, kDt);
  EXPECT_GT(m->rotationYAxis - 30.f, turned) << "momentum carries on after the finger lifts";
  RunFor(6.f, kDt);
  EXPECT_LT(m->velocityX, peak * 1e-4f) << "and dies away without automatic orbit";
  const float stopped = m->rotationYAxis;
  Frames(30, kDt);
  EXPECT_NEAR(m->rotationYAxis, stopped, 0.01f);

  struct Case {
    glm::vec2 from, to;
    float pitch;
  } cases[] = {
      {{640, 200}, {640, 700}, 0.f},   // finger up: pitch down to level, never below
      {{640, 700}, {640, 100}, 50.f},  // finger down: the view climbs to 50, never above
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) Drag(c.from, c.to);
    RunFor(2.f, kDt);
    EXPECT_FLOAT_EQ(m->rotationXAxis, c.pitch);
    EXPECT_NEAR(m->transform()->eulerAngles().x, c.pitch, 0.01f);
  }
}

TEST_F(ShowroomCameraTest, DragStartingOnAButtonDoesNotTurn) {
  CameraMenu* m = Make();
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Button* b = Widgets::CreateButton("Play", canvas->transform(), "PLAY");
  b->rectTransform()->SetRect({0.5f, 0.5f}, {0.f, 0.f}, {400.f, 200.f});  // x 440..840, y 260..460
  Frames(1, kDt);
  Drag({500, 360}, {780, 360});
  RunFor(1.f, kDt);
  EXPECT_NEAR(m->rotationYAxis, 30.f, 1e-3f);
  Drag({100, 600}, {380, 600});  // beside the button it turns
  EXPECT_GT(m->rotationYAxis, 31.f);
}

TEST_F(ShowroomCameraTest, PinchDrivesTheDistanceToALimit) {
  struct Case {
    const char* what;
    bool nearView;  // after TombolCameraCar
    float apartFrom, apartTo;
    float limit;
  } cases[] = {
      {"apart: in to the nearest", false, 100, 580, 3.f},
      {"together: out to the farthest", false, 580, 100, 15.f},
      {"near view apart", true, 100, 580, 10.f},
      {"near view together", true, 580, 100, 17.f},
  };
  for (const Case& c : cases) {
    Engine::Reset();
    Input::Reset();
    CameraMenu* m = Make();
    if (c.nearView) {
      m->TombolCameraCar();
      EXPECT_FLOAT_EQ(m->distance, 14.f) << c.what;
    }
    // The fingers move a little every frame for four seconds; each moving frame eases the
    // distance toward the limit.
    const int frames = 240;
    Input::InjectTouchDown(0, {640 - c.apartFrom / 2, 360});
    Input::InjectTouchDown(1, {640 + c.apartFrom / 2, 360});
    Frames(1, kDt);
    for (int i = 1; i <= frames; ++i) {
      const float half = (c.apartFrom + (c.apartTo - c.apartFrom) * float(i) / float(frames)) / 2;
      Input::InjectTouchMove(0, {640 - half, 360});
      Input::InjectTouchMove(1, {640 + half, 360});
      Frames(1, kDt);
    }
    EXPECT_GE(m->distance, m->distanceMin) << c.what;
    EXPECT_LE(m->distance, m->distanceMax) << c.what;
    EXPECT_NEAR(m->distance, c.limit, 0.01f) << c.what;
    Input::InjectTouchUp(0, {0, 0});
    Input::InjectTouchUp(1, {0, 0});
    RunFor(4.f, kDt);
    EXPECT_NEAR(Distance(m), m->distance, 0.05f) << c.what;
  }
}

TEST_F(ShowroomCameraTest, AutoRotateKeepsTheViewMoving) {
  CameraMenu* m = Make(true);
  RunFor(3.f, kDt);
  // Pulled toward 0.2 and damped toward 0 by the same factor: it settles at half.
  EXPECT_NEAR(m->velocityX, m->orbitingSpeed * (1.f - 2.f * kDt) / (2.f - 2.f * kDt), 1e-3f);
  const float yaw = m->rotationYAxis;
  Frames(10, kDt);
  EXPECT_GT(m->rotationYAxis, yaw + 0.5f);
}

TEST_F(ShowroomCameraTest, TurnsAwayAndBackInTwoDegreeSteps) {
  GameObject* pivot = GameObject::Create("Pivot");
  auto* r = pivot->AddComponent<CameraRotate>();
  auto yaw = [&] {
    float y = pivot->transform()->localEulerAngles().y;
    return y > 180.f ? y - 360.f : y;
  };
  Frames(1, kDt);
  // Each case: the turns started, with the frames run after each, and the yaw at the end.
  struct Step {
    void (CameraRotate::*turn)();
    int frames;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    float yawAfterFirst, end;
  } cases[] = {
      {"right held, let go", {{&CameraRotate::KeKanan, 25}, {&CameraRotate::NoKanan, 25}}, 40.f, 0.f},
      {"left held, let go", {{&CameraRotate::KeKiri, 25}, {&CameraRotate::NoKiri, 25}}, -40.f, 0.f},
      // Let go after 5 frames: the two turns step against each other until the away turn ends,
      // then the back turn finishes alone.
      {"let go early", {{&CameraRotate::KeKanan, 5}, {&CameraRotate::NoKanan, 25}}, 12.f, 0.f},
      // Two away turns, one back: the back turn ends after its 20 steps, short of 0.
      {"pressed twice",
       {{&CameraRotate::KeKanan, 0}, {&CameraRotate::KeKanan, 25}, {&CameraRotate::NoKanan, 25}},
       2.f, 40.f},
  };
  for (const Case& c : cases) {
    pivot->transform()->SetLocalEulerAngles({0.f, 0.f, 0.f});
    for (size_t i = 0; i < c.steps.size(); ++i) {
      (r->*c.steps[i].turn)();
      EXPECT_TRUE(r->isRotating) << c.what;
      Frames(c.steps[i].frames, kDt);
      if (i == 0) EXPECT_NEAR(yaw(), c.yawAfterFirst, 0.01f) << c.what;
    }
    EXPECT_NEAR(yaw(), c.end, 0.01f) << c.what;
    EXPECT_FALSE(r->isRotating) << c.what;
  }

  // Already at 0: a back turn does nothing.
  pivot->transform()->SetLocalEulerAngles({0.f, 0.f, 0.f});
  r->NoKiri();
  Frames(3, kDt);
  EXPECT_NEAR(yaw(), 0.f, 1e-4f);
  EXPECT_FALSE(r->isRotating);
}

}  // namespace
}  // namespace pelangi
