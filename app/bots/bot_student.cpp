/*
 * Plays one student in an online room, from connecting to leaving, without a person at the
 * controls. Start stores the student's choices, subscribes to the network events and connects;
 * those events move the phase on to the room or to a failure. Once in the room, Update first makes
 * the student and then runs a small state machine: walking, pausing to dance, boarding a vehicle,
 * driving, stopping and walking again, with chat alongside. Random draws spread out the timing,
 * and during an audit running numbers replace some of them so that receivers can check what
 * arrived. Traffic is measured as the difference between a snapshot taken at joining and a later
 * one, frozen when the student leaves or loses the connection.
 */
#include "app/bots/bot_student.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "character/character_controller.h"
#include "character/character_manager.h"
#include "content/templates/characters.h"
#include "content/templates/online_characters.h"
#include "online/online_manager.h"
#include "platform/profanity.h"
#include "platform/vehicle_physics.h"
#include "shell/settings_keys.h"
#include "vehicle/street_driver.h"
#include "vehicle/vehicle_input.h"

namespace pelangi {
namespace {

// Sizes of the ranges drawn from. Liveries, rims and variants count from 0, so 15 liveries means 0
// to 14; dances count from 1 to 30.
constexpr int kLiveries = 15, kRimModels = 25, kVariants = 3, kVehicleIds = 6, kDances = 30;
constexpr double kStuckSeconds = 3.0;

const char* const kChatLines[] = {
    "Halo semua!",         "Ayo ke sekolah",         "Siapa mau balapan?", "Mobilku baru dicat",
    "Ketemu di pom bensin", "Lihat tarianku!",       "Selamat pagi",       "Ke pantai yuk",
    "Nice car!",           "Wait for me at the park", "Ini seru banget",    "See you at school",
};

}  // namespace

// The index is added to the scaled seed, so students of one crew draw different sequences and the
// same seed repeats them: seed 1 and index 2 give 7921.
BotStudent::BotStudent(int index, const BotOptions& options, const BotRoutes& routes)
    : index_(index), options_(options), routes_(routes), rng_(options.seed * 7919u + uint32_t(index)) {
  client_ = NetworkClients::Create();
  NetworkClients::SetMirrorsOthers(client_, false);
  // The tap shows the audit both sent and received calls of this client. It is installed before
  // Start connects, so no call can precede it.
  if (Auditing())
    NetworkClients::SetCallTap(client_, [this](bool sent, int sender, int, const std::string& method,
                                               const std::vector<NetValue>& args) {
      audit_.Tap(sent, sender, method, args);
    });
  store_ = StoredSettings::CreateMemoryStore();
  char name[64];
  std::snprintf(name, sizeof name, "%s %d", options.namePrefix.c_str(), index + 1);
  name_ = name;
  // Characters are handed out in turn and repeat when there are more students than characters. The
  // result is also a valid index into the templates used by SpawnStudent.
  characterId_ = index % content::StudentCount();
}

BotStudent::~BotStudent() = default;

// Returns 60 % to 140 % of the mean, so the average holds but students drift apart: 45 seconds
// becomes 27 to 63.
double BotStudent::Jitter(double mean) {
  return mean * std::uniform_real_distribution<double>(0.6, 1.4)(rng_);
}

void BotStudent::Start() {
  // What this student plays and how its vehicles look: its own choices, as a player's menu
  // would have stored them.
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  StoredSettings::SetString(keys::kUsername, name_);
  StoredSettings::SetInt(keys::kCharacterID, characterId_);
  // The distribution includes both ends, hence n - 1; n must be at least 1.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); };
  for (int v = 0; v < kVehicleIds; ++v) {
    StoredSettings::SetInt(keys::LiveryReady(v), pick(kLiveries));
    StoredSettings::SetInt(keys::ModelRims(v), pick(kRimModels));
    char color[8];
    std::snprintf(color, sizeof color, "#%02X%02X%02X", pick(256), pick(256), pick(256));
    StoredSettings::SetString(keys::RimsColor(v), color);
    for (std::string_view part : keys::kPartKeys) {
      const int variant = pick(kVariants);
      // The variant is unlocked as well as selected, so the stored choice is one the student owns.
      StoredSettings::SetInt(keys::PartUnlock(part, variant, v), keys::kUnlocked);
      StoredSettings::SetInt(keys::PartSelected(part, v), variant);
    }
  }
  nextChat_ = Jitter(options_.chatEverySeconds);
  nextExpression_ = Jitter(options_.expressionEverySeconds);
  nextJump_ = Jitter(8.0);

  for (const Template& t : content::OnlineCharacterTemplates()) Network::RegisterTemplate(t);
  // All handlers are in place before ConnectUsingSettings below, so an early answer is not missed.
  // The subscriptions are kept in a list that Leave clears.
  NetworkEvents& e = Network::Events();
  subscriptions_.push_back(e.ConnectedToMaster.Subscribe([this] {
    phase_ = Phase::Joining;
    Network::JoinRoom(options_.room, options_.password);
  }));
  subscriptions_.push_back(e.JoinRoomFailed.Subscribe([this](int code, const std::string& why) {
    if (code == ErrorCode::GameDoesNotExist && !createTried_) {
      // Creation is tried once. If another client wins the race, CreateRoomFailed leads back to
      // JoinRoom; should the room be gone again by then, the student ends as Refused instead of
      // looping.
      createTried_ = true;  // nobody has made it yet: this student does
      RoomOptions room;
      room.maxPlayers = OnlineManager::kRoomCapacity;
      room.playerTtlMs = OnlineManager::kPlayerTtlMs;  // as the game's rooms keep seats
      room.password = options_.password;
      Network::CreateRoom(options_.room, room);
    } else if (code == ErrorCode::GameFull || code == ErrorCode::GameClosed) {
      Fail(Failure::RoomFull, "room '" + options_.room + "' is full");
    } else if (code == ErrorCode::WrongPassword) {
      Fail(Failure::WrongPassword, "wrong password for room '" + options_.room + "'");
    } else {
      Fail(Failure::Refused, "could not join room '" + options_.room + "': " + why);
    }
  }));
  subscriptions_.push_back(e.CreateRoomFailed.Subscribe([this](int code, const std::string& why) {
    // Another student or player made it a moment earlier: join theirs.
    if (code == ErrorCode::GameIdAlreadyExists) Network::JoinRoom(options_.room, options_.password);
    else Fail(Failure::Refused, "could not create room '" + options_.room + "': " + why);
  }));
  subscriptions_.push_back(e.JoinedRoom.Subscribe([this] { OnJoined(); }));
  // The character id is set again at each arrival. The counter adds a bool, so arrivals count only
  // while the audit window is open.
  subscriptions_.push_back(e.PlayerEnteredRoom.Subscribe([this](NetworkPlayer*) {
    playersEntered_ += auditOpen_;
    if (NetworkPlayer* me = Network::LocalPlayer())
      me->SetCustomProperties({{keys::kCharacterID, int32_t(characterId_)}});
    ApplyRoomRule();
  }));
  subscriptions_.push_back(e.PlayerLeftRoom.Subscribe([this](NetworkPlayer* p) {
    // An inactive player still has a seat and counts as away; one that is gone, or a null player,
    // counts as left.
    if (auditOpen_) (p && p->isInactive() ? playersAway_ : playersLeft_)++;
    ApplyRoomRule();
  }));
  subscriptions_.push_back(e.MasterClientSwitched.Subscribe([this](NetworkPlayer*) { ApplyRoomRule(); }));
  subscriptions_.push_back(e.Disconnected.Subscribe([this](DisconnectCause cause) {
    // A disconnect that follows leaving or an earlier failure is ignored, so the first cause stays
    // on record.
    if (phase_ == Phase::Left || phase_ == Phase::Failed) return;
    if (phase_ == Phase::InRoom) {
      // The numbers are frozen here, so the report covers the time in the room and not what
      // follows the loss.
      leaveTraffic_ = Network::TrafficStats();
      leaveTime_ = Time::time;
      Fail(Failure::Lost, std::string("lost the room service: ") + ToString(cause));
    } else if (cause == DisconnectCause::NotAdmitted) {  // bots carry no pass: guests only
      Fail(Failure::Unreachable, "the room service at " + options_.rooms +
                                     " admits no guests (start it with --allow-guests)");
    } else {
      Fail(Failure::Unreachable, "cannot reach the room service at " + options_.rooms);
    }
  }));

  Network::SetServerAddress(options_.rooms);
  Network::SetNickName(name_);
  phase_ = Phase::Connecting;
  if (!Network::ConnectUsingSettings())
    Fail(Failure::Unreachable, "cannot reach the room service at " + options_.rooms);
}

// Records the failure without disconnecting. The Failed phase also lets the crew start the next
// student.
void BotStudent::Fail(Failure f, const std::string& text) {
  phase_ = Phase::Failed;
  failure_ = f;
  failureText_ = text;
}

// The room closes at 16 and opens again below, whoever applies the rule; players do it too.
void BotStudent::ApplyRoomRule() {
  NetworkRoom* room = Network::CurrentRoom();
  if (!room || !Network::IsMasterClient()) return;  // the room service takes it from the master
  const bool full = room->playerCount() >= OnlineManager::kRoomCapacity;
  // Nothing is sent when both flags already fit. This runs on every arrival, departure and change
  // of master, and would otherwise repeat the same settings.
  if (room->isOpen() == !full && room->isVisible() == !full) return;
  room->SetIsOpen(!full);
  room->SetIsVisible(!full);
}

// Takes the baseline that roomTraffic subtracts. The student itself is not made here but in
// Update, where the crew limits creation to one student per frame.
void BotStudent::OnJoined() {
  phase_ = Phase::InRoom;
  NetworkPlayer* me = Network::LocalPlayer();
  actor_ = me ? me->actorNumber() : 0;
  joinTraffic_ = Network::TrafficStats();
  joinTime_ = Time::time;
  ApplyRoomRule();
}

bool BotStudent::driving() const {
  CharacterManager* m = manager();
  return m && m->Driving;
}

CharacterManager* BotStudent::manager() const {
  return student_ ? student_->GetComponent<CharacterManager>() : nullptr;
}

VehicleInput* BotStudent::vehicleInput() const {
  CharacterManager* m = manager();
  GameObject* car = m ? m->Vehicle.get() : nullptr;
  return car ? car->GetComponent<VehicleInput>() : nullptr;
}

bool BotStudent::SpawnStudent() {
  const auto templates = content::OnlineCharacterTemplates();
  // Each student starts at its own crossing, facing along the street.
  const int n = routes_.grid.size();
  // Spreads students by actor number, wrapped to the grid: actor 5 on a grid of size 4 starts at
  // ix 15 % 4 = 3 and iz (1 + 5) % 4 = 2.
  route_.ix = (actor_ * 3) % n;
  route_.iz = (actor_ / n + actor_) % n;
  const glm::vec3 at = routes_.grid.Crossing(route_.ix, route_.iz, routes_.walkOffset) + glm::vec3(0.f, 0.05f, 0.f);
  GameObject* go = Network::Instantiate(templates[size_t(characterId_)].name, at,
                                        glm::quat(1.f, 0.f, 0.f, 0.f), 0);
  if (!go) {
    Fail(Failure::Refused, "the room service did not take the student");
    return false;
  }
  student_ = go;
  if (NetworkPlayer* me = Network::LocalPlayer()) me->tagObject = go->transform();
  input_ = go->GetComponent<CharacterInput>();
  controller_ = go->GetComponent<CharacterController>();
  if (input_) input_->externalInput = true;
  lastPos_ = at;
  // Walk heads for the route's target, so a first one has to be chosen before the next Update.
  route_.Next(routes_.grid, rng_);
  activity_ = Activity::Walking;
  // A larger driving share shortens the walks. At 0.5 the mean is 40 * 0.5 + 5 = 25 seconds,
  // jittered to 15 to 35; an audit takes a quarter of that.
  activityLeft_ = Pace() * Jitter(40.0 * (1.0 - options_.driveShare) + 5.0);
  return true;
}

bool BotStudent::AuditGate() {
  if (!Auditing()) return true;
  // The window opens once enough players are present and stays open if some leave later. After
  // EndAudit it cannot open again.
  if (!auditOpen_ && !auditEnded_) {
    NetworkRoom* room = Network::CurrentRoom();
    auditOpen_ = room && room->playerCount() >= options_.auditPlayers;
  }
  return auditOpen_;
}

void BotStudent::EndAudit() {
  if (!Auditing() || auditEnded_) return;
  auditEnded_ = true;
  // The state is remembered because the window closes before the end line goes out. A student
  // whose window never opened sends none, having numbered nothing.
  const bool wasOpen = auditOpen_;
  auditOpen_ = false;
  NetworkView* view = student_ ? student_->GetComponent<NetworkView>() : nullptr;
  if (wasOpen && view) view->RPC("RPC_ChatPlayer", RpcTarget::AllBuffered, audit_.EndLine(), Network::NickName());
}

bool BotStudent::Update(float dt, bool mayCreate) {
  if (phase_ != Phase::InRoom) return false;
  // Without permission to create, the student simply tries again next frame. Making it uses up the
  // crew's one creation for this frame.
  if (!student_) return mayCreate && SpawnStudent();
  CharacterManager* m = manager();
  if (!m) return false;
  activityLeft_ -= dt;
  const bool numbered = AuditGate();  // an audit sends nothing of its kinds outside its window
  bool created = false;
  switch (activity_) {
    case Activity::Walking:
      Walk(dt);
      if (numbered) Expressions(dt);
      // When only permission or the audit window is lacking, the time left stays at or below zero
      // and the test is repeated each frame while the student walks on.
      if (activityLeft_ <= 0 && options_.driveShare > 0 && mayCreate && numbered) {
        // A vehicle of its own, in front of it, as the vehicles button would.
        const int n = std::max<int>(1, int(m->vehicleNames.size()));
        // Set for every vehicle id because the vehicle is drawn only afterwards, and before
        // SpawnVehicle so that the new vehicle finds it stored.
        if (Auditing())  // its livery call carries the next number
          for (int v = 0; v < kVehicleIds; ++v)
            StoredSettings::SetInt(keys::LiveryReady(v), audit_.Next(CallAudit::Livery) % CallAudit::kLiveryCycle);
        m->SpawnVehicle(std::uniform_int_distribution<int>(0, n - 1)(rng_));
        if (controller_) controller_->m_Move = glm::vec3(0.f);
        // Boarding waits for the next Update. Returning true keeps this client current through the
        // engine frame in between, in which the vehicle has its first start.
        activity_ = Activity::Boarding;
        created = true;
      }
      break;
    case Activity::Pausing:
      if (controller_) controller_->m_Move = glm::vec3(0.f);
      if (input_) input_->SetAccell(0.f);
      if (activityLeft_ <= 0) {
        activity_ = Activity::Walking;
        activityLeft_ = Pace() * Jitter(40.0 * (1.0 - options_.driveShare) + 5.0);
      }
      break;
    case Activity::Spawning:
    case Activity::Boarding:
      if (VehicleInput* vi = vehicleInput()) {
        vi->externalInput = true;
        m->naikKendaraan();
        // The route is picked up again from where the vehicle stands, on the driving side. The
        // last position and stuck time restart too, since they described the walker.
        route_.Nearest(routes_.grid, m->Vehicle->transform()->position(), routes_.driveOffset);
        lastPos_ = m->Vehicle->transform()->position();
        stuckFor_ = 0;
        activity_ = Activity::Driving;
        activityLeft_ = Pace() * Jitter(40.0 * options_.driveShare + 5.0);
      } else {
        activity_ = Activity::Walking;  // the vehicle was not made: walk on
        activityLeft_ = Jitter(20.0);
      }
      break;
    case Activity::Driving:
      Drive(dt);
      // Braking gets at most 4 seconds; Stopping gets out sooner once the speed falls below 3
      // km/h.
      if (activityLeft_ <= 0) activity_ = Activity::Stopping, activityLeft_ = 4.0;
      break;
    case Activity::Stopping: {
      VehicleInput* vi = vehicleInput();
      auto* physics = m->Vehicle ? m->Vehicle->GetComponent<VehiclePhysics>() : nullptr;
      if (vi) vi->Accell = 0.f, vi->Steer = 0.f, vi->Brake = 1.f;
      if (!vi || activityLeft_ <= 0 || (physics && std::fabs(physics->speedKmh()) < 3.f)) GetOut();
      break;
    }
  }
  // Chat runs in whatever activity the student is in, driving included, while dances and cards
  // belong to walking.
  if (numbered) Chat(dt);
  return created;
}

// Also serves when the vehicle or its input has disappeared, so each part is checked separately.
// The pedals are set first, leaving the vehicle with its brake on, and the walking route then
// resumes from the student's own position.
void BotStudent::GetOut() {
  CharacterManager* m = manager();
  if (VehicleInput* vi = vehicleInput()) vi->Accell = 0.f, vi->Steer = 0.f, vi->Brake = 1.f;
  if (m && m->Driving) m->turunKendaraan();
  if (student_) {
    route_.Nearest(routes_.grid, student_->transform()->position(), routes_.walkOffset);
    lastPos_ = student_->transform()->position();
  }
  stuckFor_ = 0;
  activity_ = Activity::Walking;
  activityLeft_ = Pace() * Jitter(40.0 * (1.0 - options_.driveShare) + 5.0);
}

void BotStudent::Walk(float dt) {
  Transform* t = student_->transform();
  const glm::vec3 pos = t->position();
  glm::vec3 to = Target(routes_.walkOffset) - pos;
  to.y = 0.f;
  if (glm::length(to) < 1.5f) {
    route_.Next(routes_.grid, rng_);
    // Measured again after Next, or this frame would still head for the crossing just reached.
    to = Target(routes_.walkOffset) - pos;
    to.y = 0.f;
  }
  // Something in the way (a parked car, a lamp post): turn back and take another street.
  const float moved = glm::length(glm::vec2(pos.x - lastPos_.x, pos.z - lastPos_.z));
  // Slower than half a unit per second counts as stuck: at a dt of 0.02 that is under 0.01 per
  // frame. One faster frame clears the time, so only unbroken standstill reaches the limit.
  stuckFor_ = moved < 0.5f * dt ? stuckFor_ + dt : 0.0;
  lastPos_ = pos;
  if (stuckFor_ > kStuckSeconds) {
    route_.TurnBack(routes_.grid, pos, routes_.walkOffset);
    stuckFor_ = 0;
  }
  const float len = glm::length(to);
  // Avoids dividing by zero when standing on the target.
  const glm::vec3 dir = len > 0.001f ? to / len : glm::vec3(0.f);
  // No camera here: the locomotion walks along the world direction it is given, and the stick
  // values travel to the other players' copies as if a thumb held it forward.
  if (controller_) controller_->m_Move = dir;
  if (input_) {
    input_->SetSteer(0.f);
    input_->SetAccell(1.f);
    jumpLeft_ -= dt;
    nextJump_ -= dt;
    // The jump is held for 0.15 seconds, about eight frames at a dt of 0.02, and the next follows
    // 6 to 14 seconds later.
    if (nextJump_ <= 0) jumpLeft_ = 0.15, nextJump_ = Jitter(10.0);
    input_->SetJump(jumpLeft_ > 0);
  }
}

void BotStudent::Drive(float dt) {
  CharacterManager* m = manager();
  VehicleInput* vi = vehicleInput();
  GameObject* car = m ? m->Vehicle.get() : nullptr;
  if (!vi || !car) return GetOut();
  Transform* t = car->transform();
  auto* physics = car->GetComponent<VehiclePhysics>();
  const float speed = physics ? physics->speedKmh() : 0.f;
  glm::vec3 to = Target(routes_.driveOffset) - t->position();
  to.y = 0.f;
  // The distance is not measured again, so for this frame it still refers to the crossing just
  // reached and keeps the lower speed, while the steering below already aims at the next one.
  if (glm::length(to) < 6.f) route_.Next(routes_.grid, rng_);
  // Easy on the streets, slower towards the next crossing.
  const float dist = glm::length(to);
  // Metres per second times 3.6 gives km/h, so 10 becomes 36. Within 18 units of the crossing 20
  // is passed instead of 32.
  ApplyPedals(*vi, DriveToward(*t, physics ? physics->forwardSpeedMs() * 3.6f : speed,
                               Target(routes_.driveOffset), dist < 18.f ? 20.f : 32.f));
  // Rolled over, or stuck against something: get out and walk on.
  const float moved = glm::length(glm::vec2(t->position().x - lastPos_.x, t->position().z - lastPos_.z));
  stuckFor_ = moved < 0.5f * dt ? stuckFor_ + dt : 0.0;
  lastPos_ = t->position();
  // The up vector's y is the cosine of the tilt, so below 0.5 means leaning more than 60 degrees.
  if (t->up().y < 0.5f || stuckFor_ > kStuckSeconds) GetOut();
}

void BotStudent::Expressions(float dt) {
  nextExpression_ -= dt;
  if (nextExpression_ > 0) return;
  nextExpression_ = Jitter(options_.expressionEverySeconds);
  CharacterManager* m = manager();
  if (!m) return;
  // The running number is wrapped to kCardCycle and used as an index, so the student needs at
  // least that many cards; with fewer, one is drawn at random.
  const bool audited = Auditing() && int(m->allCards.size()) >= CallAudit::kCardCycle;
  if (cardNext_ && !m->allCards.empty()) {
    m->PlayCard(audited ? audit_.Next(CallAudit::Card) % CallAudit::kCardCycle
                        : std::uniform_int_distribution<int>(0, int(m->allCards.size()) - 1)(rng_));
  } else {
    // Dances start at 1, so number 0 plays dance 1.
    m->PlayDancing(Auditing() ? 1 + audit_.Next(CallAudit::Dance) % CallAudit::kDanceCycle
                              : std::uniform_int_distribution<int>(1, kDances)(rng_));
    activity_ = Activity::Pausing;  // stands still to dance
    // Besides timing the pause, this positive value keeps the walking case from spawning a vehicle
    // later in the same Update.
    activityLeft_ = 4.0;
  }
  cardNext_ = !cardNext_;
}

void BotStudent::Chat(float dt) {
  nextChat_ -= dt;
  if (nextChat_ > 0 || !student_) return;
  nextChat_ = Jitter(options_.chatEverySeconds);
  NetworkView* view = student_->GetComponent<NetworkView>();
  if (!view) return;
  // What the chat's send button does, with a line of the student's own instead of the input.
  const size_t n = sizeof kChatLines / sizeof kChatLines[0];
  // Each student starts at a different line and goes through the list in order: student index 3 on
  // its tenth message gets (3 + 9) % 12 = 0, the first line. The audit number is added after
  // censoring, so the filter cannot alter it.
  std::string line = ProfanityFilter::Censor(kChatLines[size_t(index_ + chatLine_++) % n]);
  if (Auditing()) line += " #" + std::to_string(audit_.Next(CallAudit::Chat));
  view->RPC("RPC_ChatPlayer", RpcTarget::AllBuffered, line, Network::NickName());
}

void BotStudent::Leave() {
  if (phase_ == Phase::InRoom) {
    // Taken before Disconnect, while this client still holds its room statistics.
    leaveTraffic_ = Network::TrafficStats();
    leaveTime_ = Time::time;
  }
  if (phase_ != Phase::Failed) phase_ = Phase::Left;
  // Dropped before disconnecting, so the student's own departure does not come back as a lost
  // connection. A failed student keeps its phase and failure text.
  subscriptions_.clear();
  Network::Disconnect();
}

std::string BotStudent::Describe() const {
  // Indexed by the Activity value, as kPhases below is by Phase; the order must match the enums.
  static const char* const kActivities[] = {"walking", "pausing", "spawning", "boarding",
                                            "driving", "stopping"};
  char line[160];
  if (phase_ != Phase::InRoom || !student_) {
    static const char* const kPhases[] = {"waiting", "connecting", "joining", "in the room",
                                          "failed", "gone"};
    std::snprintf(line, sizeof line, "%s: %s", name_.c_str(), kPhases[int(phase_)]);
    return line;
  }
  CharacterManager* m = manager();
  const Transform* t = m && m->Driving && m->Vehicle ? m->Vehicle->transform() : student_->transform();
  const glm::vec3 p = t->position();
  float kmh = 0.f;
  if (m && m->Driving && m->Vehicle)
    if (auto* physics = m->Vehicle->GetComponent<VehiclePhysics>()) kmh = physics->speedKmh();
  // The temporary speed string lives until the end of this statement, long enough for snprintf to
  // copy it.
  std::snprintf(line, sizeof line, "%s: %s at (%.0f, %.1f, %.0f)%s", name_.c_str(),
                kActivities[int(activity_)], p.x, p.y, p.z,
                m && m->Driving ? (" " + std::to_string(int(kmh)) + " km/h").c_str() : "");
  return line;
}

void BotStudent::RestartCounting() {
  if (phase_ != Phase::InRoom) return;
  // Moves the baseline to now, so earlier traffic and time drop out of both roomTraffic and
  // roomSeconds.
  joinTraffic_ = Network::TrafficStats();
  joinTime_ = Time::time;
}

double BotStudent::roomSeconds() const {
  // A negative time means not yet: without a join the result is 0, and without a leave the clock
  // is still running. Joined at 12 and left at 72 gives 60.
  if (joinTime_ < 0) return 0;
  return (leaveTime_ >= 0 ? leaveTime_ : Time::time) - joinTime_;
}

Network::Traffic BotStudent::roomTraffic() const {
  // While the student is still in the room this reads the current client, so the caller must have
  // made this student's client current.
  const Network::Traffic now = leaveTime_ >= 0 ? leaveTraffic_ : Network::TrafficStats();
  Network::Traffic d;
  if (joinTime_ < 0) return d;
  d.bytesIn = now.bytesIn - joinTraffic_.bytesIn;
  d.bytesOut = now.bytesOut - joinTraffic_.bytesOut;
  d.messagesIn = now.messagesIn - joinTraffic_.messagesIn;
  d.messagesOut = now.messagesOut - joinTraffic_.messagesOut;
  for (auto& [name, k] : now.recordsIn) {
    auto before = joinTraffic_.recordsIn.find(name);
    Network::Traffic::Kind& out = d.recordsIn[name];
    // A template first received after the baseline has no earlier entry and counts from 0;
    // otherwise 500 records now and 420 before give 80.
    out.count = k.count - (before != joinTraffic_.recordsIn.end() ? before->second.count : 0);
    out.bytes = k.bytes - (before != joinTraffic_.recordsIn.end() ? before->second.bytes : 0);
  }
  d.callsIn.count = now.callsIn.count - joinTraffic_.callsIn.count;
  d.callsIn.bytes = now.callsIn.bytes - joinTraffic_.callsIn.bytes;
  return d;
}

}  // namespace pelangi
