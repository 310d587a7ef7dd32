/*
 * Runs the job cycle as a state machine stepped once a frame by OnFrame. Offer picks a destination
 * and sets out the waiting passenger; stopping near the zone loads the cargo, and StartCarrying
 * starts the clock. Arrive works out the pay and hands over to ShowResult, which clears the cargo
 * and waits before the next Offer. A passenger passes through Boarding while JobPassenger walks to
 * the seat and sets its seated flag, whereas a parcel goes straight to Carrying. The fuel tank is
 * updated before the job in the same frame, and Refresh then writes the state to the screen.
 */
#include "character/town_jobs.h"

#include <algorithm>
#include <cmath>

#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "character/job_ride.h"
#include "character/town_race.h"
#include "shell/coins.h"
#include "platform/vehicle_physics.h"
#include "shell/settings_keys.h"
#include "vehicle/player_manager.h"
#include "vehicle/vehicle_sounds.h"

namespace pelangi {
namespace {

// Height in the vehicle's own frame. A vehicle without VehiclePhysics gets the car's 1.25.
float twoWheelerParcelHeight(VehiclePhysics* vp) {
  return vp && vp->tuning.keepUpright ? 0.9f : 1.25f;
}

// Distance over the ground: height is left out, so a zone or destination set at another height
// than the vehicle still compares properly.
float Flat(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Rounds up, so 0:00 appears only once the time is gone: 65.2 s gives 66 and "1:06", 0.3 s gives
// "0:01". Negative times read 0:00.
std::string Clock(float seconds) {
  const int s = std::max(0, int(std::ceil(seconds)));
  return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

// Inside a zone's box (its collider's extents, grown by `grow` metres round the sides).
bool InZone(Transform* zone, const glm::vec3& p, float grow) {
  if (!zone) return false;
  // Without a box collider the zone counts as 4 by 4, centred on its transform. The test runs in
  // the zone's local frame, so a turned zone keeps its shape, and height is not checked.
  glm::vec3 half(2.f);
  if (auto* box = zone->gameObject()->GetComponent<BoxCollider>()) half = box->size() * 0.5f;
  const glm::vec3 local = zone->InverseTransformPoint(p);
  return std::fabs(local.x) <= half.x + grow && std::fabs(local.z) <= half.z + grow;
}

// A point of the passenger's side: the driver's mirrored across the car, or behind the rider on
// a two-wheeler.
glm::vec3 PassengerSide(const glm::vec3& driverLocal, bool twoWheeler) {
  // Behind the rider and slightly higher. In a car a driver's point at x 0.4 becomes -0.4, with
  // height and depth kept.
  if (twoWheeler) return driverLocal + glm::vec3(0.f, 0.1f, -0.55f);
  return {-driverLocal.x, driverLocal.y, driverLocal.z};
}

}  // namespace

// ---- the passenger ---------------------------------------------------------------------------

void JobPassenger::OnFrame() {
  // Walks by blending from walkFrom to the seat, then copies the seat's pose on each later frame.
  // Without a seat she stays where she is.
  Transform* s = seat.get();
  if (!s) return;
  if (!seated) {
    // A few steps to the vehicle's side, then in.
    walked_ += Time::deltaTime;
    // The lower bound keeps a walkSeconds of 0 from dividing by zero; JobRide sets 0 so that its
    // passenger sits down almost at once.
    const float f = std::clamp(walked_ / std::max(0.01f, walkSeconds), 0.f, 1.f);
    // The seat is read anew each frame, so the walk still ends at it if the vehicle rolls. Her
    // height stays that of the starting point until she sits.
    glm::vec3 to = s->position();
    to.y = walkFrom.y;
    const glm::vec3 at = glm::mix(walkFrom, to, f);
    glm::vec3 dir = to - walkFrom;
    dir.y = 0.f;
    // With start and seat nearly in one spot there is no direction to face, so the old facing
    // stays.
    if (glm::length(dir) > 0.01f) transform()->LookAt(at + dir);
    transform()->SetPosition(at);
    if (Animator* a = animator.get()) a->SetFloat("speed", f < 1.f ? 0.5f : 0.f);
    if (f < 1.f) return;
    seated = true;
    // The seat's parent is the rig under the vehicle, so from here she belongs to the vehicle's
    // hierarchy; Arrive has to take her out again.
    transform()->SetParent(s->parent(), true);
    if (Animator* a = animator.get()) a->SetBool("DriveBike", true);
  }
  transform()->SetPositionAndRotation(s->position(), s->rotation());
}

// Runs for a seated passenger only, so the walk animation keeps its own hands and feet. A limb
// whose vehicle point is missing is left to the animation too.
void JobPassenger::OnAnimatorIK(int) {
  Animator* a = animator.get();
  if (!seated || !a) return;
  const std::pair<AvatarIKGoal, Transform*> goals[] = {{AvatarIKGoal::RightHand, rightHand.get()},
                                                       {AvatarIKGoal::LeftHand, leftHand.get()},
                                                       {AvatarIKGoal::RightFoot, rightFoot.get()},
                                                       {AvatarIKGoal::LeftFoot, leftFoot.get()}};
  for (const auto& [goal, target] : goals) {
    if (!target) continue;
    a->SetIKPositionWeight(goal, 1.f);
    a->SetIKRotationWeight(goal, 1.f);
    a->SetIKPosition(goal, target->position());
    a->SetIKRotation(goal, target->rotation());
  }
}

// The checks come before anything is created, so a null result leaves p and rigOut as they were.
// On success the caller owns the rig in rigOut and has to destroy it with the passenger; both
// callers clear the previous one first.
JobPassenger* SeatPassengerBeside(GameObject* vehicle, GameObject* p, Ref<GameObject>& rigOut) {
  auto* pm = vehicle ? vehicle->GetComponent<PlayerManager>() : nullptr;
  if (!pm || !pm->SitPoint || !p) return nullptr;
  auto* vp = vehicle->GetComponent<VehiclePhysics>();
  const bool twoWheeler = vp && vp->tuning.keepUpright;
  Transform* car = vehicle->transform();
  GameObject* rig = GameObject::Create("PassengerSeat", car);
  rigOut = rig;
  // Takes a driver's point into the vehicle's frame, moves it to the passenger's side and back to
  // the world, so the result holds however the vehicle stands. The rotation is taken over from the
  // driver's point unchanged. A missing point gives null, which OnAnimatorIK skips.
  auto point = [&](const char* name, Transform* driver) -> Transform* {
    if (!driver) return nullptr;
    GameObject* go = GameObject::Create(name, rig->transform());
    go->transform()->SetPosition(car->TransformPoint(
        PassengerSide(car->InverseTransformPoint(driver->position()), twoWheeler)));
    go->transform()->SetRotation(driver->rotation());
    return go->transform();
  };
  auto* j = p->AddComponent<JobPassenger>();
  j->animator = p->GetComponent<Animator>();
  j->seat = point("Seat", pm->SitPoint.get());
  j->rightHand = point("RightHand", pm->rightHand.get());
  j->leftHand = point("LeftHand", pm->leftHand.get());
  j->rightFoot = point("RightFoot", pm->rightFoot.get());
  j->leftFoot = point("LeftFoot", pm->leftFoot.get());
  // The walk starts from where she stands now, so p has to be in place before this call.
  j->walkFrom = p->transform()->position();
  return j;
}

// ---- the jobs --------------------------------------------------------------------------------

int TownJobs::Coins() { return pelangi::Coins::Balance(); }

void TownJobs::OnStart() {
  Offer(Kind::Passenger);
}

// A passenger who has got out is held in leaving_, which ClearCargo does not touch, so she is
// removed separately.
void TownJobs::OnDestroy() {
  ClearCargo();
  if (GameObject* p = leaving_.get()) Destroy(p);
}

GameObject* TownJobs::Vehicle() const {
  ButtonManager* b = buttons.get();
  CharacterManager* me = b ? b->characterManager.get() : nullptr;
  if (!me || !me->Driving) return nullptr;
  return me->Car.get();
}

void TownJobs::PlaceMarker(const glm::vec3& at, bool shown, bool ring) {
  GameObject* m = marker.get();
  if (!m) return;
  m->transform()->SetPosition(at);
  if (m->activeSelf() != shown) m->SetActive(shown);
  // The pickups have rings of their own: there only the minimap shows the way.
  if (auto* mr = m->GetComponent<MeshRenderer>()) mr->SetEnabled(ring);
}

void TownJobs::ClearCargo() {
  // The others saw the passenger in this vehicle: she is gone from it now.
  if (GameObject* v = boardedVehicle_.get())
    if (auto* ride = v->GetComponent<JobRide>()) ride->Announce(-1);
  // Clearing twice does no harm: the references are nulled below, and JobRide ignores an
  // announcement equal to its last one. The player's own vehicle is let go of, not destroyed.
  if (GameObject* p = passenger_.get()) Destroy(p);
  if (GameObject* p = parcel_.get()) Destroy(p);
  if (GameObject* s = seatRig_.get()) Destroy(s);
  passenger_ = nullptr;
  parcel_ = nullptr;
  seatRig_ = nullptr;
  boardedVehicle_ = nullptr;
  sounds_ = nullptr;
}

void TownJobs::Offer(Kind k) {
  ClearCargo();
  // The passenger set down by the last job stays in view until this point.
  if (GameObject* p = leaving_.get()) Destroy(p);
  kind = k;
  stage = Stage::Offered;
  hardImpacts = 0;
  timeLeft = timeLimit = 0.f;
  // Fixed at the offer, so skipping, cancelling and finishing all lead to the other kind.
  nextKind_ = k == Kind::Passenger ? Kind::Parcel : Kind::Passenger;
  // Where it goes: the houses in turn; every other parcel to "Finish".
  if (k == Kind::Parcel && (jobsDone % 2 == 1 || houses.empty()) && finish.at != glm::vec3(0.f)) {
    // jobsDone counts arrivals, late ones included, but not skips or cancels; a parcel comes here
    // when that count is odd. A finish at the origin counts as not set.
    destination = finish;
  } else if (!houses.empty()) {
    // The modulo turns the running counter into a house: with 3 houses, counter 4 gives house 1.
    // Skipped offers use up a house as well.
    destination = houses[size_t(nextHouse_) % houses.size()];
    ++nextHouse_;
  }
  Transform* from = k == Kind::Passenger ? passengerZone.get() : pickupZone.get();
  if (from) {
    const glm::vec3 at = from->position();
    PlaceMarker({at.x, 0.f, at.z}, true, false);
    // Measured once, in a straight line from the zone. Both the time limit and the fare rest on
    // it, so neither depends on the road taken.
    offeredDistance_ = Flat(at, destination.at);
    if (k == Kind::Passenger && !passengers.empty()) {
      // A student of the roster waits under the shelter, facing the street.
      // Never the student the player plays.
      if (passengers.size() > 1 &&
          nextStudent_ % int(passengers.size()) == StoredSettings::GetInt(keys::kCharacterID, 0))
        ++nextStudent_;
      // With 4 students a counter of 6 gives student 2; if the player plays 2, the step above
      // makes it 7 and student 3 waits. One step is enough because neighbouring counters give
      // different students when there are at least two.
      passengerStudent_ = nextStudent_ % int(passengers.size());
      const Template& t = passengers[size_t(passengerStudent_)];
      ++nextStudent_;
      const glm::vec3 stand(at.x + 1.2f, 0.f, at.z + 0.8f);
      GameObject* p =
          Instantiate(t, stand, glm::angleAxis(glm::radians(180.f), glm::vec3(0, 1, 0)));
      if (p) {
        p->name = "JobPassenger";
        // Solid while she waits, so vehicles and walkers stop at her rather than pass through;
        // the capsule goes once she walks to the vehicle (it would shove it) and never rides.
        auto* body = p->AddComponent<CapsuleCollider>();
        // A centre at 0.8 with a height of 1.6 puts the capsule's foot at the ground.
        body->SetRadius(0.3f);
        body->SetHeight(1.6f);
        body->SetCenter({0.f, 0.8f, 0.f});
        passenger_ = p;
      }
    }
  }
  Refresh();
}

void TownJobs::StartCarrying() {
  stage = Stage::Carrying;
  // With the default tuning 350 m gives 20 + 350 / 7 = 70 s. The lower bound of 1 keeps a cruise
  // speed of zero from dividing by zero. The clock starts here, so the walk to the vehicle costs
  // no time.
  timeLimit = timeLeft = std::round(spareSeconds + offeredDistance_ / std::max(1.f, cruiseMs));
  PlaceMarker(destination.at, true, true);
  if (kind == Kind::Passenger)
    if (GameObject* v = boardedVehicle_.get())
      if (auto* ride = v->GetComponent<JobRide>()) ride->Announce(passengerStudent_);
  Log::Message(Format("[TownJobs] {0} to {1}, {2} s",
                      kind == Kind::Passenger ? "Passenger" : "Parcel", destination.name,
                      int(timeLimit)));
}

// Pays for the trip, sets the passenger down and ends in ShowResult. That call has to come last,
// since it clears boardedVehicle_ and the seat used here.
void TownJobs::Arrive() {
  const bool late = timeLeft <= 0.f;
  int pay = 0;
  std::string line;
  if (late) {
    line = "Too late: no pay this time";
  } else {
    // For 350 m the fare is 10 + 18 = 28. Half the time left adds 28 * 0.5 * 0.5 = 7, and two hard
    // impacts take 28 * 0.2 * 2, rounded to 11. That makes 24, or 29 with the fuel bonus.
    const int fare = 10 + int(std::lround(offeredDistance_ / 20.f));
    const int timeBonus =
        int(std::lround(fare * 0.5f * std::clamp(timeLeft / timeLimit, 0.f, 1.f)));
    const int crashes = int(std::lround(fare * 0.2f * float(hardImpacts)));
    const int fuelBonus = fuel >= bonusFuel ? 5 : 0;
    // Impacts can eat the fare and the time bonus but not the fuel bonus, which is added after the
    // floor at zero.
    pay = std::max(0, fare + timeBonus - crashes) + fuelBonus;
    line = Format("Fare {0} + time {1}", fare, timeBonus);
    if (hardImpacts > 0) line += Format(" - bumps {0}", crashes);
    if (fuelBonus > 0) line += Format(" + fuel {0}", fuelBonus);
  }
  if (pay > 0) pelangi::Coins::Add(pay);
  // The passenger gets out and stands on the pavement side until the next offer.
  if (GameObject* p = passenger_.get()) {
    auto* j = p->GetComponent<JobPassenger>();
    Transform* seat = j ? j->seat.get() : nullptr;
    if (seat && boardedVehicle_) {
      Transform* car = boardedVehicle_->transform();
      // Goes out from the vehicle's origin through the seat to 2.2 times the distance, so a seat
      // 0.4 m to the side puts her 0.88 m out, clear of the seat.
      const glm::vec3 side = car->position() + (seat->position() - car->position()) * 2.2f;
      p->transform()->SetParent(nullptr, true);
      // Left in place, JobPassenger would pull her back onto the seat in its next frame.
      Destroy(j);
      if (auto* a = p->GetComponent<Animator>()) {
        a->SetBool("DriveBike", false);
        a->SetFloat("speed", 0.f);
      }
      // Only the vehicle's yaw is taken, so she stands upright even where the vehicle is tilted.
      p->transform()->SetPositionAndRotation(
          {side.x, car->position().y, side.z},
          glm::angleAxis(glm::radians(car->eulerAngles().y), glm::vec3(0, 1, 0)));
      // Handing her over to leaving_ keeps ClearCargo, called from ShowResult, from destroying
      // her. If the seat was gone she stays in passenger_ and is removed there.
      leaving_ = p;
      passenger_ = nullptr;
    }
  }
  lastPay = pay;
  ++jobsDone;
  Log::Message(Format("[TownJobs] Paid {0} coins ({1} hard impacts, {2} s left)", pay, hardImpacts,
                      int(std::ceil(std::max(0.f, timeLeft)))));
  ShowResult(late ? "Late!" : Format("+{0} coins", pay), line);
}

// Shared ending for paid, late and cancelled jobs. The texts set here last for the whole result,
// because Refresh returns before the card while the stage is Result.
void TownJobs::ShowResult(const std::string& head, const std::string& line) {
  ClearCargo();
  stage = Stage::Result;
  resultLeft_ = resultSeconds;
  PlaceMarker(glm::vec3(0.f), false, false);
  if (title) {
    title->text = head;
    // A head that starts with "+" is a paid job and is shown in gold.
    title->color = head.rfind("+", 0) == 0 ? Color(1.f, 0.8f, 0.15f, 1.f) : Color(1.f);
  }
  if (detail) detail->text = line;
  if (timer) timer->text = "";
  if (GameObject* c = cancelButton.get()) c->SetActive(false);
}

// TownRace calls this too, when a race start drops a job being boarded or carried. During a result
// it does nothing, as the next offer is already on its way.
void TownJobs::TombolCancelJob() {
  if (stage == Stage::Result) return;
  if (stage == Stage::Offered) {  // skip to the other kind of job
    Offer(nextKind_);
    return;
  }
  Log::Message("[TownJobs] Job cancelled");
  ShowResult("Job cancelled", "A new job comes up in a moment");
}

void TownJobs::UpdateFuel(GameObject* vehicle) {
  const bool wasRefuelling = refuelling;
  refuelling = false;
  if (!vehicle) {
    // Forgets the position, so the way to the next vehicle on foot is not charged as driving.
    haveLastPos_ = false;
    return;
  }
  const glm::vec3 p = vehicle->transform()->position();
  // A jump of more than a few metres in one frame is a vehicle put back or placed, not driven.
  const float moved = haveLastPos_ ? Flat(p, lastVehiclePos_) : 0.f;
  // At 1 / 2500 per metre a full tank lasts 2.5 km. A jump of 5 m or more costs nothing but still
  // becomes the new starting position below.
  if (moved < 5.f) fuel = std::max(0.f, fuel - moved * fuelPerMetre);
  lastVehiclePos_ = p;
  haveLastPos_ = true;
  auto* vp = vehicle->GetComponent<VehiclePhysics>();
  // Speed is in km/h and the limit in m/s, hence the 3.6. A vehicle without VehiclePhysics counts
  // as stopped.
  const bool stopped = !vp || std::fabs(vp->speedKmh()) / 3.6f < stopSpeedMs;
  if (stopped && fuel < 1.f && InZone(fuelZone.get(), p, 0.f)) {
    if (!wasRefuelling)
      Log::Message(Format("[TownJobs] Refuelling from {0}%", int(std::lround(fuel * 100.f))));
    refuelling = true;
    // At 0.25 a second, filling from 0.6 takes 1.6 s. Driving off early keeps what has been filled
    // so far.
    fuel = std::min(1.f, fuel + refuelPerSecond * Time::deltaTime);
    if (fuel >= 1.f) Log::Message("[TownJobs] Tank full");
  }
}

void TownJobs::OnFrame() {
  GameObject* vehicle = Vehicle();
  UpdateFuel(vehicle);
  auto* vp = vehicle ? vehicle->GetComponent<VehiclePhysics>() : nullptr;
  // True only with a vehicle, which is why the code below may use the vehicle once stopped has
  // been checked.
  const bool stopped = vehicle && (!vp || std::fabs(vp->speedKmh()) / 3.6f < stopSpeedMs);

  switch (stage) {
    case Stage::Offered: {
      Transform* from = kind == Kind::Passenger ? passengerZone.get() : pickupZone.get();
      if (kind == Kind::Passenger && passengers.size() > 0 && !passenger_) {
        Offer(kind);  // the waiting student went away (a scene change under it): a new one
        break;
      }
      // Nothing is picked up while a race runs, so driving a race past a zone cannot start a job.
      if (!stopped || !from || TownRace::Running() ||
          Flat(vehicle->transform()->position(), from->position()) > pickupRadius)
        break;
      boardedVehicle_ = vehicle;
      sounds_ = vehicle->GetComponent<VehicleSounds>();
      // The impact count so far is the baseline; knocks taken before the pickup cost nothing.
      if (auto* s = static_cast<VehicleSounds*>(sounds_.get())) impactsSeen_ = s->impacts;
      if (kind == Kind::Passenger) {
        // The seat beside the driver (behind the rider on a two-wheeler), built from the
        // vehicle's own seat points.
        auto* pm = vehicle->GetComponent<PlayerManager>();
        GameObject* p = passenger_.get();
        // The offer stands when a vehicle has no seat, and the test is repeated next frame. It
        // comes before the collider goes, so she stays solid for vehicles she cannot board.
        if (!pm || !pm->SitPoint || !p) break;
        if (auto* body = p->GetComponent<CapsuleCollider>()) {
          body->SetEnabled(false);
          Destroy(body);
        }
        if (!SeatPassengerBeside(vehicle, p, seatRig_)) break;
        stage = Stage::Boarding;
        Log::Message("[TownJobs] Passenger boarding");
      } else {
        // The parcel rides on the back seat or the rear rack.
        GameObject* box =
            parcelTemplate ? Instantiate(*parcelTemplate, vehicle->transform()) : nullptr;
        if (!box) break;
        box->name = "JobParcel";
        box->transform()->SetLocalPosition({0.f, twoWheelerParcelHeight(vp), -1.1f});
        parcel_ = box;
        // A parcel has no one to wait for, so Boarding is left out.
        StartCarrying();
      }
      break;
    }
    case Stage::Boarding: {
      auto* j = passenger_ ? passenger_->GetComponent<JobPassenger>() : nullptr;
      if (!j) {
        ShowResult("Job cancelled", "The passenger left");
        break;
      }
      // JobPassenger sets seated at the end of its walk; until then the others in the room have
      // not been told of her.
      if (j->seated) StartCarrying();
      break;
    }
    case Stage::Carrying: {
      // The cargo goes with its vehicle: a vehicle replaced or gone ends the job.
      if (!boardedVehicle_ || (kind == Kind::Passenger && !passenger_) ||
          (kind == Kind::Parcel && !parcel_)) {
        ShowResult("Job cancelled", "The vehicle is gone");
        break;
      }
      timeLeft -= Time::deltaTime;
      if (auto* s = static_cast<VehicleSounds*>(sounds_.get())) {
        // Impacts within one frame count as one at most, judged by the volume of the last. Softer
        // ones still move the baseline.
        if (s->impacts != impactsSeen_) {
          impactsSeen_ = s->impacts;
          if (s->lastImpactVolume >= impactVolume) ++hardImpacts;
        }
      }
      // Only the vehicle that was loaded can deliver. The clock runs on below zero, so a late
      // arrival still ends the job, without pay.
      if (stopped && vehicle == boardedVehicle_.get() &&
          Flat(vehicle->transform()->position(), destination.at) <= arriveRadius)
        Arrive();
      break;
    }
    case Stage::Result:
      resultLeft_ -= Time::deltaTime;
      if (resultLeft_ <= 0.f) Offer(nextKind_);
      break;
  }
  Refresh();
}

// Writes the state to the screen. Widgets that are not set are skipped, so a scene may leave some
// out.
void TownJobs::Refresh() {
  if (coinsText) coinsText->text = std::to_string(Coins());
  if (fuelFill) fuelFill->fillAmount = fuel;
  if (fuelText)
    fuelText->text =
        refuelling ? "Refuelling" : Format("Fuel {0}%", int(std::lround(fuel * 100.f)));
  if (GameObject* r = refuelPanel.get()) {
    if (r->activeSelf() != refuelling) r->SetActive(refuelling);
    if (refuelling) {
      refuelAnim_ += Time::deltaTime;
      if (refuelFill) refuelFill->fillAmount = fuel;
      if (RectTransform* d = refuelDrop.get()) {
        // The fraction runs from 0 to 1 about 1.6 times a second, and the drop falls from 10 to
        // -16 before it starts again at the top.
        const float f = std::fmod(refuelAnim_ * 1.6f, 1.f);
        d->anchoredPosition = glm::vec2(d->anchoredPosition.x, 10.f - 26.f * f);
      }
    }
  }
  if (stage == Stage::Result) return;
  if (GameObject* c = cancelButton.get()) {
    // ShowResult hid the button; the next offer brings it back here.
    if (!c->activeSelf()) c->SetActive(true);
    if (auto* label = c->GetComponentInChildren<Text>())
      label->text = stage == Stage::Offered ? "SKIP" : "CANCEL";
  }
  const bool passenger = kind == Kind::Passenger;
  if (title) title->color = Color(1.f);
  switch (stage) {
    case Stage::Offered:
      if (title)
        title->text =
            passenger ? "Passenger waiting at the bus stop" : "Parcel to fetch at the Pickup";
      if (detail) detail->text = "Then to " + destination.name;
      if (timer) timer->text = "";
      break;
    case Stage::Boarding:
      if (title) title->text = "Passenger getting in";
      if (detail) detail->text = "To " + destination.name;
      // The clock is not running yet: this is the time she will be given once seated.
      if (timer) timer->text = Clock(spareSeconds + offeredDistance_ / std::max(1.f, cruiseMs));
      break;
    case Stage::Carrying:
      if (title)
        title->text =
            (passenger ? "Take the passenger to " : "Deliver the parcel to ") + destination.name;
      if (detail)
        detail->text = Format(
            "{0} m{1}",
            int(Flat(boardedVehicle_ ? boardedVehicle_->transform()->position() : destination.at,
                     destination.at)),
            hardImpacts > 0 ? Format(", {0} bump{1}", hardImpacts, hardImpacts == 1 ? "" : "s")
                            : std::string());
      if (timer) {
        // The last 10 seconds are shown in red, and so is LATE.
        timer->text = timeLeft > 0.f ? Clock(timeLeft) : "LATE";
        timer->color = timeLeft > 10.f ? Color(1.f) : Color(1.f, 0.35f, 0.3f, 1.f);
      }
      break;
    case Stage::Result:
      break;
  }
}

}  // namespace pelangi
