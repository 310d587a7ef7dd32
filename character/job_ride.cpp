#include "character/job_ride.h"

#include "character/town_jobs.h"

namespace pelangi {

void JobRide::OnCreate() {
  NetworkRpc::Register(kRideCall, &JobRide::RPC_JobPassenger);
  view_ = GetComponent<NetworkView>();
}

void JobRide::OnDestroy() { Clear(); }

void JobRide::Announce(int student) {
  NetworkView* v = view_.get();
  if (student == announced_ || !v || !v->enabled() || !Network::InRoom() || !v->IsMine()) return;
  announced_ = student;
  v->RPC(kRideCall, RpcTarget::Others, int32_t(student));
}

void JobRide::Clear() {
  if (GameObject* r = rider_.get()) Destroy(r);
  if (GameObject* r = rig_.get()) Destroy(r);
  rider_ = nullptr;
  rig_ = nullptr;
  shownStudent = -1;
}

void JobRide::RPC_JobPassenger(int32_t student, const NetworkMessageInfo& info) {
  NetworkView* v = view_.get();
  // Only the vehicle's owner says who rides in it; anyone else's call, or a student who is not
  // on the roster, is ignored.
  if (!v || v->IsMine() || info.senderActor == 0 || info.senderActor != v->ownerActorNr()) return;
  if (student < -1 || student >= studentCount || student == shownStudent) return;
  Clear();
  if (student < 0 || !studentTemplate) return;
  GameObject* p = Instantiate(studentTemplate(student), transform()->position(), transform()->rotation());
  if (!p) return;
  p->name = "JobRider";
  if (JobPassenger* j = SeatPassengerBeside(gameObject(), p, rig_)) {
    j->walkSeconds = 0.f;  // already in the seat
    rider_ = p;
    shownStudent = student;
  } else {
    Destroy(p);
  }
}

}  // namespace pelangi
