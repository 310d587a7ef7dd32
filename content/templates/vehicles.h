// The vehicles a student can spawn: four cars and two motorbikes, built from code.
//
// Each is a Template registered as "Vehicles/<name>" (names in the order the vehicle panel
// lists them) with a thumbnail Sprite under the same path. The tree of every vehicle:
//
//   <name>            tag "Car": body collider, Rigidbody, VehiclePhysics (parking brake on),
//                     NetworkView, VehicleNetwork, VehicleInput, VehicleAudio, VehicleSounds,
//                     VehicleView, PlayerManager (motorbikes: SideStand too)
//     Body            the livery slot: the body's renderer with the template's body material
//     Glass, Details  windows and lights; trim, seats, lamps (one shared material)
//     Steer           the steering wheel or the handlebars
//     DriverCam, CenterView          the driver's eyes, the follow camera's look point
//     SitPoint, DropPoint            where the student sits, where it stands after getting off
//     RightHandTarget, LeftHandTarget, RightFootTarget, LeftFootTarget    the driving pose
//     DoorSensor      trigger, tag "BikeTrigger", SensorComponent naming the vehicle
//     Audio           the engine loop (AudioSource)
//       Effects, Squeal   impacts, horn and doors (one-shots); the tyre squeal loop
//     Mods            body-kit variants go here ("Mods/FrontBumper_3"); <Key>Mount children
//                     mark where each part group sits
//     PlateFront, PlateRear          number plates (a world-space text each)
//     NameLabel       the vehicle's name over it, facing the camera
//     WheelCollider_FL ...            physics wheels; Wheel_FL ... the visible wheels, each
//       RimsFL ...                    with its rim (front left, front right, rear left, rear right)
// Motorbikes have two wheels (front, rear) and rims RimsF, RimsR, and a SideStand model shown
// while they rest on it.
//
// The part of a template name from its seventh character on is its number (Mobil_0 is 0), so
// the customization state reads a distinct vehicle id from every name.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "content/assets/meshes.h"
#include "platform/engine.h"

namespace pelangi::content {

struct VehicleLook {
  std::string name;   // template name, e.g. "Mobil_0"
  std::string label;  // shown to the player, e.g. "Hatchback"
  bool motorbike = false;
  Color body;         // paint
};

int VehicleCount();
const VehicleLook& VehicleLookAt(int index);  // in panel order; clamped
std::string VehicleResourcePath(int index);   // "Vehicles/<name>"
Template VehicleTemplate(int index);
// The materials every copy of a vehicle shares (a livery painted on them shows on all copies)
// and the vehicle's own paint.
std::shared_ptr<Material> VehicleBodyMaterial(int index);
std::shared_ptr<Material> VehicleGlassMaterial(int index);
std::shared_ptr<Texture2D> VehicleLivery(int index);
// The drawn parts of a vehicle standing parked, in its own frame (front along +Z, wheels on
// y = 0), vertex-coloured for one static batch: the body in `paint`, the glass an opaque tint,
// details, a bike's handlebar, the wheels (a plain disc for each rim) and the plates. Nothing else of the template.
std::vector<MeshPart> VehicleParkedParts(int index, const Color& paint);
// Its walk-against box in the same frame: centre and size.
void VehicleParkedBox(int index, glm::vec3& centre, glm::vec3& size);
// Software-drawn three-quarter view on a transparent background, size x size.
std::shared_ptr<Sprite> VehicleThumbnail(int index, int size = 128);

void RegisterVehicles();

}  // namespace pelangi::content
