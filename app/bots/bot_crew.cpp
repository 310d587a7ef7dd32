/*
 * Runs a group of online students inside one shared engine world that holds only the town. The
 * constructor builds that world, creates the students and ties each network client to its own
 * settings store, so that switching clients also switches stores. Frame then starts the students
 * one at a time, lets each decide with its own client current, and steps the engine once for them
 * all. RestartCounting opens a measuring window, which TrafficReport later turns into text;
 * AuditReport adds up the students' call audits as JSON. The calls into students that use the
 * network or settings are wrapped in a NetworkClients::Scope, because both act on whichever client
 * is current.
 */
#include "app/bots/bot_crew.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "content/scenes/play/town.h"

namespace pelangi {
namespace {

bool IsVehicleTemplate(const std::string& name) { return name.rfind("Vehicles/", 0) == 0; }

}  // namespace

BotCrew::BotCrew(int count, const BotOptions& options) : options_(options) {
  // The students' world is the town alone, under the play scene's name (the components behave
  // as in play by it); no interface, no camera.
  auto layout = std::make_shared<content::TownLayout>();
  // The layout is held by a shared pointer because the registered callback keeps its own reference
  // after this constructor returns. LoadScene has to come before the street lines below, which
  // read what BuildTown filled in.
  SceneManager::Register("Play", [layout] { *layout = content::BuildTown(); });
  SceneManager::LoadScene("Play");
  routes_.grid.streets = layout->streets;
  routes_.grid.streetWidth = layout->streetWidth;

  // Indexed by client id, with entry 0 standing for client 0 and store 0. Ids skipped while
  // growing also get store 0: if the first student had client 2 and store 1, the table would
  // become {0, 0, 1}.
  storeOfClient_.assign(1, 0);
  for (int i = 0; i < count; ++i) {
    students_.push_back(std::make_unique<BotStudent>(i, options_, routes_));
    const BotStudent& s = *students_.back();
    if (size_t(s.client()) >= storeOfClient_.size()) storeOfClient_.resize(size_t(s.client()) + 1, 0);
    storeOfClient_[size_t(s.client())] = s.store();
  }
  // The hook captures this crew, so it must not outlive it; the destructor removes it. An id
  // beyond the table falls back to store 0.
  NetworkClients::SetSwitchHook([this](NetworkClients::Id id) {
    StoredSettings::UseStore(size_t(id) < storeOfClient_.size() ? storeOfClient_[size_t(id)] : 0);
  });
}

BotCrew::~BotCrew() {
  // The hook goes first, so the switch to client 0 no longer reaches into this crew. The store
  // then has to be reset by hand, since nothing brings it along any more.
  NetworkClients::SetSwitchHook(nullptr);
  NetworkClients::MakeCurrent(0);
  StoredSettings::UseStore(0);
}

void BotCrew::Frame(float dt) {
  // The next student sets off once the one before has settled in (or failed).
  if (started_ < students_.size() &&
      (started_ == 0 || (students_[started_ - 1]->phase() != BotStudent::Phase::Connecting &&
                             students_[started_ - 1]->phase() != BotStudent::Phase::Joining))) {
    BotStudent& s = *students_[started_++];
    NetworkClients::Scope scope(s.client());
    s.Start();
  }
  BotStudent* maker = nullptr;
  int driving = 0;
  for (auto& s : students_) {
    NetworkClients::Scope scope(s->client());
    // Only the first student that reports making something becomes the maker; those after it get
    // false for the rest of the loop and must wait for a later frame.
    if (s->Update(dt, maker == nullptr)) maker = s.get();
    driving += s->driving();
  }
  // The sum grows by the number of students driving, so dividing by the frames gives an average: 3
  // in one frame and 5 in the next make 4.
  if (counting_) drivingSum_ += driving, ++framesCounted_;
  // What the maker made starts during this frame, in its context.
  NetworkClients::MakeCurrent(maker ? maker->client() : students_.empty() ? 0 : students_.front()->client());
  Engine::StepFrame(dt);
}

void BotCrew::LeaveAll() {
  for (auto& s : students_) {
    NetworkClients::Scope scope(s->client());
    s->Leave();
  }
  // Frames stepped after leaving would otherwise pull the driving average down.
  counting_ = false;
}

void BotCrew::RestartCounting() {
  for (auto& s : students_) {
    NetworkClients::Scope scope(s->client());
    s->RestartCounting();
  }
  counting_ = true;
  drivingSum_ = framesCounted_ = 0;
}

void BotCrew::EndAudit() {
  for (auto& s : students_) {
    NetworkClients::Scope scope(s->client());
    s->EndAudit();
  }
}

std::string BotCrew::AuditReport() {
  std::array<CallAudit::Totals, CallAudit::kKinds> kinds{};
  uint64_t endsMissing = 0, seatsKept = 0;
  int left = 0, away = 0, entered = 0;
  for (auto& s : students_) {
    NetworkClients::Scope scope(s->client());
    s->audit().AddTo(kinds, endsMissing);
    // Read from the current client's statistics, hence inside the scope.
    seatsKept += Network::TrafficStats().seatsKept;
    left += s->playersLeft(), away += s->playersAway(), entered += s->playersEntered();
  }
  std::string out = "{\"audit\":{\"students\":" + std::to_string(students_.size()) + ",\"kinds\":{";
  uint64_t faults = 0;
  for (int k = 0; k < CallAudit::kKinds; ++k) {
    const CallAudit::Totals& t = kinds[size_t(k)];
    char one[200];
    std::snprintf(one, sizeof one,
                  "%s\"%s\":{\"sent\":%llu,\"received\":%llu,\"lost\":%llu,\"duplicated\":%llu,"
                  "\"outOfOrder\":%llu}",
                  k ? "," : "", CallAudit::KindName(k), (unsigned long long)t.sent,
                  (unsigned long long)t.received, (unsigned long long)t.lost,
                  (unsigned long long)t.duplicated, (unsigned long long)t.outOfOrder);
    out += one;
    // Lost 2, duplicated 1 and out of order 0 add 3 faults. Missing end lines are reported beside
    // this total, not in it.
    faults += t.lost + t.duplicated + t.outOfOrder;
  }
  out += "},\"faults\":" + std::to_string(faults) + ",\"endsMissing\":" + std::to_string(endsMissing) +
         ",\"seatsKept\":" + std::to_string(seatsKept) + ",\"playersLeft\":" + std::to_string(left) +
         ",\"playersAway\":" + std::to_string(away) + ",\"playersEntered\":" + std::to_string(entered) +
         "}}\n";
  return out;
}

bool BotCrew::Settled() const {
  // Students not yet started count as unsettled, so a failure early in the queue does not end the
  // wait for the others. An empty crew is settled at once.
  if (started_ < students_.size()) return false;
  for (auto& s : students_)
    if (s->phase() == BotStudent::Phase::Connecting || s->phase() == BotStudent::Phase::Joining ||
        s->phase() == BotStudent::Phase::Waiting)
      return false;
  return true;
}

int BotCrew::InRoom() const {
  int n = 0;
  for (auto& s : students_) n += s->phase() == BotStudent::Phase::InRoom;
  return n;
}

std::string BotCrew::TrafficReport() {
  std::string out;
  std::vector<double> rates;
  double students = 0, vehicles = 0, calls = 0, all = 0, studentRecords = 0, vehicleRecords = 0,
         seconds = 0;
  char line[320];
  for (auto& s : students_) {
    NetworkClients::Scope scope(s->client());
    const double secs = s->roomSeconds();
    // Drops students that never joined, whose time is 0, and stays too short to give a useful
    // rate.
    if (secs < 1.0) continue;
    const Network::Traffic t = s->roomTraffic();
    double sb = 0, vb = 0, sn = 0, vn = 0;
    for (auto& [name, k] : t.recordsIn) {
      if (IsVehicleTemplate(name)) vb += double(k.bytes), vn += double(k.count);
      else sb += double(k.bytes), sn += double(k.count);
    }
    const double rate = double(t.bytesIn) / secs;
    rates.push_back(rate);
    std::snprintf(line, sizeof line,
                  "pelangi-bot: %s received %llu B in %.1f s = %.0f B/s; per second: student "
                  "records %.1f (%.0f B), vehicle records %.1f (%.0f B), calls %.2f (%.0f B)\n",
                  s->name().c_str(), static_cast<unsigned long long>(t.bytesIn), secs, rate,
                  sn / secs, sb / secs, vn / secs, vb / secs, double(t.callsIn.count) / secs,
                  double(t.callsIn.bytes) / secs);
    out += line;
    students += sb, vehicles += vb, calls += double(t.callsIn.bytes), all += double(t.bytesIn);
    studentRecords += sn, vehicleRecords += vn, seconds += secs;
  }
  // Past this point there is at least one rate and one second, which the median's indexing and the
  // divisions by seconds rely on.
  if (rates.empty()) return out + "pelangi-bot: no student stayed a second in the room\n";
  std::sort(rates.begin(), rates.end());
  // With an even count the two middle rates are averaged: 100, 200, 400 and 500 give 300.
  const double median = rates.size() % 2 ? rates[rates.size() / 2]
                                         : (rates[rates.size() / 2 - 1] + rates[rates.size() / 2]) / 2;
  auto share = [&](double part) { return all > 0 ? 100.0 * part / all : 0.0; };
  // The rest is what remains of all received bytes after both record kinds and calls. Records are
  // divided by the students' summed seconds: two students with 50 records in 10 s each give 100 /
  // 20 = 5 per second.
  std::snprintf(line, sizeof line,
                "pelangi-bot: received B/s per student: median %.0f, min %.0f, max %.0f over %zu; "
                "bytes: student records %.1f %%, vehicle records %.1f %%, calls %.1f %%, the rest "
                "%.1f %%; records per student and second: %.1f student, %.1f vehicle; students "
                "driving: %.1f of %zu on average\n",
                median, rates.front(), rates.back(), rates.size(), share(students), share(vehicles),
                share(calls), share(all - students - vehicles - calls),
                studentRecords / seconds, vehicleRecords / seconds,
                framesCounted_ > 0 ? drivingSum_ / framesCounted_ : 0.0, students_.size());
  return out + line;
}

}  // namespace pelangi
