// The students of one pelangi-bot process, in one world: the town, and each student's own room
// client and stored settings.
//
// One world serves them all because the engine has one; each student's client copies nothing of
// the other players (a copy would stand where the student it copies already stands, and every
// student would copy every other). What a student does runs with its client and settings
// current: its own decisions (Update), what its client hears (the client makes itself current
// while it is serviced, and the switch brings the settings along), and the first start of the
// objects it made, for which the crew lets one student make objects per frame and keeps it
// current through that frame.
#pragma once
#include <memory>
#include <vector>

#include "app/bots/bot_student.h"

namespace pelangi {

class BotCrew {
 public:
  BotCrew(int count, const BotOptions& options);
  ~BotCrew();

  // Students connect one after another, each once the one before is in the room (so the first
  // makes the room when nobody has, and the rest join it).
  void Frame(float dt);  // the students' decisions, then one engine frame
  void LeaveAll();       // every student disconnects
  bool Settled() const;  // every student is in the room, failed or gone
  int InRoom() const;
  std::vector<std::unique_ptr<BotStudent>>& students() { return students_; }

  // Counts what arrives from now on, with everyone in (the first to join would otherwise have
  // been counted in a room still filling up).
  void RestartCounting();
  // One line per student and a summary of what was received in the room: bytes per second,
  // and the share of student records, vehicle records and calls.
  std::string TrafficReport();
  // The audit (BotOptions::auditPlayers): every student sends its end line; then, one JSON
  // line of what the crew sent and got of each call kind, lost, duplicated and out of order.
  void EndAudit();
  std::string AuditReport();

 private:
  BotOptions options_;
  BotRoutes routes_;
  std::vector<std::unique_ptr<BotStudent>> students_;
  std::vector<int> storeOfClient_;
  size_t started_ = 0;
  bool counting_ = false;
  double drivingSum_ = 0, framesCounted_ = 0;  // students in a vehicle, summed over frames
};

}  // namespace pelangi
