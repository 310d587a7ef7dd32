// One physics step of a busy town: 16 driven vehicles, 16 walking characters and the town's
// static colliders (a triangle-mesh ground, building blocks, kerbs, lamp posts, trigger zones).
//   build-*/physics_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/vehicle_physics.h"

using namespace pelangi;

namespace {

constexpr float kStep = 0.02f;
constexpr int kBlocks = 12;        // 12 x 12 blocks
constexpr float kBlock = 40.f;     // block pitch, metres (30 m buildings, 10 m streets)

// Walks in a circle at walking pace, the way the character controller drives its body.
struct CircleWalker : Behaviour {
  float phase = 0.f;
  void OnPhysicsStep() override {
    phase += kStep * 0.4f;
    auto* rb = GetComponent<Rigidbody>();
    glm::vec3 v = rb->velocity();
    rb->SetVelocity({std::cos(phase) * 1.6f, v.y, std::sin(phase) * 1.6f});
  }
};

void BuildTown() {
  // Ground: one mesh of 10 m cells over the whole town.
  const int cells = int(kBlocks * kBlock / 10.f);
  const float half = kBlocks * kBlock * 0.5f;
  auto ground = std::make_shared<Mesh>();
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      ground->positions.push_back({-half + x * 10.f, 0.f, -half + z * 10.f});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      uint32_t i = uint32_t(z * (cells + 1) + x), r = uint32_t(cells + 1);
      ground->indices.insert(ground->indices.end(), {i, i + r, i + 1, i + 1, i + r, i + r + 1});
    }
  GameObject::Create("Ground")->AddComponent<MeshCollider>()->SetMesh(ground);

  for (int bz = 0; bz < kBlocks; ++bz)
    for (int bx = 0; bx < kBlocks; ++bx) {
      const glm::vec3 c(-half + (bx + 0.5f) * kBlock, 0.f, -half + (bz + 0.5f) * kBlock);
      GameObject* house = GameObject::Create("House");
      house->transform()->SetPosition(c + glm::vec3(0, 6, 0));
      house->AddComponent<BoxCollider>()->SetSize({26, 12, 26});
      for (int side = 0; side < 4; ++side) {  // kerbs around the block
        GameObject* kerb = GameObject::Create("Kerb", house->transform());
        const bool alongX = side < 2;
        const float off = side % 2 ? 14.5f : -14.5f;
        kerb->transform()->SetLocalPosition(alongX ? glm::vec3(0, -5.9f, off)
                                                   : glm::vec3(off, -5.9f, 0));
        kerb->AddComponent<BoxCollider>()->SetSize(alongX ? glm::vec3(30, 0.2f, 1)
                                                          : glm::vec3(1, 0.2f, 30));
      }
      GameObject* lamp = GameObject::Create("Lamp");
      lamp->transform()->SetPosition(c + glm::vec3(15.5f, 2.5f, 15.5f));
      auto* post = lamp->AddComponent<CapsuleCollider>();
      post->SetRadius(0.15f);
      post->SetHeight(5.f);
      if ((bx + bz) % 7 == 0) {  // fuel stations, pick-up points and the like
        GameObject* zone = GameObject::Create("Zone");
        zone->tag = "POM";
        zone->transform()->SetPosition(c + glm::vec3(0, 1, 17));
        auto* box = zone->AddComponent<BoxCollider>();
        box->SetSize({8, 2, 4});
        box->SetTrigger(true);
      }
    }
}

VehiclePhysics* BuildCar(const glm::vec3& pos) {
  ConstructionScope scope;
  GameObject* car = GameObject::Create("Car");
  car->tag = "Car";
  car->transform()->SetPosition(pos);
  auto* body = car->AddComponent<BoxCollider>();
  body->SetSize({1.8f, 0.7f, 4.2f});
  body->SetCenter({0, 0.8f, 0});
  GameObject* door = GameObject::Create("DoorZone", car->transform());
  door->tag = "BikeTrigger";
  door->transform()->SetLocalPosition({-1.5f, 1, 0});
  auto* zone = door->AddComponent<BoxCollider>();
  zone->SetSize({1.2f, 2, 2});
  zone->SetTrigger(true);
  auto* vp = car->AddComponent<VehiclePhysics>();
  vp->tuning = VehiclePreset::Car();
  for (int i = 0; i < 4; ++i) {
    GameObject* wc = GameObject::Create("WheelCollider", car->transform());
    wc->transform()->SetLocalPosition({i % 2 ? 0.8f : -0.8f, 0.6f, i < 2 ? 1.3f : -1.3f});
    GameObject* model = GameObject::Create("Wheel", car->transform());
    Wheel w;
    w.wheelCollider = wc->AddComponent<WheelCollider>();
    w.wheelTransform = model->transform();
    w.steer = i < 2;
    w.drive = i >= 2;
    w.handbrake = i >= 2;
    vp->wheels.push_back(w);
  }
  return vp;
}

void BuildTraffic() {
  const float half = kBlocks * kBlock * 0.5f;
  for (int i = 0; i < 16; ++i) {
    // Cars on the street crossings, circling; walkers on the pavements.
    const float x = -half + kBlock * float(1 + (i % 4) * 3), z = -half + kBlock * float(1 + (i / 4) * 3);
    VehiclePhysics* vp = BuildCar({x, 0.1f, z});
    vp->throttleInput = 0.35f;
    vp->steerInput = 0.6f;
    GameObject* w = GameObject::Create("Student");
    w->tag = "Player";
    w->transform()->SetPosition({x + 6.f, 0.05f, z + 6.f});
    auto* cap = w->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.3f);
    cap->SetHeight(1.7f);
    cap->SetCenter({0, 0.85f, 0});
    auto* rb = w->AddComponent<Rigidbody>();
    rb->SetMass(60.f);
    rb->SetFreezeRotation(true);
    w->AddComponent<CircleWalker>()->phase = float(i);
  }
}

void BM_PhysicsStepBusyTown(benchmark::State& state) {
  Engine::Reset();
  BuildTown();
  BuildTraffic();
  for (int i = 0; i < 150; ++i) Engine::StepFrame(kStep);  // settle and get moving
  for (auto _ : state) Engine::StepFrame(kStep);
  state.counters["bodies"] = double(Physics::bodyCount());
  state.counters["colliders"] = double(Physics::colliderCount());
  Engine::Reset();
}
BENCHMARK(BM_PhysicsStepBusyTown)->Unit(benchmark::kMicrosecond);

// The same town with nothing moving: the cost of the static colliders alone.
void BM_PhysicsStepEmptyTown(benchmark::State& state) {
  Engine::Reset();
  BuildTown();
  for (int i = 0; i < 10; ++i) Engine::StepFrame(kStep);
  for (auto _ : state) Engine::StepFrame(kStep);
  Engine::Reset();
}
BENCHMARK(BM_PhysicsStepEmptyTown)->Unit(benchmark::kMicrosecond);

}  // namespace
