/*
 * Runs a timed race through a row of rings, from Idle through Countdown and Racing to Finished and
 * back to Idle. BeginCountdown fixes the vehicle and resets the run; OnFrame counts down, times
 * the race and finds ring crossings from the vehicle's last two positions. It ends in Finish,
 * which pays and stores the best time, or in Abandon, which does neither. A shared running count
 * tells TownJobs to hold back pickups. When a room is set, start requests and progress go to it as
 * well.
 */
#include "character/town_race.h"

#include <algorithm>
#include <cmath>

#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "character/town_jobs.h"
#include "shell/coins.h"
#include "platform/vehicle_physics.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

// Yaw 0 points along +z and yaw 90 along +x.
glm::vec3 Along(float yawDegrees) {
  const float r = glm::radians(yawDegrees);
  return {std::sin(r), 0.f, std::cos(r)};
}

}  // namespace

std::string RaceClock(float seconds) {
  // Rounds to whole hundredths before splitting, so the carry comes out right: 59.996 s becomes
  // 6000 hundredths and reads 1:00.00, not 0:60.00.
  const int cs = std::max(0, int(std::lround(seconds * 100.f)));
  const int m = cs / 6000, s = (cs / 100) % 60, c = cs % 100;
  return std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s) + "." + (c < 10 ? "0" : "") +
         std::to_string(c);
}

bool TownRace::Running() { return running_ > 0; }

int TownRace::BestMs() { return StoredSettings::GetInt(keys::kRaceBest, 0); }

// counted_ remembers whether this race is already in the shared count, so repeated calls change
// nothing and OnDestroy can always call it to give back its share.
void TownRace::SetRunning(bool on) {
  if (on == counted_) return;
  counted_ = on;
  running_ += on ? 1 : -1;
}

void TownRace::OnStart() {
  if (findJobs && !jobs) jobs = FindObjectOfType<TownJobs>();
  // The job card is found as the parent of the jobs' title, unless the scene has set one. Refresh
  // hides it while the race card is up.
  if (TownJobs* j = jobs.get(); j && !jobCard && j->title)
    if (Transform* card = j->title->transform()->parent()) jobCard = card->gameObject();
  ShowRings();
  Refresh();
}

void TownRace::OnDestroy() { SetRunning(false); }

GameObject* TownRace::Vehicle() const {
  ButtonManager* b = buttons.get();
  CharacterManager* me = b ? b->characterManager.get() : nullptr;
  if (!me || !me->Driving) return nullptr;
  return me->Car.get();
}

bool TownRace::InStartBox() const {
  GameObject* v = Vehicle();
  if (!v) return false;
  const glm::vec3 d = v->transform()->position() - startAt;
  // Splits the offset into a part along the start heading and a part across it. startHalf.x is the
  // half length along the heading and startHalf.y the half width; height plays no part.
  const glm::vec3 f = Along(startYaw), r(f.z, 0.f, -f.x);
  return std::fabs(glm::dot(d, f)) <= startHalf.x && std::fabs(glm::dot(d, r)) <= startHalf.y;
}

// Zero also when no vehicle is racing or no ring is left, so it does not by itself mean arrival.
float TownRace::MetresToNext() const {
  GameObject* v = racedVehicle_.get();
  if (!v || nextRing >= int(route.size())) return 0.f;
  const glm::vec3 d = route[size_t(nextRing)].at - v->transform()->position();
  return glm::length(glm::vec2(d.x, d.z));
}

// An open offer or a result on show is not lost by racing, so neither counts as busy.
bool TownRace::JobBusy() const {
  TownJobs* j = jobs.get();
  return j && (j->stage == TownJobs::Stage::Boarding || j->stage == TownJobs::Stage::Carrying);
}

// One clip serves for all signals: pitch 1 for the count, 1.6 for GO, 1.25 for a ring and 2 for
// the finish.
void TownRace::Beep(float pitch) {
  AudioSource* s = sound.get();
  if (!s || !s->clip) return;
  s->pitch = pitch;
  s->Play();
}

// The checks run from place to speed to job, so a job is dropped only by a press that could really
// start a race.
void TownRace::TombolRaceStart() {
  if (stage != Stage::Idle && stage != Stage::Finished) return;
  if (!InStartBox()) {
    ShowRoomLine("Stop in the start box");
    return;
  }
  GameObject* v = Vehicle();
  auto* vp = v ? v->GetComponent<VehiclePhysics>() : nullptr;
  if (vp && std::fabs(vp->speedKmh()) / 3.6f > stopSpeedMs) {
    ShowRoomLine("Stop in the start box first");
    return;
  }
  if (JobBusy()) {
    // A first press with a job in hand only warns; the second cancels the job and goes on. The
    // warning stays armed until a start gets past this point.
    if (!dropArmed_) {
      dropArmed_ = true;
      ShowRoomLine("START again drops the job");
      return;
    }
    if (TownJobs* j = jobs.get()) j->TombolCancelJob();
  }
  dropArmed_ = false;
  // With a room the press is just a request, and no countdown begins here.
  if (room) {
    room->RequestStart();
    return;
  }
  BeginCountdown(countdownSeconds);
}

void TownRace::TombolRaceJoin() {
  if (room && !invitation.empty() && !invitedIn) room->RequestJoin();
}

void TownRace::TombolRaceCancel() {
  if (stage == Stage::Countdown || stage == Stage::Racing) {
    // The room is told before Abandon changes the stage. Outside a race the button withdraws from
    // an invitation already accepted.
    if (room) room->RequestCancel();
    Abandon("Race cancelled");
    return;
  }
  if (room && invitedIn) room->RequestCancel();
}

void TownRace::BeginCountdown(float seconds) {
  GameObject* v = Vehicle();
  if (!v) {
    ShowRoomLine("Get in a vehicle first");
    return;
  }
  // The race belongs to this vehicle from now on; OnFrame ends it when the player drives another
  // or gets out.
  racedVehicle_ = v;
  stage = Stage::Countdown;
  countdownLeft = std::max(0.f, seconds);
  nextRing = 0;
  raceSeconds = 0.f;
  lastSplit = 0.f;
  newBest = false;
  lastPay = 0;
  lastBeep_ = -1;
  hint_.clear();
  // Without an earlier position the first racing frame records one and tests no ring, so movement
  // before GO cannot count as a crossing.
  haveLastPos_ = false;
  // From here TownJobs leaves passengers and parcels where they are.
  SetRunning(true);
  Log::Message(Format("[TownRace] Countdown {0} s, {1} rings", int(std::ceil(countdownLeft)),
                      int(route.size())));
  ShowRings();
  Refresh();
}

void TownRace::Abandon(const std::string& why) {
  // Does nothing outside a race, so a result on show is not overwritten.
  if (stage != Stage::Countdown && stage != Stage::Racing) return;
  Log::Message("[TownRace] " + why);
  stage = Stage::Finished;
  result_ = why;
  // Rings count from 0, so nextRing is also the number already passed: 3 means rings 1 to 3 are
  // done and the fourth is next.
  resultDetail_ = Format("{0} of {1} rings", nextRing, int(route.size()));
  resultLeft_ = resultSeconds;
  racedVehicle_ = nullptr;
  SetRunning(false);
  if (countdownText) countdownText->text = "";
  ShowRings();
  Refresh();
}

void TownRace::ShowRoomLine(const std::string& line) {
  hint_ = line;
  // OnFrame counts these 3 seconds down; until then the hint replaces the card's detail line.
  hintLeft_ = 3.f;
  Refresh();
}

void TownRace::ShowOutcome(const std::string& head, const std::string& line) {
  stage = Stage::Finished;
  result_ = head;
  resultDetail_.clear();
  outcome_ = line;
  // The outcome has a text of its own and stays twice as long as a plain result.
  resultLeft_ = resultSeconds * 2.f;
  newBest = false;
  ShowRings();
  Refresh();
}

void TownRace::Go() {
  stage = Stage::Racing;
  // The clock starts from zero at GO; the part of the frame beyond the countdown is not added.
  raceSeconds = 0.f;
  Log::Message("[TownRace] GO");
  Beep(1.6f);
  if (countdownText) countdownText->text = "GO!";
  ShowRings();
}

void TownRace::PassRing() {
  lastSplit = raceSeconds;
  ++nextRing;
  Log::Message(Format("[TownRace] Ring {0}/{1} at {2}", nextRing, int(route.size()), RaceClock(raceSeconds)));
  // The last ring goes to Finish, which has its own beep and reports the finish to the room in
  // place of a ring.
  if (nextRing >= int(route.size())) {
    Finish();
    return;
  }
  Beep(1.25f);
  if (room) room->RingPassed(nextRing, raceSeconds);
  // A warning about the wrong ring no longer applies once the right one is passed.
  hint_.clear();
  ShowRings();
}

void TownRace::Finish() {
  const int ms = int(std::lround(raceSeconds * 1000.f));
  // Read before the new time is stored, as the line below still shows the beaten time. Zero means
  // no best yet, so a first finish counts as a new best.
  const int best = BestMs();
  newBest = best <= 0 || ms < best;
  if (newBest) StoredSettings::SetInt(keys::kRaceBest, ms);
  lastPay = finishCoins + (newBest ? bestCoins : 0);
  // Paid into the town's purse, as the jobs pay.
  Coins::Add(lastPay);
  Log::Message(Format("[TownRace] Finished in {0}{1}, {2} coins", RaceClock(raceSeconds),
                      newBest ? " (new best)" : "", lastPay));
  stage = Stage::Finished;
  result_ = (newBest ? "New best! " : "Finished! ") + RaceClock(raceSeconds);
  // A beaten best is shown as the old time. Otherwise the stored one is read again, which after a
  // first finish is the time just set.
  resultDetail_ = newBest && best > 0 ? Format("Was {0} · +{1} coins", RaceClock(float(best) / 1000.f), lastPay)
                                      : Format("Best {0} · +{1} coins", RaceClock(float(BestMs()) / 1000.f), lastPay);
  resultLeft_ = resultSeconds;
  racedVehicle_ = nullptr;
  SetRunning(false);
  Beep(2.f);
  if (room) room->Finished(raceSeconds);
  ShowRings();
  Refresh();
}

void TownRace::OnPhysicsStep() {
  if (stage != Stage::Countdown) return;
  // Held on its brakes until GO, whatever the pedals say.
  if (GameObject* v = racedVehicle_.get()) {
    if (auto* vp = v->GetComponent<VehiclePhysics>()) {
      // Written in each physics step of the countdown, so inputs set in between do not last.
      vp->throttleInput = 0.f;
      vp->brakeInput = 1.f;
      vp->handbrakeInput = 1.f;
    }
  }
}

void TownRace::OnFrame() {
  const float dt = Time::deltaTime;
  if (hintLeft_ > 0.f && (hintLeft_ -= dt) <= 0.f) hint_.clear();

  if (stage == Stage::Countdown || stage == Stage::Racing) {
    GameObject* v = Vehicle();
    // Checked before the stages are handled, so the racing code below can rely on racedVehicle_
    // being there. The return is enough because Abandon refreshes the card itself.
    if (!v || v != racedVehicle_.get()) {
      if (room) room->DroppedOut();
      Abandon("You left the vehicle");
      return;
    }
  }
  switch (stage) {
    case Stage::Idle:
      break;
    case Stage::Countdown: {
      countdownLeft -= dt;
      // A room may give a moment longer to arrive; the count itself is 3-2-1.
      const int shown = std::min(3, int(std::ceil(std::max(0.f, countdownLeft))));
      // Tested before the number is shown, so the count ends with GO and never shows 0. With 5 s
      // left the card reads 3, with 2.4 s also 3, and with 0.2 s it reads 1.
      if (countdownLeft <= 0.f) {
        Go();
        break;
      }
      // Beeps once for each new number, not in each frame.
      if (shown != lastBeep_) {
        lastBeep_ = shown;
        Beep(1.f);
      }
      if (countdownText) countdownText->text = std::to_string(shown);
      break;
    }
    case Stage::Racing: {
      raceSeconds += dt;
      if (countdownText && raceSeconds > 0.8f) countdownText->text = "";
      const glm::vec3 p = racedVehicle_->transform()->position();
      // A jump of many metres in one frame is a vehicle placed or put back, not driven.
      if (haveLastPos_ && glm::length(p - lastPos_) < 12.f && dt > 0.f) {
        for (int i = 0; i < int(route.size()); ++i) {
          const Ring& r = route[size_t(i)];
          const glm::vec3 n = Along(r.yaw), side(n.z, 0.f, -n.x);
          // Signed distances of the last and the present position from the ring's plane. Different
          // signs mean the vehicle went through it in this frame, from either side, so a fast
          // vehicle cannot skip a ring between two frames.
          const float d0 = glm::dot(lastPos_ - r.at, n), d1 = glm::dot(p - r.at, n);
          if ((d0 < 0.f) == (d1 < 0.f)) continue;  // not through this ring's plane
          // The share of the step at which the plane was met: from -2 to 3 gives -2 / -5 = 0.4.
          // The signs differ here, so the divisor is not zero.
          const float t = d0 / (d0 - d1);
          const glm::vec3 q = lastPos_ + (p - lastPos_) * t;
          if (std::fabs(glm::dot(q - r.at, side)) > ringRadius) continue;  // beside it
          if (i == nextRing) {
            PassRing();
            // After the last ring Finish has let go of the vehicle and refreshed the card, so
            // nothing is left to do in this frame.
            if (stage != Stage::Racing) return;
          } else if (i >= nextRing) {
            // Only a later ring gives this warning; driving back through one already passed is
            // ignored.
            hint_ = Format("Wrong ring! Ring {0} next", nextRing + 1);
            hintLeft_ = 3.f;
          }
          break;
        }
      }
      lastPos_ = p;
      haveLastPos_ = true;
      break;
    }
    case Stage::Finished:
      // When the result's time is up the card goes back to Idle, and the start marker is already
      // showing.
      if ((resultLeft_ -= dt) <= 0.f) {
        stage = Stage::Idle;
        outcome_.clear();
        ShowRings();
      }
      break;
  }
  // The next ring draws the eye: it swells and settles, over and over.
  if (stage == Stage::Racing && nextRing < int(rings.size()))
    if (GameObject* g = rings[size_t(nextRing)].get()) {
      // The size swings between 0.94 and 1.06, about once in 1.26 s.
      const float s = 1.f + 0.06f * std::sin(Time::time * 5.f);
      g->transform()->SetLocalScale(glm::vec3(s));
    }
  Refresh();
}

// Has to be called after a change of stage or nextRing, since it sets rings, start marker and map
// badge from those two.
void TownRace::ShowRings() {
  const bool racing = stage == Stage::Countdown || stage == Stage::Racing;
  for (size_t i = 0; i < rings.size(); ++i) {
    GameObject* g = rings[i].get();
    if (!g) continue;
    // The next ring and the one after it: the first bright, the second faint.
    const bool shown = racing && (int(i) == nextRing || int(i) == nextRing + 1);
    if (g->activeSelf() != shown) g->SetActive(shown);
    if (!shown) continue;
    // Takes away the swelling that OnFrame may have left on the ring.
    g->transform()->SetLocalScale(glm::vec3(1.f));
    const bool next = int(i) == nextRing;
    if (Transform* bright = g->transform()->Find("Next")) bright->gameObject()->SetActive(next);
    if (Transform* faint = g->transform()->Find("Later")) faint->gameObject()->SetActive(!next);
  }
  if (GameObject* m = startMarker.get()) {
    const bool shown = !racing;
    if (m->activeSelf() != shown) m->SetActive(shown);
  }
  if (GameObject* badge = mapBadge.get()) {
    const bool shown = racing && nextRing < int(route.size());
    // Moved before it is switched on, so it does not appear at the previous ring first.
    if (shown) badge->transform()->SetPosition(route[size_t(nextRing)].at);
    if (badge->activeSelf() != shown) badge->SetActive(shown);
  }
}

void TownRace::Refresh() {
  const bool racing = stage == Stage::Countdown || stage == Stage::Racing;
  // In Idle the card appears for an invitation or in the start box. The invitation comes first, so
  // it is also what the card shows when both hold.
  const bool inBox = stage == Stage::Idle && InStartBox();
  const bool invited = stage == Stage::Idle && !invitation.empty();
  const bool shown = racing || stage == Stage::Finished || inBox || invited;
  if (GameObject* c = card.get(); c && c->activeSelf() != shown) c->SetActive(shown);
  if (GameObject* j = jobCard.get()) {
    // The two cards take turns: the job card is hidden exactly while this one is shown.
    if (j->activeSelf() == shown) j->SetActive(!shown);
  }
  if (!racing && countdownText && stage != Stage::Finished) countdownText->text = "";
  if (!shown) return;
  const int total = int(route.size());
  std::string head, line, clock, start = "START";
  bool startShown = false, joinShown = false, cancelShown = false;
  switch (stage) {
    case Stage::Idle:
      if (invited) {
        head = invitation;
        line = invitedIn ? (canGoNow ? "GO NOW starts it" : "You're in: wait for GO")
                         : "Started by " + invitedBy;
        joinShown = !invitedIn;
        // When the player may start for the room, the start button becomes GO NOW and the cancel
        // button is hidden.
        startShown = canGoNow;
        start = "GO NOW";
        cancelShown = invitedIn && !canGoNow;
      } else {
        head = Format("Race: {0} rings", total);
        line = BestMs() > 0 ? "Best " + RaceClock(float(BestMs()) / 1000.f) : "No best time yet";
        startShown = true;
      }
      break;
    case Stage::Countdown:
      head = "Get ready...";
      line = "Follow the gold rings";
      clock = RaceClock(0.f);
      cancelShown = true;
      break;
    case Stage::Racing:
      head = Format("Ring {0}/{1}", std::min(nextRing + 1, total), total);
      line = nextRing > 0 ? Format("Ring {0} at {1}", nextRing, RaceClock(lastSplit)) : "Go through the gold ring";
      clock = RaceClock(raceSeconds);
      cancelShown = true;
      break;
    case Stage::Finished:
      head = result_;
      line = resultDetail_;
      // AGAIN is offered in the start box and without a room only.
      startShown = InStartBox() && !room;
      start = "AGAIN";
      break;
  }
  if (title) {
    title->text = head;
    title->color = stage == Stage::Finished && newBest ? Color(1.f, 0.8f, 0.15f, 1.f) : Color(1.f);
  }
  if (detail) {
    // A hint (a ring out of turn, a refused start) takes the line for a moment.
    detail->text = hint_.empty() ? line : hint_;
    detail->color = hint_.empty() ? Color(0.85f, 0.88f, 0.95f, 1.f) : Color(1.f, 0.8f, 0.15f, 1.f);
  }
  if (timer) timer->text = clock;
  if (Text* o = outcomeText.get()) {
    const bool on = stage == Stage::Finished && !outcome_.empty();
    o->text = on ? outcome_ : "";
    if (o->gameObject()->activeSelf() != on) o->gameObject()->SetActive(on);
  }
  if (GameObject* s = startButton.get()) {
    if (s->activeSelf() != startShown) s->SetActive(startShown);
    if (auto* label = s->GetComponentInChildren<Text>()) label->text = start;
  }
  if (GameObject* j = joinButton.get(); j && j->activeSelf() != joinShown) j->SetActive(joinShown);
  if (GameObject* c = cancelButton.get(); c && c->activeSelf() != cancelShown) c->SetActive(cancelShown);
}

}  // namespace pelangi
