// The vehicle models behind the templates: what one model is made of (meshes, materials, the
// points a driver and the camera use, the wheels, the handling), the builders of car and bike
// bodies, and the line-up of six, each built once and shared by every copy.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "content/templates/vehicle_mods.h"
#include "content/templates/vehicles.h"
#include "platform/engine.h"
#include "platform/vehicle_physics.h"

namespace pelangi::content::vehicle_model {

inline Color Rgb(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }

// Everything one vehicle model is made of, built once and shared by every copy.
struct Model {
  std::shared_ptr<Mesh> body, glass, details, steer, tyre, rim;
  std::shared_ptr<Material> bodyMat, glassMat, detailMat, plateMat;
  std::shared_ptr<Mesh> plate;
  std::shared_ptr<Texture2D> livery;  // the vehicle's own paint (the body material's texture)
  Color bodyColor{1.f};
  BodyFrame frame;                    // what the body-kit parts are fitted to
  glm::vec3 rimScale{1.f};            // rim meshes are one unit across; this fits them
  struct WheelSpot {
    const char* suffix;  // "FL", "FR", "RL", "RR" (cars); "F", "R" (bikes)
    glm::vec3 pos;       // wheel centre at rest
    bool front;
  };
  std::vector<WheelSpot> wheels;
  float wheelRadius = 0.35f;
  glm::vec3 colliderCenter{0.f}, colliderSize{1.f};
  glm::vec3 seat{0.f}, drop{0.f}, door{0.f}, doorSize{1.4f, 2.f, 2.2f};
  glm::vec3 steerPos{0.f}, steerEuler{0.f};
  glm::vec3 rightHand{0.f}, leftHand{0.f}, rightFoot{0.f}, leftFoot{0.f};
  glm::vec3 driverCam{0.f}, centerView{0.f};
  glm::vec3 plateFront{0.f}, plateRear{0.f};
  float labelHeight = 2.f;
  float viewDistance = 7.f, viewHeight = 2.8f;
  VehicleTuning tuning;
};

struct CarShape {
  float length, width;
  std::vector<glm::vec2> lower, cabin;  // side outlines (z, y): body below the windows, glass
  float roofY, roofFront, roofBack;     // the roof panel over the glass
  float wheelRadius, frontAxle, rearAxle, track;
  float seatZ, seatY;                   // driver's hips
  float lightY;
};

struct BikeShape {
  float length;
  float wheelRadius, frontAxle, rearAxle;
  float seatZ, seatY;  // rider's hips
  float barZ, barY;    // handlebar centre
  bool scooter;
};

// The bodies (vehicle_bodies.cpp).
void BuildCar(Model& m, const CarShape& s, const VehicleLook& look);
void BuildBike(Model& m, const BikeShape& s, const VehicleLook& look);
std::shared_ptr<Mesh> PlateMesh(bool bike);  // the number plate of a bike or a car
std::shared_ptr<Material> MakeMaterial(const std::string& name, const Color& c);

// The line-up (vehicle_lineup.cpp).
const std::vector<VehicleLook>& Looks();
std::shared_ptr<Model> ModelFor(int index);  // built on first use
void ForgetModels();                         // the next use builds fresh meshes and materials

}  // namespace pelangi::content::vehicle_model
