// Things to do in town: passenger and parcel jobs on the town's zones, and the fuel tank.
//
// One job is on offer at a time. A passenger waits at the bus stop ("Penumpang"): stop the
// vehicle there and a student of the roster gets in beside the driver; a parcel waits at the
// "Pickup" counter and is loaded when the vehicle stops there. Either way a destination (a house,
// or "Finish" for parcels) is shown in the world and on the minimap with a time limit; stopping
// there pays coins by the time left and by how smoothly it was driven (every hard impact costs),
// with a bonus for arriving with fuel to spare. Arriving late pays nothing. A job can be
// cancelled (an offer skipped); a new one is offered after each.
//
// Fuel runs down with the distance driven and only matters for that bonus: an empty tank never
// stops a vehicle. Stopping in the "POM" zone fills it, with a short refuel animation on screen.
//
// Everything here is the player's own: online too, the passenger and the parcel are local
// objects (no room object), so no other player changes them; the others only see who sits beside
// the driver, through the vehicle's JobRide (character/job_ride.h). Coins are paid into the purse
// (shell/coins.h), under "Coins".
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class ButtonManager;

// On a passenger student: walks to the vehicle, then sits beside the driver, pinned to the seat
// every frame, in the driving pose with hands and feet on the limb targets.
class JobPassenger : public Behaviour {
 public:
  Ref<Animator> animator;
  Ref<Transform> seat;  // on the vehicle
  Ref<Transform> rightHand, leftHand, rightFoot, leftFoot;
  glm::vec3 walkFrom{0.f};
  float walkSeconds = 1.2f;
  bool seated = false;

  int executionOrder() const override { return ExecutionOrder::kCamera - 1; }
  void OnFrame() override;
  void OnAnimatorIK(int layer) override;

 private:
  float walked_ = 0.f;
};

// Seats passenger beside the driver of vehicle (behind the rider on a two-wheeler), on seat and
// limb points built from the vehicle's own; rig receives the points' holder, a child of the
// vehicle. Null when the vehicle has no seat points.
JobPassenger* SeatPassengerBeside(GameObject* vehicle, GameObject* passenger, Ref<GameObject>& rig);

class TownJobs : public Behaviour {
 public:
  enum class Kind { Passenger, Parcel };
  enum class Stage { Offered, Boarding, Carrying, Result };
  struct Destination {
    std::string name;  // shown on the card
    glm::vec3 at{0.f};
  };

  // Scene values.
  Ref<ButtonManager> buttons;                          // its characterManager is the player
  Ref<Transform> passengerZone, pickupZone, fuelZone;  // the "Penumpang", "Pickup", "POM" zones
  std::vector<Destination> houses;                     // where passengers go, and parcels too
  Destination finish;                                  // parcels only
  Ref<GameObject> marker;                    // the world and minimap marker of the current target
  std::vector<Template> passengers;          // the roster the passengers come from
  std::shared_ptr<Template> parcelTemplate;  // the parcel a delivery carries
  Ref<Text> title, detail, timer, coinsText, fuelText;
  Ref<Image> fuelFill;            // fill amount = fuel
  Ref<GameObject> cancelButton;   // TombolCancelJob
  Ref<GameObject> refuelPanel;    // shown while refuelling
  Ref<Image> refuelFill;          // the refuel animation's bar
  Ref<RectTransform> refuelDrop;  // a drop falling from the nozzle

  // Tuning.
  float stopSpeedMs = 1.f;     // a vehicle slower than this has stopped
  float arriveRadius = 9.f;    // metres from the destination
  float pickupRadius = 10.f;   // metres from the passenger or parcel zone
  float cruiseMs = 7.f;        // the time limit allows this average speed...
  float spareSeconds = 20.f;   // ...plus this
  float impactVolume = 0.35f;  // an impact at least this loud (VehicleSounds) counts as hard
  float resultSeconds = 3.f;   // the result stays this long before the next offer
  float fuelPerMetre = 1.f / 2500.f;
  float refuelPerSecond = 0.25f;
  float bonusFuel = 0.25f;  // the fuel bonus needs at least this much left

  // State, read by the interface and tests.
  float fuel = 0.6f;  // 0..1
  bool refuelling = false;
  Kind kind = Kind::Passenger;
  Stage stage = Stage::Offered;
  Destination destination;
  float timeLimit = 0.f, timeLeft = 0.f;
  int hardImpacts = 0;
  int lastPay = -1;  // coins of the last finished job, -1 before any
  int jobsDone = 0;

  static int Coins();  // the stored total (Coins::Balance of shell/coins.h, kept for callers)

  void TombolCancelJob();  // cancels the job in hand, or skips the offer

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  GameObject* Vehicle() const;  // the vehicle the player drives, or null
  void Offer(Kind k);
  void StartCarrying();
  void Arrive();
  void ShowResult(const std::string& head, const std::string& line);
  void ClearCargo();
  void PlaceMarker(const glm::vec3& at, bool shown, bool ring);
  void Refresh();
  void UpdateFuel(GameObject* vehicle);

  Ref<GameObject> passenger_, leaving_, parcel_, seatRig_, boardedVehicle_;
  Ref<Component> sounds_;  // the boarded vehicle's VehicleSounds
  int impactsSeen_ = 0;
  int nextHouse_ = 0;
  int nextStudent_ = 1;
  int passengerStudent_ = -1;  // the roster index of the waiting or seated passenger
  float resultLeft_ = 0.f;
  float offeredDistance_ = 0.f;
  Kind nextKind_ = Kind::Parcel;
  glm::vec3 lastVehiclePos_{0.f};
  bool haveLastPos_ = false;
  float refuelAnim_ = 0.f;
};

}  // namespace pelangi
